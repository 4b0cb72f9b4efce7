// MIME throughput: parsing a generated corpus of mixed shapes and sizes (and the same corpus with
// GMime 3 for comparison), stripHTML and makeSnippet on a 1 MB newsletter, and building a message
// with a 5 MB attachment. Ends with a summary of both parsers' rates and their ratio.
#include "MIME/MIMEBuilder.h"
#include "MIME/MIMEParser.h"

#include <benchmark/benchmark.h>

#ifdef TESSARY_HAVE_GMIME
#include <gmime/gmime.h>
#endif

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tessary;

std::string filler(std::mt19937& random, std::size_t size) {
    static const char* words[] = {"the", "quarterly", "report", "meeting", "please", "review", "attached", "numbers",
                                  "budget", "schedule", "thanks", "regards", "project", "update", "draft", "會議",
                                  "报告", "请查收", "café", "naïve", "—", "€"};
    std::string out;
    while (out.size() < size) {
        out += words[random() % (sizeof words / sizeof *words)];
        out += (random() % 12 == 0) ? "\r\n" : " ";
    }
    return out;
}

std::string quotedPrintable(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t column = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        std::string piece;
        if (c == '\r' || c == '\n') {
            out += c;
            column = 0;
            continue;
        }
        if (byte >= 128 || c == '=')
            piece = std::string("=") + hex[byte >> 4] + hex[byte & 15];
        else
            piece = std::string(1, c);
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    }
    return out;
}

std::string newsletterHTML(std::mt19937& random, std::size_t size) {
    std::string out = "<html><head><style>td{font-family:Arial}</style></head><body>"
                      "<div style=\"display:none;max-height:0;\">Preheader text</div>"
                      "<!--[if mso]><table><tr><td>Outlook</td></tr></table><![endif]--><table>";
    for (int i = 0; out.size() < size; ++i)
        out += "<tr><td style=\"padding:8px\"><a href=\"https://news.example.com/r/" + std::to_string(i) +
               "?u=abcdef&amp;c=42\"><img src=\"https://img.example.com/" + std::to_string(i) +
               ".png\" width=\"80\"></a></td><td><p>" + filler(random, 200) + " &mdash; &amp; more</p><br></td></tr>\n";
    return out + "</table></body></html>";
}

std::string headers(std::mt19937& random, int index, const std::string& contentType) {
    return "Received: from mx" + std::to_string(index % 7) + ".example.net (mx.example.net [203.0.113.7])\r\n"
           "\tby mail.example.org with ESMTPS; Mon, 16 Jun 2025 09:12:44 +0800\r\n"
           "From: =?UTF-8?B?5byg5LiJ?= <sender" + std::to_string(index) + "@example.cn>\r\n"
           "To: \"Lin, Wei\" <lin@example.org>, team@example.org\r\n"
           "Cc: =?GB2312?B?1tDOxA==?= <cc@example.cn>\r\n"
           "Subject: =?UTF-8?Q?Weekly_update_" + std::to_string(index) + "_=E2=80=94_" + std::to_string(random() % 1000) + "?=\r\n"
           "Date: Mon, 16 Jun 2025 09:12:38 +0800 (CST)\r\n"
           "Message-ID: <" + std::to_string(index) + ".bench@example.cn>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: " + contentType + "\r\n";
}

