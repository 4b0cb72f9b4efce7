// MIME throughput: our parser and GMime 3 on the same message sets (a generated corpus of mixed
// shapes and sizes, HTML-only messages with one large inline image, large quoted-printable text
// bodies), stripHTML and makeSnippet on a 1 MB newsletter, and building a message with a 5 MB
// attachment. Every figure is repeated, the two parsers' repetitions taking turns; the summary says
// what work each side does, gives the best and the median run of each side with their ratio, and
// the memory one parse adds above its loaded input.
#include "MIME/MIMEBuilder.h"
#include "MIME/MIMEParser.h"
#include "Platform/Crypto.h"
#include "Platform/Uuid.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#ifdef TESSARY_HAVE_GMIME
#include <gmime/gmime.h>
#endif

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Every allocation of the process (ours, ICU's, OpenSSL's, GMime's and GLib's alike) goes through
// these, so the peak that one parse adds can be read off for either side.
extern "C" {
// The allocator entry points of glibc itself. The replacements below must call these, because a
// call to malloc from inside malloc would come back to the replacement and recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Usable bytes of all blocks now alive. The atomics are initialised at compile time, so they are
// ready even for allocations made before main, while other static objects are being constructed.
std::atomic<long long> allocatedNow{0};
// Highest value of allocatedNow since peakAdded last reset it.
std::atomic<long long> allocatedPeak{0};

// Adds the usable size, not the requested one, because the same number can be asked for again when
// the block is freed. A request for 100 bytes that gets a block of 104 adds 104 and later takes
// off 104, so the balance stays exact without a header of our own. It must not allocate, as it
// runs inside malloc.
void counted(void* pointer) {
    if (!pointer)
        return;
    // fetch_add returns the total before the addition, so the size is added once more to get the
    // total this call produced.
    long long now = allocatedNow.fetch_add(static_cast<long long>(malloc_usable_size(pointer))) +
                    static_cast<long long>(malloc_usable_size(pointer));
    long long peak = allocatedPeak.load(std::memory_order_relaxed);
    // Raises the peak without a lock. When another thread changes it first, the exchange fails and
    // loads the new value into peak. With now at 500 and the peak moved from 400 to 450 the loop
    // tries again; had it moved to 600, the loop would stop.
    while (now > peak && !allocatedPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Must run before the block is released, because the size is read from the block itself.
void uncounted(void* pointer) {
    if (pointer)
        allocatedNow.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)));
}

} // namespace

extern "C" {
void* malloc(size_t size) {
    void* pointer = __libc_malloc(size);
    counted(pointer);
    return pointer;
}
void* calloc(size_t count, size_t size) {
    void* pointer = __libc_calloc(count, size);
    counted(pointer);
    return pointer;
}
void* realloc(void* old, size_t size) {
    // The old size has to be taken off first: after the call the old block may be gone and its
    // size unreadable. A block that moves is therefore counted as one, not as two during the copy.
    uncounted(old);
    void* pointer = __libc_realloc(old, size);
    // Null with a size above zero means that the call failed and the old block is still alive, so
    // it is counted again. Null for size zero means that glibc has freed it, and nothing is added.
    counted(pointer ? pointer : (size == 0 ? nullptr : old));
    return pointer;
}
void free(void* pointer) {
    uncounted(pointer);
    __libc_free(pointer);
}
void* memalign(size_t alignment, size_t size) {
    void* pointer = __libc_memalign(alignment, size);
    counted(pointer);
    return pointer;
}
// Goes through the memalign above, which does the counting, so the block is counted once.
// posix_memalign does the same.
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* pointer = memalign(alignment, size);
    // posix_memalign reports failure by its return value and leaves *out untouched.
    if (!pointer)
        return ENOMEM;
    *out = pointer;
    return 0;
}
}

