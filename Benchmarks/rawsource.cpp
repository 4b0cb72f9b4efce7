// The raw source sheet for messages with a 1, 10 and 25 MB attachment: exporting and repairing the
// source, cutting it to the shown 120,000 characters, building the sheet (what the GUI thread
// spends before the sheet shows; the export runs on the worker pool) and the time until its text is
// in (offscreen platform).
#include "BenchReport.h"
#include "Models/MailMessage.h"
#include "Views/Reader/RawMIMECardSheet.h"

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using namespace tessary;

MailMessage messageWithAttachment(std::size_t bytes) {
    MailMessage message;
    message.id = "INBOX::1";
    message.subject = "Quarterly archive";
    message.from = EmailAddress{.name = "Alice", .address = "alice@example.com"};
    message.to = {EmailAddress{.name = "Bob", .address = "bob@example.com"}};
    message.textBody = "See the attached archive.";
    Bytes data(bytes);
    // The content follows from the index alone, so every run measures the same bytes. The first
    // are 7, 138 and 18, and since 251 is prime the pattern repeats after 251 bytes.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t((i * 131 + 7) % 251);
    message.attachments = {MailAttachment{.id = "a", .filename = "archive.bin", .mimeType = "application/octet-stream",
                                          .size = std::int64_t(bytes), .data = data}};
    return message;
}

// The argument counts mebibytes: 25 << 20 gives 26,214,400 bytes. The message is built before the
// loop, so filling the attachment stays out of the figure.
void exportAndRepair(benchmark::State& state) {
    const MailMessage message = messageWithAttachment(std::size_t(state.range(0)) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(RawSource::repairedText(message));
}
BENCHMARK(exportAndRepair)->Arg(1)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond);

// The repaired text is made once outside the loop, which leaves the cut itself as the measured
// work.
void cutToShownPart(benchmark::State& state) {
    const std::string repaired = RawSource::repairedText(messageWithAttachment(std::size_t(state.range(0)) << 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(RawSource::shownText(repaired));
}
BENCHMARK(cutToShownPart)->Arg(1)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond);

// Times the constructor alone. The clock is stopped while the text arrives and while the sheet is
// destroyed, so each iteration starts with the previous sheet gone.
void buildSheet(benchmark::State& state) {
    const MailMessage message = messageWithAttachment(std::size_t(state.range(0)) << 20);
    for (auto _ : state) {
        auto sheet = std::make_unique<RawMIMECardSheet>(message, std::function<void()>{}, std::function<void()>{});
        state.PauseTiming();
        while (!sheet->hasText())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sheet.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(buildSheet)->Arg(1)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond);

// Here the wait belongs to the measurement, and so does the sheet's destruction, because the sheet
// is a local of the loop body.
void sheetUntilTextIsIn(benchmark::State& state) {
    const MailMessage message = messageWithAttachment(std::size_t(state.range(0)) << 20);
    for (auto _ : state) {
        RawMIMECardSheet sheet(message, {}, {});
        while (!sheet.hasText())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
BENCHMARK(sheetUntilTextIsIn)->Arg(1)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is constructed, since Qt picks its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tessary::bench::BenchmarkSession session(argc, argv);
    session.run();
    return EXIT_SUCCESS;
}
