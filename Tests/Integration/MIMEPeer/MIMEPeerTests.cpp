// Messages built by MIMEBuilder, read by an independent reader (Python's standard email package):
// it must see the same headers, MIME tree, bodies and attachments, and report no defect.
#include "Platform/Crypto.h"
#include "MIME/MIMEBuilder.h"
#include "MailModelBuilders.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace tessary;
using tessary::testing::address;
using tessary::testing::outgoingAttachment;

namespace {

// The path is built on TESSARY_SOURCE_DIR from the build, so the tests run from any working
// directory but need the source tree in place.
const std::string script = std::string(TESSARY_SOURCE_DIR) + "/Tests/Integration/MIMEPeer/read_with_email.py";

// Makes repeatable test bytes without a random source. The step 37 is odd, so it shares no factor
// with 256 and the values run through all 256 bytes before repeating: 11, 48, 85, and at i = 7,
// 270 % 256 = 14. Any size from 256 up therefore holds NUL, CR, LF and bytes that are not valid
// UTF-8.
std::string binary(std::size_t size) {
    std::string data;
    for (std::size_t i = 0; i < size; ++i)
        data += static_cast<char>((i * 37 + 11) % 256);
    return data;
}

// Writes the messages into a folder, runs the peer reader on them and returns its JSON, one
// object per message.
Json readWithPeer(const std::vector<Bytes>& messages) {
    tessary::testing::TemporaryDirectory folder("tessary-mime-peer");
    // A reader that hangs is stopped after 60 seconds; timeout then exits with a non-zero status,
    // which the status check below reports as a failure.
    std::string command = "timeout 60 /usr/bin/python3 '" + script + "'";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        auto path = folder / ("message-" + std::to_string(i) + ".eml");
        // Binary mode keeps the line endings under test as built. The stream is a temporary, so
        // the file is flushed and closed at the end of this statement, before the command runs.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(messages[i].data()),
                                                    static_cast<std::streamsize>(messages[i].size()));
        // Paths are passed in the order of the messages, so element i of the result belongs to
        // messages[i].
        command += " '" + path.string() + "'";
    }
    // Error text goes to its own file, because anything mixed into the pipe would spoil the JSON.
    command += " 2>'" + (folder / "stderr.txt").string() + "'";
    std::string output;
    // If the pipe cannot be opened, output stays empty, which is not valid JSON, so the parse
    // check below still fails the test.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t read = 0;
        // The pipe is drained before pclose: a reader with more output than the pipe holds would
        // otherwise never get to finish writing.
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, read);
        // pclose waits for the command to end, so stderr.txt is complete when it is read next. The
        // value is a wait status; 0 means a normal exit with code 0.
        int status = ::pclose(pipe);
        std::ifstream errors(folder / "stderr.txt");
        std::stringstream errorText;
        errorText << errors.rdbuf();
        EXPECT_EQ(status, 0) << errorText.str();
    }
    // With exceptions turned off, bad JSON gives a discarded value, and the check below can print
    // the raw output that caused it.
    Json parsed = Json::parse(output, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << output;
    return parsed;
}

// The peer's complaints, less the two it raises about encoded words inside quoted name and filename
// parameters: that is the parameter form we write on purpose (most readers expect it), and the
// peer decodes it all the same, as the filename checks below show.
Json unexpectedDefects(const Json& seen) {
    // Starts as an empty array, not a null value, so that "no defects" compares equal to the
    // Json::array() the tests expect.
    Json out = Json::array();
    for (const auto& defect : seen["defects"]) {
        std::string text = defect.get<std::string>();
        bool parameterHeader = text.rfind("Content-Type: ", 0) == 0 || text.rfind("Content-Disposition: ", 0) == 0;
        bool quotedWord = text.ends_with("InvalidHeaderDefect: encoded word inside quoted string") ||
                          text.ends_with("InvalidHeaderDefect: missing trailing whitespace after encoded-word");
        // Both conditions must hold. An encoded-word complaint about Content-Disposition is
        // dropped, while the same complaint about Subject is kept and fails the test.
        if (!(parameterHeader && quotedWord))
            out.push_back(defect);
    }
    return out;
}