namespace {

using namespace tessary;

// Text of at least `size` bytes, with a space or, about once in twelve words, a line break after
// each word. Seven of the 22 words are not ASCII, so the encoders and charset checks have work to
// do.
std::string filler(std::mt19937& random, std::size_t size) {
    static const char* words[] = {"the", "quarterly", "report", "meeting", "please", "review", "attached", "numbers",
                                  "budget", "schedule", "thanks", "regards", "project", "update", "draft", "會議",
                                  "报告", "请查收", "café", "naïve", "—", "€"};
    std::string out;
    // The longest word has 9 bytes and the line break 2, so the text ends at most 10 bytes over
    // the size and the buffer never has to grow.
    out.reserve(size + 16);
    while (out.size() < size) {
        out += words[random() % (sizeof words / sizeof *words)];
        out += (random() % 12 == 0) ? "\r\n" : " ";
    }
    return out;
}

// Quoted-printable for text: CR and LF pass through as real line breaks and start a new column
// count.
std::string quotedPrintable(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    std::size_t column = 0;
    for (char c : text) {
        // char may be signed; without the cast no byte would test as 128 or more, and the shift
        // below could give a negative index.
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') {
            out += c;
            column = 0;
            continue;
        }
        bool escaped = byte >= 128 || c == '=';
        std::size_t width = escaped ? 3 : 1;
        // Tested before anything is written, so a =XX triple is never split over two lines. 75
        // columns plus the closing = make 76, the longest line the encoding allows. At column 73 a
        // plain character still fits (74), while a triple (76) moves to the next line.
        if (column + width > 75) {
            out += "=\r\n";
            column = 0;
        }
        if (escaped) {
            out += '=';
            // The high half of the byte comes first: 0xE2 becomes =E2, from the digits at 14 and
            // 2.
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
        column += width;
    }
    return out;
}

std::string randomBytes(std::mt19937& random, std::size_t size) {
    std::string out(size, '\0');
    for (char& byte : out)
        byte = static_cast<char>(random());
    return out;
}

std::string newsletterHTML(std::mt19937& random, std::size_t size) {
    std::string out = "<html><head><style>td{font-family:Arial}</style></head><body>"
                      "<div style=\"display:none;max-height:0;\">Preheader text</div>"
                      "<!--[if mso]><table><tr><td>Outlook</td></tr></table><![endif]--><table>";
    // The size is a lower bound: it is checked before each row, so the page ends up longer by part
    // of a row and the closing tags.
    for (int i = 0; out.size() < size; ++i)
        out += "<tr><td style=\"padding:8px\"><a href=\"https://news.example.com/r/" + std::to_string(i) +
               "?u=abcdef&amp;c=42\"><img src=\"https://img.example.com/" + std::to_string(i) +
               ".png\" width=\"80\"></a></td><td><p>" + filler(random, 200) + " &mdash; &amp; more</p><br></td></tr>\n";
    return out + "</table></body></html>";
}

// Stops after the Content-Type line without the empty line that ends a header block. Callers can
// therefore add further fields, such as the transfer encoding, and must write the empty line
// themselves. The fields include a folded line, encoded words in both B and Q form and in two
// charsets, a quoted display name with a comma in it, and a date with a trailing comment.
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
    // Fixed seed, so every run parses the same corpus.
    std::mt19937 random(20250616);
    std::vector<std::string> corpus;
    for (int i = 0; i < 150; ++i) {
        // 150 messages are seven rounds of 20 and a half round of shapes 0 to 9. That gives 56
        // plain, 38 alternative, 21 newsletter, 14 related, 14 mixed and 7 legacy-charset
        // messages.
        int shape = i % 20;
        std::string message;
        if (shape < 7) {
            message = headers(random, i, "text/plain; charset=utf-8") + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                      quotedPrintable(filler(random, 1000 + random() % 6000));
        } else if (shape < 12) {
            // Drawn once and used for both alternatives, so the plain and the HTML part carry the
            // same words, one as quoted-printable and one as Base64. The closing boundary directly
            // follows the output of base64Lines, which therefore has to end with a line break;
            // quotedPrintable adds none, so one is written after it.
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
            // The cid: references in the HTML have to match the Content-ID fields written below,
            // where the same ids stand in angle brackets.
            message = headers(random, i, "multipart/related; boundary=\"" + b + "\"") + "\r\n--" + b +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                      quotedPrintable("<p>" + filler(random, 3000) + "</p><img src=\"cid:img1@x\"><img src=\"cid:img2@x\">") + "\r\n";
            // Each image is one byte value repeated 30,000 to 89,999 times. Only its size and its
            // place in the tree matter here, not its content.
            for (int image = 1; image <= 2; ++image)
                message += "--" + b + "\r\nContent-Type: image/png\r\nContent-ID: <img" + std::to_string(image) +
                           "@x>\r\nContent-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                           MIMEBuilder::base64Lines(std::string(30000 + random() % 60000, static_cast<char>(random())));
            message += "--" + b + "--\r\n";
        } else if (shape < 19) {
            std::string b = "mix-" + std::to_string(i);
            // The text part has no transfer encoding and holds raw UTF-8. The attachment is
            // 200,000 to 1,699,999 bytes long, and its file name is in the percent-encoded
            // filename* form.
            message = headers(random, i, "multipart/mixed; boundary=\"" + b + "\"") + "\r\n--" + b +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + filler(random, 1500) + "\r\n--" + b +
                      "\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment;\r\n"
                      " filename*=utf-8''%E5%90%88%E5%90%8C.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                      MIMEBuilder::base64Lines(std::string(200000 + random() % 1500000, static_cast<char>(random()))) + "--" + b + "--\r\n";
        } else {
            // 1500 times four high bytes and a space, 7,500 bytes in all. They are not valid
            // UTF-8, so a parser cannot keep them as decoded and has to convert from the declared
            // charset.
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

// A newsletter that is HTML only, with one photo inline (multipart/related), about `size` bytes.
std::string htmlWithInlineImage(std::size_t size, int index) {
    // Seeded from the size, so a message of one size stays the same whichever others are made.
    std::mt19937 random(static_cast<unsigned>(size));
    std::string html = newsletterHTML(random, 30000);
    html.insert(html.find("<table>"), "<p><img src=\"cid:photo-" + std::to_string(index) + "@bench\" width=\"600\"></p>");
    std::string b = "related-" + std::to_string(index);
    std::string message = headers(random, index, "multipart/related; boundary=\"" + b + "\"") + "\r\n--" + b +
                          "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                          quotedPrintable(html) + "\r\n--" + b + "\r\nContent-Type: image/jpeg; name=\"photo.jpg\"\r\n"
                          "Content-ID: <photo-" + std::to_string(index) + "@bench>\r\nContent-Disposition: inline; filename=\"photo.jpg\"\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n";
    // Base64 turns 3 bytes into 4 characters, so three quarters of the remaining room is filled
    // with image bytes: with 950,000 characters left that is 712,500 bytes. The line breaks come
    // on top, so the message ends a little over the size. The comparison also keeps the unsigned
    // subtraction from wrapping when the headers and HTML already fill the size; 1024 bytes are
    // used then.
    std::size_t imageBytes = size > message.size() + 4096 ? (size - message.size()) / 4 * 3 : 1024;
    message += MIMEBuilder::base64Lines(randomBytes(random, imageBytes)) + "--" + b + "--\r\n";
    return message;
}

// One large quoted-printable plain-text body of about `size` bytes.
std::string quotedPrintableText(std::size_t size, int index) {
    // The added 1 gives this text another random sequence than the inline-image message of the
    // same size.
    std::mt19937 random(static_cast<unsigned>(size) + 1);
    std::string message = headers(random, index, "text/plain; charset=utf-8") + "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    // Encoding grows this text by about a half (CJK and accents become =XX triples).
    return message + quotedPrintable(filler(random, size * 2 / 3));
}

// One row of the result table. The same messages are held twice, as strings (the source of GMime's
// input) and as Bytes for our parser, with equal indexes, so neither side converts anything while
// it is timed.
struct MessageSet {
    std::string name;
    std::vector<std::string> messages;
    std::vector<Bytes> asBytes;
    // Sum of the message sizes, the base of every throughput and memory figure.
    std::size_t bytes = 0;
};

MessageSet makeSet(std::string name, std::vector<std::string> messages) {
    MessageSet set{.name = std::move(name), .messages = std::move(messages), .asBytes = {}};
    // Reads set.messages, because the parameter of the same name has been moved from.
    for (const std::string& message : set.messages) {
        set.asBytes.push_back(bytesFromString(message));
        set.bytes += message.size();
    }
    return set;
}

constexpr std::size_t megabyte = 1'000'000;

// Built on the first call and kept to the end of the process. The addresses of the sets must stay
// fixed: the registered benchmarks capture them, and gmimeInput uses them as keys.
const std::vector<MessageSet>& messageSets() {
    static const std::vector<MessageSet> sets = [] {
        std::vector<MessageSet> out;
        out.push_back(makeSet("corpus", makeCorpus()));
        // Goes into boundaries, addresses and ids. Starting at 1000 keeps these messages apart
        // from the corpus, which uses 0 to 149.
        int index = 1000;
        for (std::size_t size : {1 * megabyte, 10 * megabyte, 50 * megabyte})
            out.push_back(makeSet("html-inline-image-" + std::to_string(size / megabyte) + "MB", {htmlWithInlineImage(size, index++)}));
        for (std::size_t size : {10 * megabyte, 25 * megabyte, 50 * megabyte})
            out.push_back(makeSet("qp-text-" + std::to_string(size / megabyte) + "MB", {quotedPrintableText(size, index++)}));
        return out;
    }();
    return sets;
}

// The parsed message is destroyed before the function returns, so the time includes freeing the
// result. The same holds for the GMime side.
void parseOneWithTessary(const Bytes& message) {
    ParsedMIME parsed = MIMEParser::parse(message, "INBOX::1");
    benchmark::DoNotOptimize(parsed);
}

#ifdef TESSARY_HAVE_GMIME
// GMime's buffers are kept as they are: the comparison side copies nothing ours does not.
struct ByteArrayUnref {
    void operator()(GByteArray* array) const { g_byte_array_unref(array); }
};
using ByteArray = std::unique_ptr<GByteArray, ByteArrayUnref>;

// Borrows the array's memory: the view is valid only while the array is neither freed nor grown.
std::string_view viewOf(const GByteArray& array) { return {reinterpret_cast<const char*>(array.data), array.len}; }

struct GMimeAttachment {
    std::string id;
    std::string contentId;
    std::string mimeType;
    ByteArray bytes;
};

// Collects what visitPart finds. It owns its buffers, so they outlive the GMime message they were
// decoded from.
struct GMimeWalk {
    std::vector<ByteArray> textParts;
    std::vector<ByteArray> htmlParts;
    std::vector<GMimeAttachment> attachments;
};

// The leaf decoded from its transfer encoding into one buffer.
ByteArray decodedContent(GMimePart* part) {
    // Stays empty when the part has no content object, so callers never get a null buffer.
    ByteArray buffer(g_byte_array_new());
    if (GMimeDataWrapper* content = g_mime_part_get_content(part)) {
        GMimeStream* decoded = g_mime_stream_mem_new_with_byte_array(buffer.get());
        // Without this the stream would free the array when it is released, and the unique_ptr
        // would free it a second time.
        g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(decoded), FALSE);
        g_mime_data_wrapper_write_to_stream(content, decoded);
        g_object_unref(decoded);
    }
    return buffer;
}

// A missing charset counts as UTF-8, and so does US-ASCII, whose texts are valid UTF-8 as they
// are.
bool isUTF8Name(const char* charset) {
    return !charset || g_ascii_strcasecmp(charset, "utf-8") == 0 || g_ascii_strcasecmp(charset, "utf8") == 0 ||
           g_ascii_strcasecmp(charset, "us-ascii") == 0;
}

// As ours does: UTF-8 that is valid stays as decoded, everything else goes through a charset
// conversion (GMime's filter, which is iconv).
ByteArray utf8Text(ByteArray decoded, const char* charset) {
    // The name alone is not enough: text that claims UTF-8 but has broken bytes goes on to the
    // conversion below. Returning the parameter moves the buffer, so the usual case makes no copy.
    if (isUTF8Name(charset) && g_utf8_validate(reinterpret_cast<const char*>(decoded->data), decoded->len, nullptr))
        return decoded;
    GMimeFilter* filter = g_mime_filter_charset_new(charset ? charset : "utf-8", "utf-8");
    // No filter means that the charset is unknown to the converter; the bytes are then kept
    // unconverted.
    if (!filter)
        return decoded;
    ByteArray converted(g_byte_array_new());
    GMimeStream* out = g_mime_stream_mem_new_with_byte_array(converted.get());
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(out), FALSE);
    GMimeStream* filtered = g_mime_stream_filter_new(out);
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), filter);
    // The filter stream holds its own reference, so only the one from the creation is dropped
    // here.
    g_object_unref(filter);
    g_mime_stream_write(filtered, reinterpret_cast<const char*>(decoded->data), decoded->len);
    // The filter may still hold the end of the text, so it must be flushed before the result is
    // used.
    g_mime_stream_flush(filtered);
    g_object_unref(filtered);
    g_object_unref(out);
    return converted;
}

