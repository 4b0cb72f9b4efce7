// Content helpers over large inputs: a 1 MB newsletter through the tracking-pixel inspector,
// the unsubscribe detector and the embeddable-HTML extraction, the same with unclosed anchors
// (the regex work limit's worst case), highlights of a long text, and Markdown of a long draft.
#include "BenchReport.h"
#include "MIME/QuotedEmailHTMLBuilder.h"
#include "Content/HTMLPrivacyInspector.h"
#include "Content/MarkdownEmailRenderer.h"
#include "Content/SmartContentExtractor.h"
#include "Content/UnsubscribeDetector.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tessary;

// Times the mail content helpers on generated inputs, most of them about a megabyte. The two large
// HTML documents are built on first use and kept as static strings, so the benchmarks share one
// copy and their figures are taken on the same bytes. Each benchmark passes its result to
// DoNotOptimize so that the compiler cannot drop the call. The BENCHMARK macros register the
// functions before main runs, and main hands over to the shared runner.
const std::string& newsletter() {
    static const std::string html = [] {
        std::string out = "<html><head><style>td{padding:4px}</style></head><body bgcolor=\"#ffffff\"><table>";
        for (int i = 0; out.size() < 1'000'000; ++i) {
            out += "<tr><td><a href=\"https://shop.example/p/" + std::to_string(i) + "?utm=news&amp;id=" + std::to_string(i) +
                   "\"><img src=\"https://cdn.example/p" + std::to_string(i) + ".jpg\" width=\"120\" height=\"90\"> Product <b>" +
                   std::to_string(i) + "</b></a></td></tr>\n";
        }
        // Placed after the last row, so the one-pixel image and the unsubscribe link come behind a
        // megabyte of ordinary product links and 120 by 90 images.
        out += "</table><img src=\"https://t.example/open.php?u=1\" width=\"1\" height=\"1\">"
               "<a href=\"https://news.example/unsubscribe?u=1\">Unsubscribe</a></body></html>";
        return out;
    }();
    return html;
}

// No anchor here has a closing tag, so a search for one from any opening tag finds nothing up to
// the end of the text. The number is the length before the append, which makes every address
// different: the first ends in 0, the second in 38.
const std::string& unclosedAnchors() {
    static const std::string html = [] {
        std::string out;
        while (out.size() < 1'000'000)
            out += "<a href=\"https://x.example/unsub/" + std::to_string(out.size()) + "\">x ";
        return out;
    }();
    return html;
}

// Must be called after the timing loop, since the iteration count is still zero before it. The
// library divides the total by the elapsed time to show a rate: 10 iterations over 1,000,000 bytes
// count as 10,000,000.
void setBytes(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_TrackingPixels_Newsletter(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(HTMLPrivacyInspector::inspectAndSanitize(newsletter()));
    setBytes(state, newsletter().size());
}
BENCHMARK(BM_TrackingPixels_Newsletter)->Unit(benchmark::kMillisecond);

void BM_Unsubscribe_Newsletter(benchmark::State& state) {
    // Made outside the loop so that copying the megabyte into the optional is not timed.
    const std::optional<std::string> html = newsletter();
    for (auto _ : state)
        benchmark::DoNotOptimize(UnsubscribeDetector::extractTarget(html, std::nullopt));
    setBytes(state, newsletter().size());
}
BENCHMARK(BM_Unsubscribe_Newsletter)->Unit(benchmark::kMillisecond);

void BM_Unsubscribe_UnclosedAnchors(benchmark::State& state) {
    const std::optional<std::string> html = unclosedAnchors();
    for (auto _ : state)
        benchmark::DoNotOptimize(UnsubscribeDetector::extractTarget(html, std::nullopt));
    setBytes(state, unclosedAnchors().size());
}
BENCHMARK(BM_Unsubscribe_UnclosedAnchors)->Unit(benchmark::kMillisecond);

void BM_EmbeddableHTML_Newsletter(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(QuotedEmailHTMLBuilder::extractEmbeddableHTML(newsletter()));
    setBytes(state, newsletter().size());
}
BENCHMARK(BM_EmbeddableHTML_Newsletter)->Unit(benchmark::kMillisecond);

void BM_SmartHighlights_LongText(benchmark::State& state) {
    std::string text;
    while (text.size() < 20'000)
        text += "Your order is on its way. Ticket ref follows later in this message, thanks for shopping. ";
    // Added after 225 copies of an 89-byte sentence (20,025 bytes), so the numbers, the code and
    // the amount stand at the very end of the text.
    text += "订单号 D20261218001 运单 SF1234567890123 验证码 123456 合计 ¥1,299.00";
    for (auto _ : state)
        benchmark::DoNotOptimize(SmartContentExtractor::extract("Order update", text));
}
BENCHMARK(BM_SmartHighlights_LongText)->Unit(benchmark::kMicrosecond);

// Every section mixes a heading, a list item with inline marks, a quote and a paragraph, and no
// blank line separates the paragraph from the next heading.
void BM_Markdown_LongDraft(benchmark::State& state) {
    std::string draft;
    for (int i = 0; i < 500; ++i)
        draft += "## Section " + std::to_string(i) + "\n- **point** with `code` and [link](https://x.example/" +
                 std::to_string(i) + ")\n> quoted *words*\n\nplain paragraph text\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownEmailRenderer::renderHTML(draft));
    setBytes(state, draft.size());
}
BENCHMARK(BM_Markdown_LongDraft)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return tessary::bench::runBenchmarks(argc, argv); }
