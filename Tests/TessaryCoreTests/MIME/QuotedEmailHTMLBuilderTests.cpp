// Reply and forward quoting: the templates byte for byte, escaping, body fallbacks, the full
// document, embeddable HTML and copied attachments.
#include "MIME/QuotedEmailHTMLBuilder.h"

#include <gtest/gtest.h>

#include <set>

namespace tessary {
namespace {

namespace qb = QuotedEmailHTMLBuilder;
using qb::QuoteStyle;

// Expected wrapper for plain text, shared by the quoted-block and full-document tests. Its
// white-space:pre-wrap keeps the line breaks of the text visible, so the expected output holds raw
// \r\n and \n and no <br> tags.
const std::string preWrapDiv =
    "<div style=\"white-space:pre-wrap; font-family:-apple-system, BlinkMacSystemFont, 'PingFang SC', sans-serif; font-size:14px; line-height:1.65;\">";
// Both the reply and the forward template must open their header with exactly this box, so a style
// change in the builder has to be made here too.
const std::string headerBoxDiv =
    "<div style=\"margin:18px 0 12px 0; padding:10px 14px; background:#f5f6f8; border:1px solid #e5e7eb; border-radius:6px; font-family:-apple-system, BlinkMacSystemFont, 'PingFang SC', sans-serif; font-size:12px; line-height:1.65; color:#4b5563;\">";

// Each address takes a different path: a padded name, no name, a plain name and a blank name. The
// subject already holds "&amp;", which exposes any attempt to skip existing entities when
// escaping. The text mixes \r\n with \n and ends in a newline. htmlBody stays unset, so tests
// start on the text path unless they set it.
MailMessage sampleMessage() {
    MailMessage message;
    message.from = EmailAddress{"  Ann Lee ", "ann@x.example"};
    message.to = {EmailAddress{std::nullopt, "bob@x.example"}, EmailAddress{"Carol", "carol@x.example"}};
    message.cc = {EmailAddress{"   ", "dan@x.example"}};
    message.subject = "Q4 <plan> & \"budget\" &amp; more";
    message.textBody = "line one\r\nline two\n";
    message.snippet = "snippet";
    return message;
}

TEST(QuotedEmailHTMLBuilder, ReplyBlockByteForByte) {
    // The padded name comes out as "Ann Lee", and the blank cc name gives the bare address without
    // angle brackets. Escaping is applied once to the raw subject, so its "&amp;" turns into
    // "&amp;amp;". Address rows join their recipients with "; ".
    const std::string expected =
        "<div class=\"tessary-quote-container\">\n"
        "    " + headerBoxDiv + "\n"
        "    <div style=\"font-weight:600; color:#374151; margin-bottom:4px;\">---------- 原始邮件 ----------</div>\n"
        "    <div><strong style=\"color:#666;\">发件人：</strong>Ann Lee &lt;ann@x.example&gt;</div>\n"
        "<div><strong style=\"color:#666;\">发送时间：</strong>2026年12月18日 &lt;周五&gt; 09:30</div>\n"
        "<div><strong style=\"color:#666;\">收件人：</strong>bob@x.example; Carol &lt;carol@x.example&gt;</div>\n"
        "<div><strong style=\"color:#666;\">抄送：</strong>dan@x.example</div>\n"
        "<div><strong style=\"color:#666;\">主题：</strong>Q4 &lt;plan&gt; &amp; &quot;budget&quot; &amp;amp; more</div>\n"
        "</div>\n"
        "    <blockquote type=\"cite\" class=\"tessary-quoted-body\" style=\"margin:0; padding:0 0 0 12px; border-left:3px solid #d0d7de; background:transparent; color:inherit;\">\n"
        "        " + preWrapDiv + "line one\r\nline two\n</div>\n"
        "    </blockquote>\n"
        "</div>";
    // The date arrives as ready-made text and is escaped like any other value, which is why it
    // carries angle brackets here.
    EXPECT_EQ(qb::buildQuotedBlockHTML(sampleMessage(), QuoteStyle::reply, "2026年12月18日 <周五> 09:30"), expected);
}

TEST(QuotedEmailHTMLBuilder, ForwardBlockWithoutRecipientsHasThreeRows) {
    MailMessage message = sampleMessage();
    // Empty recipient lists drop their rows entirely, whereas the empty subject set below keeps
    // its row with nothing after the label.
    message.to.clear();
    message.cc.clear();
    // With no name, the address is shown exactly as stored. The spaces around it survive, unlike
    // those around a display name.
    message.from = EmailAddress{std::nullopt, " raw@x.example "};
    message.subject = "";
    // The sample's textBody is still set, so this also shows that a non-blank HTML body wins over
    // text. It is inserted as markup, without escaping and without the pre-wrap div.
    message.htmlBody = "<p>Hi</p>";
    const std::string expected =
        "<div class=\"tessary-forward-container\">\n"
        "    " + headerBoxDiv + "\n"
        "    <div style=\"font-weight:600; color:#374151; margin-bottom:4px;\">---------- 转发邮件 ----------</div>\n"
        "    <div><strong style=\"color:#666;\">发件人：</strong> raw@x.example </div>\n"
        "<div><strong style=\"color:#666;\">发送时间：</strong>today</div>\n"
        "<div><strong style=\"color:#666;\">主题：</strong></div>\n"
        "</div>\n"
        "    <div class=\"tessary-quoted-body\" style=\"margin-top:8px;\">\n"
        "        <p>Hi</p>\n"
        "    </div>\n"
        "</div>";
    EXPECT_EQ(qb::buildQuotedBlockHTML(message, QuoteStyle::forward, "today"), expected);
}

TEST(QuotedEmailHTMLBuilder, QuotedBodyFallbacks) {
    MailMessage message = sampleMessage();
    // HTML made only of whitespace counts as missing, so the builder moves on to textBody. That
    // one is present but empty, and presence alone is enough to stop the fallback there.
    message.htmlBody = " \n ";
    message.textBody = "";
    const std::string block = qb::buildQuotedBlockHTML(message, QuoteStyle::reply, "d");
    EXPECT_NE(block.find(preWrapDiv + "</div>"), std::string::npos); // empty text, not the snippet
    EXPECT_EQ(block.find("snippet"), std::string::npos);

    // Only an absent textBody lets the snippet through; compare the empty string above.
    message.textBody.reset();
    EXPECT_NE(qb::buildQuotedBlockHTML(message, QuoteStyle::reply, "d").find(preWrapDiv + "snippet</div>"), std::string::npos);
}

TEST(QuotedEmailHTMLBuilder, PlainTextReplyPrefixesEveryLine) {
    // Splitting "line one\r\nline two\n" at \n gives three pieces, the last one empty, so the
    // result ends with a bare "> ". The \r stays at the end of the first piece. Nothing is escaped
    // in this plain-text form.
    EXPECT_EQ(qb::buildQuotedPlainText(sampleMessage(), QuoteStyle::reply, "12月18日"),
              "在 12月18日，Ann Lee <ann@x.example> 写道：\n> line one\r\n> line two\n> ");
    MailMessage empty = sampleMessage();
    // An empty body still counts as one empty line and yields a single "> ".
    empty.textBody = "";
    EXPECT_EQ(qb::buildQuotedPlainText(empty, QuoteStyle::reply, "d"), "在 d，Ann Lee <ann@x.example> 写道：\n> ");
}

TEST(QuotedEmailHTMLBuilder, PlainTextForwardKeepsBodyAndHasNoRecipients) {
    MailMessage message = sampleMessage();
    // Without textBody the plain text has to be derived from the HTML, which includes decoding
    // "&amp;" to "&".
    message.textBody.reset();
    message.htmlBody = "<p>Hello &amp; welcome</p>";
    const std::string text = qb::buildQuotedPlainText(message, QuoteStyle::forward, "d");
    // rfind with position 0 can only match at the start, so this is a prefix check. The converted
    // body is then looked for by substring, which leaves the whitespace around it open.
    EXPECT_EQ(text.rfind("---------- 转发邮件 ----------\n发件人：Ann Lee <ann@x.example>\n发送时间：d\n主题：Q4 <plan> & \"budget\" &amp; more\n\n", 0), 0u);
    EXPECT_NE(text.find("Hello & welcome"), std::string::npos);
    EXPECT_EQ(text.find("bob@"), std::string::npos);
}

// Ends inside the open reply div, so every expectation below continues with the user's part and
// then closes that div.
const std::string documentHead =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n</head>\n"
    "<body style=\"margin:0; padding:0; font-family:-apple-system, BlinkMacSystemFont, 'PingFang SC', sans-serif; font-size:14px; line-height:1.65;\">\n"
    "<div class=\"tessary-reply-body\">";

TEST(QuotedEmailHTMLBuilder, FullDocumentUserParts) {
    // When neither HTML nor text has content, a <br> placeholder stands in for the user's part.
    // The empty quote still leaves its own line, hence the two newlines before </body>.
    EXPECT_EQ(qb::composeFullHTML(std::nullopt, " \n", ""), documentHead + "<div><br></div></div>\n\n</body>\n</html>");
    // Blank user HTML falls back to the text, which is escaped but keeps its outer spaces and
    // newline. The quoted part is taken as finished HTML and goes in unchanged.
    EXPECT_EQ(qb::composeFullHTML(std::string("  "), " a<b \n", "<q>"),
              documentHead + preWrapDiv + " a&lt;b \n</div></div>\n<q>\n</body>\n</html>");
    // A complete user document is cut down to the content of its body, so no second <html> or
    // <body> is nested in the result. The text argument is not used then.
    EXPECT_EQ(qb::composeFullHTML(std::string("<html><body><p>mine</p></body></html>"), "ignored", "Q"),
              documentHead + "<p>mine</p></div>\nQ\n</body>\n</html>");
}

// The name becomes the suffix of the generated test name, so it must be unique and may hold only
// letters, digits and underscores.
struct EmbedCase {
    const char* name;
    const char* html;
    const char* expected;
};

class EmbeddableHTML : public ::testing::TestWithParam<EmbedCase> {};

TEST_P(EmbeddableHTML, Extracts) { EXPECT_EQ(qb::extractEmbeddableHTML(GetParam().html), GetParam().expected); }

// In the first case the head's style block moves to the front, and the body tag becomes a div:
// bgcolor turns into "background-color:#ffffff;", followed by the trimmed style value with a
// closing semicolon. A body with neither usable attribute gets no div, as with class=y. Tag names
// match in any case but only as whole names, so <bodyguard> is skipped. Without a closing body
// tag, the document tags and the title are removed instead, and the style block still leads.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddableHTML,
    ::testing::Values(
        EmbedCase{"head_style_and_body_attributes",
                  "<!DOCTYPE html><html><head><style>p{color:red}</style></head>"
                  "<body bgcolor=\"#ffffff\" style=\" margin:0; padding:4px \"><p>Hi</p>\n</body></html>",
                  "<style>p{color:red}</style>\n<div style=\"background-color:#ffffff; margin:0; padding:4px;\"><p>Hi</p>\n</div>"},
        EmbedCase{"style_inside_body_is_not_doubled",
                  "<html><BODY><style>.a{}</style><p class=a>x</p></BODY></html>", "<style>.a{}</style><p class=a>x</p>"},
        EmbedCase{"single_quoted_style_attribute_is_ignored", "<body bgcolor=white style='color:red'>x</body>",
                  "<div style=\"background-color:white;\">x</div>"},
        EmbedCase{"fragment_without_tags_is_trimmed", "  just text \n", "just text"},
        EmbedCase{"first_body_up_to_the_first_closing_tag", "<body>one</BoDy> between <body>two</body>", "one"},
        EmbedCase{"a_longer_tag_name_is_no_body", "<bodyguard>x</bodyguard><body class=y>y</BODY>", "y"},
        EmbedCase{"unclosed_body_falls_back_to_removal",
                  "<html><head><title>t</title><style>b{}</style></head><body class=x><b>bold</b>",
                  "<style>b{}</style>\n<b>bold</b>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The filename is derived from the id so that a copy can be traced to its source after it has
// received a new id.
MailAttachment stored(std::string id, bool isInline, std::optional<std::string> data, std::optional<std::string> contentId) {
    MailAttachment a;
    a.id = std::move(id);
    a.filename = a.id + ".bin";
    a.mimeType = "image/png";
    a.isInline = isInline;
    a.contentId = std::move(contentId);
    // Keeps two states apart: nullopt leaves data unset, while "" stores an empty byte sequence.
    if (data)
        a.data = bytesFromString(*data);
    return a;
}

TEST(QuotedEmailHTMLBuilder, CopiesAttachmentsWithBytesOnly) {
    MailMessage message;
    message.attachments = {
        stored("inline-ok", true, "PNG", "<logo@x>"),
        stored("inline-missing", true, std::nullopt, "<gone@x>"),
        stored("inline-empty", true, "", "<empty@x>"),
        stored("file-ok", false, "PDF", "<cid-on-file@x>"),
        stored("file-missing", false, std::nullopt, std::nullopt),
    };
    // Of the three inline entries only "inline-ok" survives: empty data is dropped just like
    // absent data.
    const auto inlines = qb::extractInlineAttachments(message);
    ASSERT_EQ(inlines.size(), 1u);
    EXPECT_EQ(inlines[0].filename, "inline-ok.bin");
    EXPECT_EQ(inlines[0].contentId, "<logo@x>");
    EXPECT_TRUE(inlines[0].isInline);
    EXPECT_EQ(inlines[0].data, bytesFromString("PNG"));

    const auto files = qb::extractRegularAttachments(message);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename, "file-ok.bin");
    EXPECT_EQ(files[0].mimeType, "image/png");
    // The source file had a content id, but the regular copy loses it, while the inline copy keeps
    // its own so that references in the HTML still resolve.
    EXPECT_EQ(files[0].contentId, std::nullopt);
    EXPECT_FALSE(files[0].isInline);

    // Two copies plus five originals make seven distinct ids, so a copy shares its id neither with
    // a source nor with the other copy.
    std::set<std::string> ids{inlines[0].id.string(), files[0].id.string()};
    for (const auto& a : message.attachments)
        ids.insert(a.id);
    EXPECT_EQ(ids.size(), 7u);
    // Ids are made anew on each call; extracting twice from the same message gives different ones.
    EXPECT_NE(qb::extractInlineAttachments(message)[0].id, inlines[0].id);
}

} // namespace
} // namespace tessary

namespace tessary {
namespace {

// The 12000 rows add up to roughly 817,000 bytes. Size must not change the result: the background
// colour still becomes a div and the rows come back untouched, where a fallback to plain tag
// removal would lose the colour.
TEST(QuotedEmailHTMLBuilder, LargeDocumentKeepsItsBodyAttributes) {
    std::string rows;
    for (int i = 0; i < 12000; ++i)
        rows += "<tr><td><a href=\"https://shop.example/p/" + std::to_string(i) + "\">Product</a></td></tr>\n";
    const std::string html = "<html><head><style>td{}</style></head><body bgcolor=\"#fafafa\">" + rows + "</body></html>";
    EXPECT_EQ(QuotedEmailHTMLBuilder::extractEmbeddableHTML(html),
              "<style>td{}</style>\n<div style=\"background-color:#fafafa;\">" + rows + "</div>");
}

} // namespace
} // namespace tessary