// Shapes in the proportions an inbox has: many small plain and alternative messages, some
// newsletters, a few with inline images or large attachments, a few in legacy charsets.
std::vector<std::string> makeCorpus() {
    std::mt19937 random(20250616);
    std::vector<std::string> corpus;
    for (int i = 0; i < 150; ++i) {
        int shape = i % 20;
        std::string message;
        if (shape < 7) {
            message = headers(random, i, "text/plain; charset=utf-8") + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                      quotedPrintable(filler(random, 1000 + random() % 6000));
        } else if (shape < 12) {
            std::string text = filler(random, 2000 + random() % 8000);
            message = headers(random, i, "multipart/alternative; boundary=\"alt-" + std::to_string(i) + "\"") + "\r\n" +
                      "--alt-" + std::to_string(i) + "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                      "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + quotedPrintable(text) + "\r\n" +
                      "--alt-" + std::to_string(i) + "\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\n" + MIMEBuilder::base64Lines("<div><p>" + text + "</p></div>") +
                      "--alt-" + std::to_string(i) + "--\r\n";
        } else if (shape < 15) {
            message = headers(random, i, "text/html; charset=utf-8") + "Content-Transfer-Encoding: base64\r\n\r\n" +
                      MIMEBuilder::base64Lines(newsletterHTML(random, 40000 + random() % 120000));
        } else if (shape < 17) {
            std::string b = "rel-" + std::to_string(i);
            message = headers(random, i, "multipart/related; boundary=\"" + b + "\"") + "\r\n--" + b +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                      quotedPrintable("<p>" + filler(random, 3000) + "</p><img src=\"cid:img1@x\"><img src=\"cid:img2@x\">") + "\r\n";
            for (int image = 1; image <= 2; ++image)
                message += "--" + b + "\r\nContent-Type: image/png\r\nContent-ID: <img" + std::to_string(image) +
                           "@x>\r\nContent-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                           MIMEBuilder::base64Lines(std::string(30000 + random() % 60000, static_cast<char>(random())));
            message += "--" + b + "--\r\n";
        } else if (shape < 19) {
            std::string b = "mix-" + std::to_string(i);
            message = headers(random, i, "multipart/mixed; boundary=\"" + b + "\"") + "\r\n--" + b +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + filler(random, 1500) + "\r\n--" + b +
                      "\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment;\r\n"
                      " filename*=utf-8''%E5%90%88%E5%90%8C.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                      MIMEBuilder::base64Lines(std::string(200000 + random() % 1500000, static_cast<char>(random()))) + "--" + b + "--\r\n";
        } else {
            std::string gb;
            for (int k = 0; k < 1500; ++k)
                gb += "\xD6\xD0\xCE\xC4 ";
            message = headers(random, i, "text/plain; charset=gb2312") + "Content-Transfer-Encoding: base64\r\n\r\n" +
                      MIMEBuilder::base64Lines(gb);
        }
        corpus.push_back(std::move(message));
    }
    return corpus;
}

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> messages = makeCorpus();
    return messages;
}

std::size_t corpusBytes() {
    std::size_t total = 0;
    for (const std::string& message : corpus())
        total += message.size();
    return total;
}

const std::vector<Bytes>& corpusAsBytes() {
    static const std::vector<Bytes> messages = [] {
        std::vector<Bytes> out;
        for (const std::string& message : corpus())
            out.push_back(bytesFromString(message));
        return out;
    }();
    return messages;
}

void parseWithTessary(benchmark::State& state) {
    const auto& messages = corpusAsBytes();
    for (auto _ : state) {
        for (const Bytes& message : messages) {
            ParsedMIME parsed = MIMEParser::parse(message, "INBOX::1");
            benchmark::DoNotOptimize(parsed);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
}
BENCHMARK(parseWithTessary)->Name("parse/corpus/Tessary")->Unit(benchmark::kMillisecond);

#ifdef TESSARY_HAVE_GMIME
struct GMimeWalk {
    std::size_t decodedBytes = 0;
    std::size_t textCharacters = 0;
};

void visitPart(GMimeObject*, GMimeObject* object, gpointer data) {
    auto* walk = static_cast<GMimeWalk*>(data);
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    if (GMIME_IS_TEXT_PART(object) && !g_mime_part_is_attachment(part)) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object)); // decoded and converted to UTF-8
        if (text)
            walk->textCharacters += std::strlen(text);
        g_free(text);
        return;
    }
    const char* filename = g_mime_part_get_filename(part);
    benchmark::DoNotOptimize(filename);
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return;
    GMimeStream* decoded = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, decoded);
    walk->decodedBytes += static_cast<std::size_t>(g_mime_stream_length(decoded));
    g_object_unref(decoded);
}

// The same work as our parser does: decoded headers and addresses, every text part as UTF-8 and
// every other part decoded to bytes.
void parseOneWithGMime(const std::string& raw) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    if (message) {
        benchmark::DoNotOptimize(g_mime_message_get_subject(message));
        for (InternetAddressList* list : {g_mime_message_get_from(message), g_mime_message_get_to(message),
                                          g_mime_message_get_cc(message)}) {
            for (int i = 0; list && i < internet_address_list_length(list); ++i)
                benchmark::DoNotOptimize(internet_address_get_name(internet_address_list_get_address(list, i)));
        }
        benchmark::DoNotOptimize(g_mime_message_get_date(message));
        benchmark::DoNotOptimize(g_mime_message_get_message_id(message));
        GMimeWalk walk;
        g_mime_message_foreach(message, visitPart, &walk);
        benchmark::DoNotOptimize(walk);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
}

