// Costs of the platform helpers on mail-sized inputs.
#include "BenchReport.h"
#include "Platform/Crypto.h"
#include "Platform/Date.h"
#include "Platform/Json.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tessary;

namespace {

// Times the regex, text, date, crypto and JSON helpers, most of them on a body made by repeating
// one line. That line mixes ASCII, Chinese, a link, an address, an emoji and CR LF, 83 bytes in
// UTF-8. Only whole lines are added, so no character is cut and the body may pass the asked size:
// 4 KiB gives 50 lines, 4150 bytes. Inputs are prepared before each loop, which leaves the
// helper's own work in the figure.
std::string mailBody(std::size_t size) {
    const std::string line =
        "Hello 王小明, see https://example.com/a?b=c and write to anna@example.com 😀\r\n";
    std::string body;
    while (body.size() < size)
        body += line;
    return body;
}

} // namespace

static void RegexAllMatches(benchmark::State& state) {
    // Static, so the pattern is compiled once and not again each time the library calls this
    // function. It matches once per line of the body.
    static const Regex address("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
    const std::string body = mailBody(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(address.allMatches(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(RegexAllMatches)->Arg(4 << 10)->Arg(1 << 20);

static void RegexReplaceAll(benchmark::State& state) {
    static const Regex url("https?://\\S+");
    // One link per line is replaced, 12,634 in all, each shrinking from 25 bytes to 6.
    const std::string body = mailBody(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(url.replaceAll(body, "[link]"));
}
BENCHMARK(RegexReplaceAll);

// The needle does not occur in any letter case, so no early hit can shorten the search.
static void CaseInsensitiveContains(benchmark::State& state) {
    const std::string body = mailBody(64 << 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(text::localizedCaseInsensitiveContains(body, "NOT THERE"));
}
BENCHMARK(CaseInsensitiveContains);

// By the Unicode rules CR LF is one cluster, so each 83-byte line holds 73.
static void GraphemeCount(benchmark::State& state) {
    const std::string body = mailBody(64 << 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(text::graphemeCount(body));
}
BENCHMARK(GraphemeCount);

static void Trimmed(benchmark::State& state) {
    const std::string name = "\u3000  Anna Li \r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(text::trimmed(name));
}
BENCHMARK(Trimmed);

static void CollationCompare(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(text::collationCompare("Émile Zola", "emile zola"));
}
BENCHMARK(CollationCompare);

static void FormatDate(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            formatDate(Date{1797669000}, "yyyy-MM-dd HH:mm", "en_US_POSIX", "Asia/Shanghai"));
}
BENCHMARK(FormatDate);

// One iteration seals and opens again, so the time covers both directions while the bytes are
// counted once. At 1 KiB the fixed cost per call weighs far more than at 1 MiB.
static void AesGcmSealOpen(benchmark::State& state) {
    const Bytes key = crypto::randomBytes(32);
    const Bytes data(static_cast<std::size_t>(state.range(0)), 0x42);
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto::aesGcmOpen(key, crypto::aesGcmSeal(key, data)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(AesGcmSealOpen)->Arg(1 << 10)->Arg(1 << 20);

// The encoded text is a third longer than the data, and the figure covers both directions.
static void Base64RoundTrip(benchmark::State& state) {
    const Bytes data(1 << 20, 0x7F);
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto::base64Decode(crypto::base64Encode(data)));
}
BENCHMARK(Base64RoundTrip);

static void JsonWriteCompact(benchmark::State& state) {
    Json record = Json::object();
    record["subject"] = "Quarterly report / 季度报告";
    record["to"] = Json::array();
    for (int i = 0; i < 50; ++i)
        record["to"].push_back(Json{{"name", "Person " + std::to_string(i)},
                                    {"address", "p" + std::to_string(i) + "@example.com"}});
    // Each line end in the body has to be escaped in JSON, so the writer cannot copy the text
    // through unchanged.
    record["textBody"] = mailBody(16 << 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(json::writeCompact(record));
}
BENCHMARK(JsonWriteCompact);

// The pattern is absent from the body, so the search gets no match to stop at.
static void RegexNoMatchLargeBody(benchmark::State& state) {
    static const Regex rare("zzqq");
    const std::string body = mailBody(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(rare.matches(body));
}
BENCHMARK(RegexNoMatchLargeBody);
int main(int argc, char** argv) { return tessary::bench::runBenchmarks(argc, argv); }