void visitPart(GMimeObject*, GMimeObject* object, gpointer data) {
    auto* walk = static_cast<GMimeWalk*>(data);
    // The walk also reports containers such as multiparts. Only leaves carry content, so
    // everything else is passed over.
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    // A text part marked as an attachment is no body text and falls through to the attachments.
    if (GMIME_IS_TEXT_PART(object) && !g_mime_part_is_attachment(part)) {
        ByteArray text = utf8Text(decodedContent(part), g_mime_object_get_content_type_parameter(object, "charset"));
        bool html = g_mime_content_type_is_type(g_mime_object_get_content_type(object), "text", "html");
        (html ? walk->htmlParts : walk->textParts).push_back(std::move(text));
        return;
    }
    // Decoded only so that its cost is in the figure; the name itself is not kept.
    benchmark::DoNotOptimize(g_mime_part_get_filename(part));
    GMimeAttachment attachment{.id = Uuid::random().string(), .contentId = {}, .mimeType = {}, .bytes = decodedContent(part)};
    // The type is kept only for parts with a content id, because it is used only for data: URIs,
    // and those can be reached only through such an id.
    if (const char* contentId = g_mime_object_get_content_id(object)) {
        // GMime returns a newly allocated string here, so it has to be freed after the copy. The
        // content id, by contrast, belongs to the object.
        gchar* mimeType = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
        attachment.contentId = contentId;
        attachment.mimeType = mimeType;
        g_free(mimeType);
    }
    walk->attachments.push_back(std::move(attachment));
}