// Brings our addresses into the peer's form, a [name, address] pair each, with a missing name as
// an empty string. List order is kept and compared too.
Json addresses(const std::vector<EmailAddress>& list) {
    Json out = Json::array();
    for (const EmailAddress& a : list)
        out.push_back(Json::array({a.name.value_or(""), a.address}));
    return out;
}

// Checks one leaf of the MIME tree. A JSON null becomes nullopt, so a missing parameter is told
// apart from an empty one, and converting null to a string, which would throw, is avoided. The one
// filename argument is expected both as the disposition's filename and as the content type's name.
void expectPart(const Json& part, std::string_view type, std::optional<std::string> disposition,
                std::optional<std::string> filename, const std::string& data,
                std::optional<std::string> contentId = std::nullopt) {
    EXPECT_EQ(part["type"], type);
    EXPECT_EQ(part["disposition"].is_null() ? std::nullopt : std::optional<std::string>(part["disposition"]), disposition);
    EXPECT_EQ(part["filename"].is_null() ? std::nullopt : std::optional<std::string>(part["filename"]), filename);
    EXPECT_EQ(part["name"].is_null() ? std::nullopt : std::optional<std::string>(part["name"]), filename);
    EXPECT_EQ(part["contentId"].is_null() ? std::nullopt : std::optional<std::string>(part["contentId"]),
              contentId ? std::optional<std::string>("<" + *contentId + ">") : std::nullopt);
    EXPECT_EQ(part["transferEncoding"], "base64");
    // Compared as base64 because raw bytes such as 0x89 cannot stand in a JSON string.
    EXPECT_EQ(part["data"], crypto::base64Encode(data));
}

} // namespace

TEST(MIMEPeer, TextOnlyMessageWithEveryHeader) {
    const EmailAddress sender = address("Li Lei", "lilei@example.cn");
    OutgoingMessage message;
    // One recipient for each way a name is written: a comma that must not split the address,
    // non-ASCII text, no name at all, and quotes with a backslash that need escaping.
    message.to = {address("Smith, John", "john@example.com"), address("张三", "zhang@example.cn"),
                  address(std::nullopt, "bare@example.org"), address("Say \"hi\" \\o/", "quote@example.com")};
    message.cc = {address("Jörg Müller", "joerg@example.de")};
    message.bcc = {address(std::nullopt, "hidden@example.com")};
    message.subject = "A long plain ASCII subject line that goes well beyond the seventy-eight character mark";
    // Mixes bare LF and CRLF on purpose; the comparison with the decoded text below requires both
    // to survive unchanged.
    message.textBody = "第一行\n第二行 😀\r\nThird line, plain.\n";
    message.inReplyTo = "<parent@example.com>";
    message.references = "<root@example.com> <parent@example.com>";
    message.replyTo = address("Replies", "replies@example.cn");
    message.priority = MailPriority::high;
    message.requestReadReceipt = true;

    Json seen = readWithPeer({MIMEBuilder::build(sender, message)})[0];
    EXPECT_EQ(unexpectedDefects(seen), Json::array());
    EXPECT_EQ(seen["from"], addresses({sender}));
    EXPECT_EQ(seen["to"], addresses(message.to));
    EXPECT_EQ(seen["cc"], addresses(message.cc));
    EXPECT_EQ(seen["reply-to"], addresses({*message.replyTo}));
    // Receipt requests are expected with the sender's bare address, without the display name.
    EXPECT_EQ(seen["disposition-notification-to"], addresses({address(std::nullopt, "lilei@example.cn")}));
    EXPECT_EQ(seen["return-receipt-to"], addresses({address(std::nullopt, "lilei@example.cn")}));
    EXPECT_EQ(seen["subject"], message.subject);
    EXPECT_EQ(seen["in-reply-to"], "<parent@example.com>");
    EXPECT_EQ(seen["references"], "<root@example.com> <parent@example.com>");
    // The version is written out here, so this line has to change together with the builder's
    // X-Mailer text.
    EXPECT_EQ(seen["x-mailer"], "Tessary Linux 4.2.0");
    EXPECT_EQ(seen["x-priority"], "1 (Highest)");
    EXPECT_EQ(seen["importance"], "High");
    EXPECT_EQ(seen["mime-version"], "1.0");
    // The 300 seconds leave room for a slow reader, which alone may take up to 60.
    EXPECT_NEAR(seen["date"].get<double>(), Date::now().secondsSince1970, 300);
    EXPECT_EQ(seen["tree"], "text/plain");
    EXPECT_EQ(seen["plain"], message.textBody);
    EXPECT_TRUE(seen["html"].is_null());
    // Bcc was set above, so a header of that name would reveal the hidden recipient to everyone
    // else.
    for (const auto& name : seen["headerNames"])
        EXPECT_NE(name, "Bcc");
    ASSERT_EQ(seen["parts"].size(), 1u);
    EXPECT_EQ(seen["parts"][0]["charset"], "utf-8");
}