void parseWithGMime(benchmark::State& state) {
    const auto& messages = corpus();
    for (auto _ : state)
        for (const std::string& message : messages)
            parseOneWithGMime(message);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
}
BENCHMARK(parseWithGMime)->Name("parse/corpus/GMime")->Unit(benchmark::kMillisecond);
#endif

const std::string& newsletter() {
    static const std::string html = [] {
        std::mt19937 random(7);
        return newsletterHTML(random, 1'000'000);
    }();
    return html;
}

void stripNewsletter(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(MIMEParser::stripHTML(newsletter()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * newsletter().size()));
}
BENCHMARK(stripNewsletter)->Name("stripHTML/newsletter-1MB")->Unit(benchmark::kMillisecond);

void snippetNewsletter(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(MIMEParser::makeSnippet(newsletter(), 180));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * newsletter().size()));
}
BENCHMARK(snippetNewsletter)->Name("makeSnippet/newsletter-1MB")->Unit(benchmark::kMillisecond);

void buildWithLargeAttachment(benchmark::State& state) {
    OutgoingMessage message;
    message.to = {EmailAddress{.name = "李雷", .address = "lilei@example.cn"}.normalized()};
    message.subject = "季度报告 with a large file";
    message.textBody = "See the attached archive.";
    message.htmlBody = "<p>See the attached archive.</p>";
    std::mt19937 random(5);
    Bytes data(5 * 1024 * 1024);
    for (auto& byte : data)
        byte = static_cast<std::uint8_t>(random());
    message.attachments = {OutgoingAttachment{Uuid::random(), "archive.zip", "application/zip", std::move(data), std::nullopt, false}};
    EmailAddress sender = EmailAddress{.name = "Han Meimei", .address = "meimei@example.cn"}.normalized();
    for (auto _ : state)
        benchmark::DoNotOptimize(MIMEBuilder::build(sender, message));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 5 * 1024 * 1024));
}
BENCHMARK(buildWithLargeAttachment)->Name("MIMEBuilder.build/attachment-5MB")->Unit(benchmark::kMillisecond);

// Keeps each run's totals so both parsers can be compared after the table.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.real_accumulated_time > 0)
                rates[run.benchmark_name()] = {run.iterations / run.real_accumulated_time, run.real_accumulated_time};
        ConsoleReporter::ReportRuns(runs);
    }
    struct Rate {
        double iterationsPerSecond = 0;
        double seconds = 0;
    };
    std::map<std::string, Rate> rates;
};

} // namespace

int main(int argc, char** argv) {
#ifdef TESSARY_HAVE_GMIME
    g_mime_init();
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    double messages = static_cast<double>(corpus().size());
    double megabytes = static_cast<double>(corpusBytes()) / 1e6;
    std::printf("\nCorpus: %zu messages, %.1f MB\n", corpus().size(), megabytes);
    auto line = [&](const char* label, const std::string& name) -> double {
        auto it = reporter.rates.find(name);
        if (it == reporter.rates.end()) {
            std::printf("  %-8s not run\n", label);
            return 0;
        }
        double perSecond = it->second.iterationsPerSecond;
        std::printf("  %-8s %10.0f messages/s  %8.1f MB/s\n", label, perSecond * messages, perSecond * megabytes);
        return perSecond;
    };
    double ours = line("Tessary", "parse/corpus/Tessary");
#ifdef TESSARY_HAVE_GMIME
    double theirs = line("GMime 3", "parse/corpus/GMime");
    if (ours > 0 && theirs > 0)
        std::printf("  Tessary / GMime throughput ratio: %.2f\n", ours / theirs);
#else
    (void)ours;
    std::printf("  GMime 3 not found at configure time: no comparison\n");
#endif
#ifdef TESSARY_HAVE_GMIME
    g_mime_shutdown();
#endif
    benchmark::Shutdown();
    return 0;
}