// One part is the body as it is; more are joined into a new buffer, as ours does.
struct Body {
    std::string joined;
    std::string_view view;
};

// With a single part the view points into that part's buffer, so the parts must outlive the Body.
// The separator stands only between parts: "a" and "b" with "\n" give "a\nb". No parts give an
// empty view.
Body joinedBody(const std::vector<ByteArray>& parts, std::string_view separator) {
    Body body;
    if (parts.size() == 1) {
        body.view = viewOf(*parts.front());
        return body;
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        body.joined.append(i ? separator : "").append(viewOf(*parts[i]));
    body.view = body.joined;
    return body;
}

// The HTML with every "cid:" reference to an image replaced by its data: URI, in one pass into a
// buffer of the final size: each image encoded once, with our encoder, and repeats copied from the
// first (GMime itself has no counterpart; this is the same work our parse does).
std::string withInlineImages(std::string_view html, const std::vector<GMimeAttachment>& attachments) {
    // The keys are views into the attachments' own strings, so the attachments must not change
    // during the call. emplace keeps the first image when two share an id.
    std::map<std::string_view, const GMimeAttachment*> images;
    for (const GMimeAttachment& attachment : attachments)
        if (!attachment.contentId.empty())
            images.emplace(attachment.contentId, &attachment);
    // 5 is the length of "data:" and 8 that of ";base64,"; the rest is Base64 with padding. A PNG
    // of 10 bytes gives 5 + 9 + 8 + 16 = 38.
    auto uriSize = [](const GMimeAttachment& image) { return 5 + image.mimeType.size() + 8 + (image.bytes->len + 2) / 3 * 4; };
    // One reference to replace: start is the c of "cid:", and end is the position after its last
    // character.
    struct Claim {
        std::size_t start, end;
        const GMimeAttachment* image;
    };
    std::vector<Claim> claims;
    std::size_t size = html.size();
    for (std::size_t at = html.find("cid:"); at != std::string_view::npos; at = html.find("cid:", at + 4)) {
        // A reference ends at a quote, white space, > or ), the last for url(cid:...) in a style.
        // With none of them it runs to the end of the text.
        std::size_t end = html.find_first_of("\"' \t\r\n>)", at + 4);
        end = end == std::string_view::npos ? html.size() : end;
        auto image = images.find(html.substr(at + 4, end - at - 4));
        // A reference without a matching image is not claimed, so it stays in the output as part
        // of the surrounding text.
        if (image == images.end())
            continue;
        claims.push_back({at, end, image->second});
        // Replacing the 10 characters of "cid:img1@x" with a URI of 38 adds 28. If the URI were
        // the shorter one, the unsigned difference would wrap, and the sum would still come out
        // right.
        size += uriSize(*image->second) - (end - at);
    }
    std::string out;
    out.reserve(size);
    // Where each image's URI was first written, as offset and length in out.
    std::map<const GMimeAttachment*, std::pair<std::size_t, std::size_t>> first;
    std::size_t copied = 0;
    for (const Claim& claim : claims) {
        out.append(html.substr(copied, claim.start - copied));
        if (auto written = first.find(claim.image); written != first.end()) {
            // Copies from the string's own earlier part. The buffer already has its final size, so
            // this does not reallocate.
            out.append(out, written->second.first, written->second.second);
        } else {
            std::size_t at = out.size();
            out.append("data:").append(claim.image->mimeType).append(";base64,");
            crypto::appendBase64(out, viewOf(*claim.image->bytes));
            first.emplace(claim.image, std::make_pair(at, out.size() - at));
        }
        // The next piece of plain HTML starts after this reference; the append after the loop adds
        // what follows the last one.
        copied = claim.end;
    }
    out.append(html.substr(copied));
    return out;
}

// True for an empty text as well, since no character fails the test.
bool isBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// What the GMime side is charged with, the same results as our parse gives (workDoneBySides says
// it in the output): the MIME tree; the decoded subject, From, To and Cc addresses, the parsed date
// and the message ids; every leaf decoded from its transfer encoding; text that is valid UTF-8
// kept as it is, other text converted to UTF-8; the text and HTML bodies; every attachment with a
// fresh id; cid: references replaced by data: URIs; and the preview text. The input is read where
// it lies, as ours reads it.
void parseOneWithGMime(GByteArray* raw) {
    GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(raw);
    // The stream must not own the input, because the same array is parsed again in every
    // iteration.
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // A message that cannot be constructed gives null. The streams are still released, but none of
    // the work in this block is done.
    if (message) {
        benchmark::DoNotOptimize(g_mime_message_get_subject(message));
        for (InternetAddressList* list : {g_mime_message_get_from(message), g_mime_message_get_to(message),
                                          g_mime_message_get_cc(message)}) {
            for (int i = 0; list && i < internet_address_list_length(list); ++i)
                benchmark::DoNotOptimize(internet_address_get_name(internet_address_list_get_address(list, i)));
        }
        benchmark::DoNotOptimize(g_mime_message_get_date(message));
        benchmark::DoNotOptimize(g_mime_message_get_message_id(message));
        for (const char* name : {"In-Reply-To", "References", "Disposition-Notification-To"})
            benchmark::DoNotOptimize(g_mime_object_get_header(GMIME_OBJECT(message), name));
        GMimeWalk walk;
        g_mime_message_foreach(message, visitPart, &walk);
        Body text = joinedBody(walk.textParts, "\n\n");
        // A text part holding only white space does not count. The preview then comes from the
        // HTML, if there is any, which costs a stripHTML call.
        bool textPreview = !walk.textParts.empty() && !isBlankText(text.view);
        // Declared outside the HTML block because the snippet below takes a view of it.
        std::string preview;
        if (!walk.htmlParts.empty()) {
            Body html = joinedBody(walk.htmlParts, "\n");
            if (!textPreview)
                preview = MIMEParser::stripHTML(html.view);
            std::string rendered = withInlineImages(html.view, walk.attachments);
            benchmark::DoNotOptimize(rendered);
        }
        benchmark::DoNotOptimize(MIMEParser::makeSnippet(textPreview ? text.view : std::string_view(preview), MIMEParser::snippetLength));
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
}

// The loaded messages as GMime reads them, made once before any timing.
const std::vector<ByteArray>& gmimeInput(const MessageSet& set) {
    // Keyed by the address of the set, which works because messageSets never moves its sets.
    // References into a map stay valid when other sets are added, so a benchmark can hold on to
    // its vector.
    static std::map<const MessageSet*, std::vector<ByteArray>> inputs;
    auto [it, made] = inputs.try_emplace(&set);
    if (made)
        for (const std::string& message : set.messages) {
            // Sized in advance, so that the append does not have to grow the array. GLib counts in
            // guint, so a message must stay below 4 GiB.
            ByteArray array(g_byte_array_sized_new(static_cast<guint>(message.size())));
            g_byte_array_append(array.get(), reinterpret_cast<const guint8*>(message.data()), static_cast<guint>(message.size()));
            it->second.push_back(std::move(array));
        }
    return it->second;
}
#endif

// Both sides of one set: the same loaded messages, in this process. Each repetition is a benchmark
// of its own, registered Tessary, GMime, Tessary, GMime, ..., so the two sides take turns and a
// change of the machine's speed during the run falls on both alike.
constexpr int parseRepetitions = 5;

void registerParseBenchmarks() {
    for (const MessageSet& set : messageSets()) {
        const MessageSet* messages = &set;
        for (int repetition = 0; repetition < parseRepetitions; ++repetition) {
            // Every repetition is registered under the same name. The summary collects them by
            // that name, and the order of registration makes the n-th run of one side the
            // neighbour of the n-th run of the other.
            benchmark::RegisterBenchmark(("parse/" + set.name + "/Tessary").c_str(), [messages](benchmark::State& state) {
                for (auto _ : state)
                    for (const Bytes& message : messages->asBytes)
                        parseOneWithTessary(message);
                // One iteration parses the whole set, so the rate is the set's bytes times the
                // iterations.
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * messages->bytes));
            })->Unit(benchmark::kMillisecond)->MinTime(0.3);
#ifdef TESSARY_HAVE_GMIME
            benchmark::RegisterBenchmark(("parse/" + set.name + "/GMime").c_str(), [messages](benchmark::State& state) {
                const std::vector<ByteArray>& input = gmimeInput(*messages);
                for (auto _ : state)
                    for (const ByteArray& message : input)
                        parseOneWithGMime(message.get());
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * messages->bytes));
            })->Unit(benchmark::kMillisecond)->MinTime(0.3);
#endif
        }
    }
}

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
// Here the library repeats the run itself: there is no second side to take turns with.
BENCHMARK(stripNewsletter)->Name("stripHTML/newsletter-1MB")->Unit(benchmark::kMillisecond)->Repetitions(5);