TEST(MIMEPeer, MixedAlternativeRelatedWithFiles) {
    const EmailAddress sender = address("王小明", "xiaoming@example.cn");
    const std::string png = "\x89PNG\r\n\x1a\n" + binary(3000);
    const std::string pdf = "%PDF-1.7\n" + binary(20000);
    const std::string sheet = "PK\x03\x04" + binary(5000);
    // This name is 65 bytes in UTF-8 and 88 characters in base64, more than the 75 allowed for one
    // encoded word, so the peer has to join several to get it back.
    const std::string longName = "二零二五年第三季度财务报告（最终修订版）.xlsx";

    OutgoingMessage message;
    message.to = {address("李雷", "lilei@example.cn")};
    message.subject = "第三季度财务报告和图表，请在周五之前审阅并回复意见";
    message.textBody = "请看附件里的报告。\n图表在正文中。\n";
    message.htmlBody = "<p>请看附件里的<b>报告</b>。</p><p><img src=\"cid:chart-q3@example.cn\"></p>";
    message.attachments = {outgoingAttachment("report.pdf", "application/pdf", pdf),
                           outgoingAttachment("chart.png", "image/png", png, "chart-q3@example.cn", true),
                           outgoingAttachment(longName, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", sheet)};

    Json seen = readWithPeer({MIMEBuilder::build(sender, message)})[0];
    EXPECT_EQ(unexpectedDefects(seen), Json::array());
    EXPECT_EQ(seen["from"], addresses({sender}));
    EXPECT_EQ(seen["to"], addresses(message.to));
    EXPECT_EQ(seen["subject"], message.subject);
    // Only the inline image with a content id sits beside the HTML in multipart/related; the other
    // two files hang from the outer multipart/mixed.
    EXPECT_EQ(seen["tree"], "multipart/mixed(multipart/alternative(text/plain,multipart/related(text/html,image/png)),"
                            "application/pdf,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet)");
    EXPECT_EQ(seen["plain"], message.textBody);
    EXPECT_EQ(seen["html"], *message.htmlBody);

    const Json& parts = seen["parts"];
    // Leaves only, in tree order: two bodies, the inline image and two attachments. The fatal
    // check keeps the indexing below within range.
    ASSERT_EQ(parts.size(), 5u);
    expectPart(parts[0], "text/plain", std::nullopt, std::nullopt, message.textBody);
    expectPart(parts[1], "text/html", std::nullopt, std::nullopt, *message.htmlBody);
    expectPart(parts[2], "image/png", "inline", "chart.png", png, "chart-q3@example.cn");
    expectPart(parts[3], "application/pdf", "attachment", "report.pdf", pdf);
    expectPart(parts[4], "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "attachment", longName, sheet);
}

TEST(MIMEPeer, AwkwardNamesAndNoVisibleRecipients) {
    const EmailAddress sender = address(std::nullopt, "me@example.com");
    OutgoingMessage message;
    // With nobody in To or Cc, the peer must find an empty address group in To, not a missing
    // header or the Bcc address.
    message.bcc = {address(std::nullopt, "secret@example.com")};
    message.subject = "😀 Emoji first, then Ελληνικά and Кириллица";
    // An empty text beside HTML still has to give a text/plain alternative, as the tree below
    // shows.
    message.textBody = "";
    message.htmlBody = "<p>Only HTML</p>";
    message.attachments = {outgoingAttachment("my \"quoted\" \\ file.txt", "text/plain", "quoted"),
                           outgoingAttachment("résumé – final.doc", "application/msword", "doc"),
                           outgoingAttachment("weird.bin", "application/x-thing; name=\"fake\"", "w")};

    Json seen = readWithPeer({MIMEBuilder::build(sender, message)})[0];
    EXPECT_EQ(unexpectedDefects(seen), Json::array());
    EXPECT_EQ(seen["to"], Json::array());
    EXPECT_EQ(seen["to:groups"], Json::array({"undisclosed-recipients"}));
    EXPECT_EQ(seen["subject"], message.subject);
    EXPECT_EQ(seen["tree"], "multipart/mixed(multipart/alternative(text/plain,text/html),text/plain,application/msword,"
                            "application/octet-stream)");
    EXPECT_EQ(seen["plain"], "");
    EXPECT_EQ(seen["html"], "<p>Only HTML</p>");
    for (const auto& name : seen["headerNames"])
        EXPECT_NE(name, "Bcc");

    const Json& parts = seen["parts"];
    ASSERT_EQ(parts.size(), 5u);
    // Parts 0 and 1 are the text and HTML bodies, already compared through plain and html, so the
    // file checks start at 2.
    expectPart(parts[2], "text/plain", "attachment", "my \"quoted\" \\ file.txt", "quoted");
    expectPart(parts[3], "application/msword", "attachment", "résumé – final.doc", "doc");
    // A type that is not a plain type/subtype token is written as a generic one.
    expectPart(parts[4], "application/octet-stream", "attachment", "weird.bin", "w");
}

// Covers exportEML, which takes the sender from the stored message itself, where build is given it
// separately.
TEST(MIMEPeer, ExportedStoredMessage) {
    MailMessage stored;
    stored.subject = "Exported 导出";
    stored.from = address("Sender", "sender@example.com");
    stored.to = {address(std::nullopt, "lin@example.org")};
    stored.cc = {address("Copy", "copy@example.org")};
    stored.textBody = "Plain text\n";
    stored.htmlBody = "<p>Plain <i>text</i></p>";
    stored.references = "<r@example.com>";
    // The stated size, 5, matches the five bytes of content, whose bare LF must come back
    // unconverted.
    stored.attachments = {MailAttachment{"1", "m", "数据.csv", "text/csv", 5, std::nullopt, false, bytesFromString("a,b\n1")}};

    Json seen = readWithPeer({MIMEBuilder::exportEML(stored)})[0];
    EXPECT_EQ(unexpectedDefects(seen), Json::array());
    EXPECT_EQ(seen["from"], addresses({stored.from}));
    EXPECT_EQ(seen["to"], addresses(stored.to));
    EXPECT_EQ(seen["cc"], addresses(stored.cc));
    EXPECT_EQ(seen["subject"], stored.subject);
    EXPECT_EQ(seen["references"], "<r@example.com>");
    EXPECT_EQ(seen["tree"], "multipart/mixed(multipart/alternative(text/plain,text/html),text/csv)");
    EXPECT_EQ(seen["plain"], "Plain text\n");
    EXPECT_EQ(seen["html"], "<p>Plain <i>text</i></p>");
    ASSERT_EQ(seen["parts"].size(), 3u);
    expectPart(seen["parts"][2], "text/csv", "attachment", "数据.csv", "a,b\n1");
}