void snippetNewsletter(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(MIMEParser::makeSnippet(newsletter(), 180));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * newsletter().size()));
}
BENCHMARK(snippetNewsletter)->Name("makeSnippet/newsletter-1MB")->Unit(benchmark::kMillisecond)->Repetitions(5);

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
    // The bytes are moved into the message once, before the loop. Each iteration builds from the
    // same message, so making the attachment is not part of the time.
    message.attachments = {OutgoingAttachment{Uuid::random(), "archive.zip", "application/zip", std::move(data), std::nullopt, false}};
    EmailAddress sender = EmailAddress{.name = "Han Meimei", .address = "meimei@example.cn"}.normalized();
    for (auto _ : state)
        benchmark::DoNotOptimize(MIMEBuilder::build(sender, message));
    // Counts only the attachment's 5 MiB, not the larger Base64 form that is written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 5 * 1024 * 1024));
}
BENCHMARK(buildWithLargeAttachment)->Name("MIMEBuilder.build/attachment-5MB")->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps the seconds per iteration of every repetition, for the summary after the table.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // The library also reports aggregates (mean, median and so on) for repeated benchmarks; only
    // the single runs are kept, or they would be counted twice. The time is the sum over all
    // iterations: 1.5 s over 30 iterations is stored as 0.05. The call to the base class prints
    // the usual table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.run_name.function_name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    // Keyed by the plain benchmark name, without the options the library appends to the printed
    // one. Each vector is in the order of the runs, which the pairing in printSummary needs.
    std::map<std::string, std::vector<double>> seconds;
};

// Times in seconds, so the best is the smallest. runs is 0 when there was nothing to evaluate,
// which callers test before they divide.
struct Figures {
    double best = 0;
    double median = 0;
    std::size_t runs = 0;
};

Figures figures(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    // An even count takes the mean of the two middle values: 1, 2, 3 and 10 give 2.5. Five
    // repetitions give the third value.
    double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, n};
}

// Bytes that one call allocates at its peak above what was allocated before it.
long long peakAdded(const std::function<void()>& call) {
    long long before = allocatedNow.load();
    // The peak starts from the present level, so the result is never negative and an earlier,
    // higher peak does not show. With 60 MB allocated before and a top of 160 MB during the call,
    // the result is 100 MB. Allocations by other threads would be counted too.
    allocatedPeak.store(before);
    call();
    return allocatedPeak.load() - before;
}

// Said in the output, so a ratio is read with what each side was charged for.
void printWorkDoneBySides() {
    std::printf("\nWork per message on each side (the same results, the same copies):\n"
                "  both: the MIME tree read from the loaded message where it lies (no copy of the input); subject,\n"
                "        From/To/Cc addresses, date and message ids decoded; every leaf decoded from its transfer\n"
                "        encoding into one buffer that is kept (no further copy); text that is valid UTF-8 kept as\n"
                "        decoded, other charsets converted to UTF-8; text and HTML bodies joined (one part kept as it\n"
                "        is); a fresh id for every attachment; each cid: reference replaced by a data: URI in one pass\n"
                "        (every image Base64-encoded once, repeats copied); the preview text (text body, or the HTML\n"
                "        stripped) cut to %zu characters\n"
                "  ours:  MIMEParser::parse does all of it\n"
                "  GMime: g_mime_parser_construct_message and its getters for the headers, g_mime_data_wrapper for\n"
                "         the transfer decoding, g_utf8_validate and GMime's charset filter (iconv) for other\n"
                "         charsets; for what GMime has no call for (attachment ids, data: URIs, the preview) the\n"
                "         harness uses the same code as ours (Uuid, crypto::appendBase64, stripHTML, makeSnippet)\n",
                MIMEParser::snippetLength);
}

void printSummary(const SummaryReporter& reporter) {
#ifdef TESSARY_HAVE_GMIME
    printWorkDoneBySides();
#endif
    std::printf("\nParse rates (best and median of the repetitions, the sides taking turns; ratio = Tessary throughput /\n"
                "GMime throughput, of the bests, of the medians, and the median of each repetition's pair)\n");
    std::printf("  %-26s %5s %9s %9s %9s %9s %8s %8s %8s\n", "set", "MB", "ours best", "GMime best", "ours med", "GMime med",
                "ratio b", "ratio m", "pairs m");
    for (const MessageSet& set : messageSets()) {
        auto find = [&](const std::string& side) {
            auto it = reporter.seconds.find("parse/" + set.name + "/" + side);
            // A side that was not run, for instance because of a filter on the command line, gives
            // empty figures rather than an exception from at().
            return it == reporter.seconds.end() ? Figures{} : figures(it->second);
        };
        Figures ours = find("Tessary");
        Figures theirs = find("GMime");
        double megabytes = static_cast<double>(set.bytes) / 1e6;
        auto rate = [&](double seconds) { return seconds > 0 ? megabytes / seconds : 0.0; };
        if (ours.runs == 0)
            continue;
        if (theirs.runs == 0) {
            std::printf("  %-26s %5.1f %7.1f/s %9s %7.1f/s %9s  (no GMime)\n", set.name.c_str(), megabytes, rate(ours.best), "-",
                        rate(ours.median), "-");
            continue;
        }
        // The repetitions in the order they ran: the n-th of each side ran next to each other.
        const std::vector<double>& ourRuns = reporter.seconds.at("parse/" + set.name + "/Tessary");
        const std::vector<double>& theirRuns = reporter.seconds.at("parse/" + set.name + "/GMime");
        std::vector<double> pairs;
        // Both sides parse the same bytes, so the ratio of times is the ratio of throughputs
        // turned round: 60 ms for GMime and 30 ms for ours give 2.00, and above 1 means that ours
        // is faster.
        for (std::size_t i = 0; i < std::min(ourRuns.size(), theirRuns.size()); ++i)
            pairs.push_back(theirRuns[i] / ourRuns[i]);
        std::printf("  %-26s %5.1f %6.0fMB/s %6.0fMB/s %6.0fMB/s %6.0fMB/s %8.2f %8.2f %8.2f\n", set.name.c_str(), megabytes,
                    rate(ours.best), rate(theirs.best), rate(ours.median), rate(theirs.median), theirs.best / ours.best,
                    theirs.median / ours.median, figures(pairs).median);
    }

    std::printf("\nText rates on the 1 MB newsletter (best and median)\n");
    for (const char* name : {"stripHTML/newsletter-1MB", "makeSnippet/newsletter-1MB"}) {
        auto it = reporter.seconds.find(name);
        if (it == reporter.seconds.end())
            continue;
        Figures f = figures(it->second);
        double megabytes = static_cast<double>(newsletter().size()) / 1e6;
        std::printf("  %-28s best %7.1f MB/s  median %7.1f MB/s\n", name, megabytes / f.best, megabytes / f.median);
    }

    std::printf("\nMemory one parse adds above its loaded input (peak of all allocations, in multiples of the message size)\n");
    std::printf("  (for the corpus: all its messages together, and its worst message of at least 100 kB)\n");
    for (const MessageSet& set : messageSets()) {
        auto ran = [&](const char* side) { return reporter.seconds.count("parse/" + set.name + "/" + side) > 0; };
        // Per message: peak bytes added, and the message size.
        struct Measured {
            double total = 0;
            double worst = 0;
            std::size_t worstSize = 0;
        };
        // Measures every message by itself. The total divides the summed peaks by the summed
        // sizes: a 200 kB message with a 500 kB peak and a 1 MB one with 1.5 MB give 2.0 / 1.2 =
        // 1.67, while the worst is 2.50 at 200 kB.
        auto measure = [&](const std::function<void(std::size_t)>& parseOne) {
            Measured out;
            double added = 0;
            for (std::size_t i = 0; i < set.messages.size(); ++i) {
                auto peak = static_cast<double>(peakAdded([&] { parseOne(i); }));
                auto size = static_cast<double>(set.messages[i].size());
                added += peak;
                // In small messages the fixed costs of a parse outweigh the text, so their ratio
                // says little; they count in the total only. With no message of 100 kB the worst
                // stays 0.
                if (size >= 100'000 && peak / size > out.worst) {
                    out.worst = peak / size;
                    out.worstSize = set.messages[i].size();
                }
            }
            out.total = added / static_cast<double>(set.bytes);
            return out;
        };
        Measured ours, theirs;
        if (ran("Tessary"))
            ours = measure([&](std::size_t i) { parseOneWithTessary(set.asBytes[i]); });
#ifdef TESSARY_HAVE_GMIME
        // The GMime input already exists once that benchmark has run, so looking it up inside the
        // measured call adds no copy of the messages to the peak.
        if (ran("GMime"))
            theirs = measure([&](std::size_t i) { parseOneWithGMime(gmimeInput(set)[i].get()); });
#endif
        if (!ran("Tessary") && !ran("GMime"))
            continue;
        if (set.messages.size() > 1)
            std::printf("  %-26s ours %5.2fx (worst %5.2fx, %zu kB)  GMime %5.2fx (worst %5.2fx, %zu kB)\n", set.name.c_str(),
                        ours.total, ours.worst, ours.worstSize / 1000, theirs.total, theirs.worst, theirs.worstSize / 1000);
        else
            std::printf("  %-26s ours %5.2fx  GMime %5.2fx\n", set.name.c_str(), ours.total, theirs.total);
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::MachineLoad load;
#ifdef TESSARY_HAVE_GMIME
    g_mime_init();
#endif
    // Comes before the command line is read and the run starts, so a filter given there applies to
    // these benchmarks too. It builds all message sets, so that work is done before any timing.
    registerParseBenchmarks();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the options it knows, so whatever is left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Needs the finished run for its times and parses every message again for the memory figures,
    // so it stands before GMime is shut down.
    printSummary(reporter);
#ifdef TESSARY_HAVE_GMIME
    g_mime_shutdown();
#endif
    benchmark::Shutdown();
    return 0;
}
