// The recipient grammar: where raw text splits into finished tokens and the entry being typed,
// which tokens are marked invalid, and which addresses a send takes from the same text.
#include "Views/Compose/RecipientTokenHelper.h"

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

namespace Tokens = RecipientTokenHelper;

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

struct SplitCase {
    const char* name;
    QString raw;
    // Compared as a list, so order and duplicates count.
    QStringList committed;
    QString draft;
};

TEST(RecipientTokenGrammar, RawTextSplitsIntoFinishedTokensAndTheEntryBeingTyped) {
    const std::vector<SplitCase> cases{
        {"empty text is an empty entry", u(""), {}, u("")},
        {"no separator keeps the entry whole, blanks included", u("  ann@a.io "), {}, u("  ann@a.io ")},
        {"comma commits", u("ann@a.io,"), {u("ann@a.io")}, u("")},
        {"full-width comma commits", u("ann@a.io，"), {u("ann@a.io")}, u("")},
        {"semicolon commits", u("ann@a.io;"), {u("ann@a.io")}, u("")},
        {"full-width semicolon commits", u("ann@a.io；"), {u("ann@a.io")}, u("")},
        {"a pasted list keeps its last piece as the entry",
         u("a@x.io；b@x.io；c@x.io；d"), {u("a@x.io"), u("b@x.io"), u("c@x.io")}, u("d")},
        {"blank pieces between separators give no token", u("a@x.io, ,  ,,b"), {u("a@x.io")}, u("b")},
        {"tokens are trimmed of blanks and line separators, the entry of spaces only",
         u(" a@x.io\u2028,\u3000b \u3000"), {u("a@x.io")}, u("b")},
        {"a line feed commits", u("a@x.io\nb@x.io"), {u("a@x.io")}, u("b@x.io")},
        {"CR LF commits once", u("a@x.io\r\nb@x.io\r\n"), {u("a@x.io"), u("b@x.io")}, u("")},
        {"a carriage return commits", u("a@x.io\rb@x.io\r"), {u("a@x.io"), u("b@x.io")}, u("")},
        {"line breaks mix with the other separators", u("a@x.io,\nb@x.io;\r\n\nc"), {u("a@x.io"), u("b@x.io")}, u("c")},
        {"a quoted name keeps its line break", u("\"Doe\nJohn\" <jd@x.io>\n"), {u("\"Doe\nJohn\" <jd@x.io>")}, u("")},
        {"duplicates stay as typed", u("a@x.io, a@x.io, "), {u("a@x.io"), u("a@x.io")}, u("")},
        {"a quoted name keeps its comma", u("\"Doe, John\" <jd@x.io>, "), {u("\"Doe, John\" <jd@x.io>")}, u("")},
        {"a quoted name keeps every separator",
         u("\"A；B;C，D\" <ab@x.io>; e@x.io"), {u("\"A；B;C，D\" <ab@x.io>")}, u("e@x.io")},
        {"an escaped quote does not end the name",
         u("\"Say \\\"hi, you\\\"\" <s@x.io>, "), {u("\"Say \\\"hi, you\\\"\" <s@x.io>")}, u("")},
        {"an unclosed quote holds the entry open", u("a@x.io, \"Doe, Jo"), {u("a@x.io")}, u("\"Doe, Jo")},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Tokens::Split parts = Tokens::split(c.raw);
        EXPECT_EQ(parts.committed, c.committed);
        EXPECT_EQ(parts.draft, c.draft);
    }
}

TEST(RecipientTokenGrammar, JoinWritesTheCanonicalForm) {
    EXPECT_EQ(Tokens::join({}, u("c")), u("c"));
    EXPECT_EQ(Tokens::join({u("a@x.io")}, u("")), u("a@x.io, "));
    EXPECT_EQ(Tokens::join({u("a@x.io"), u("b@x.io")}, u("c")), u("a@x.io, b@x.io, c"));
    // Written back and read again, a text keeps its tokens.
    const Tokens::Split parts = Tokens::split(u("\"Doe, John\" <jd@x.io>；b@x.io;c"));
    // The full-width and plain semicolons become ", " in the joined text, and the comma inside the
    // quotes is still protected, so the second split gives the same two tokens and the draft "c".
    EXPECT_EQ(Tokens::split(Tokens::join(parts.committed, parts.draft)), parts);
}

struct ValidityCase {
    const char* name;
    QString token;
    bool valid;
};

TEST(RecipientTokenGrammar, IsValidEmailChecksTheAddressOfOneToken) {
    // The address is what stands between "<" and a later ">", otherwise the whole token;
    // "ann>@example.com<" passes because, taken whole, it has one at sign and a dot inside its
    // domain. Controls and the separators U+2028 and U+2029 fail a token wherever they stand, the
    // name included, while ordinary spaces fail it only inside the address.
    const std::vector<ValidityCase> cases{
        {"bare address", u("ann@example.com"), true},
        {"named form with spaces in the name", u("Ann Lee Smith <ann@example.com>"), true},
        {"quoted name with a comma", u("\"Doe, John\" <jd@example.com>"), true},
        {"blanks around the address in brackets", u("Ann < ann@example.com >"), true},
        {"no at sign", u("ann.example.com"), false},
        {"two at signs", u("ann@b@example.com"), false},
        {"nothing before the at sign", u("@example.com"), false},
        {"no dot after the at sign", u("ann@example"), false},
        {"domain begins with a dot", u("ann@.example.com"), false},
        {"domain ends with a dot", u("ann@example.com."), false},
        {"space inside the address", u("ann lee@example.com"), false},
        {"empty brackets", u("<>"), false},
        {"bracket order reversed is tested whole", u("ann>@example.com<"), true},
        {"bracket order reversed, whole token holds a space", u("Ann> ann@example.com <"), false},
        {"empty token", u(""), false},
        {"tab in the address", u("ann\t@example.com"), false},
        {"line feed in the address", u("ann@exa\nmple.com"), false},
        {"NUL in the name", u("Ann").append(QChar(0)).append(u(" <ann@example.com>")), false},
        {"DEL in the address", u("ann\x7F@example.com"), false},
        {"C1 control in the name", u("Ann\u0085 <ann@example.com>"), false},
        {"C1 control in the address", u("ann\u009B@example.com"), false},
        {"line separator in the name", u("Ann\u2028Lee <ann@example.com>"), false},
        {"paragraph separator in the address", u("ann@example.com\u2029"), false},
        {"non-breaking space is no control", u("Ann\u00A0Lee <ann@example.com>"), true},
    };
    for (const ValidityCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tokens::isValidEmail(c.token), c.valid);
    }
}

TEST(RecipientTokenGrammar, InvalidTokensAreListedRowByRowWithTheDraftLast) {
    // The line feed finishes "nope" and the blanks around it are trimmed. "bad" is listed twice
    // because it was typed twice, and an empty row adds nothing.
    EXPECT_EQ(Tokens::findInvalidTokens({u("a@x.io, bad, ok@x.io, bad, "), u(""), u("worse@, c@x.io,  nope \n")}),
              (QStringList{u("bad"), u("bad"), u("worse@"), u("nope")}));
    // A draft of blanks only is no token, so it is not listed, although isValidEmail rejects empty
    // text.
    EXPECT_TRUE(Tokens::findInvalidTokens({u("\"Doe, John\" <jd@x.io>, "), u("a@x.io"), u("   ")}).isEmpty());
    // These characters stand inside their tokens, where trimming does not reach, and the tokens
    // are returned with them still in place. The second row has no separator, so its draft is
    // judged like a finished token.
    EXPECT_EQ(Tokens::findInvalidTokens({u("Ann\u2028 <ann@x.io>, "), u("Bo\u0007 <bo@x.io>")}),
              (QStringList{u("Ann\u2028 <ann@x.io>"), u("Bo\u0007 <bo@x.io>")}));
}

TEST(RecipientTokenGrammar, SendingTakesTheSameTokensTheRowShows) {
    const QString raw = u("\"Doe, John\" <jd@x.io>；b@x.io; c@x.io ");
    const std::vector<EmailAddress> addresses = Tokens::parseRecipients(raw);
    ASSERT_EQ(addresses.size(), 3u);
    EXPECT_EQ(addresses[0].name, std::optional<std::string>("Doe, John"));
    EXPECT_EQ(addresses[0].address, "jd@x.io");
    EXPECT_EQ(addresses[1].address, "b@x.io");
    EXPECT_EQ(addresses[2].address, "c@x.io");
    // A send takes the finished tokens and then the trimmed draft, so an address typed without a
    // closing separator is not lost.
    EXPECT_EQ(Tokens::sendingTokens(raw), Tokens::split(raw).committed + QStringList{u("c@x.io")});
    EXPECT_TRUE(Tokens::parseRecipients(u("  ")).empty());

    // A pasted column of addresses, in any line-break form, is as many recipients.
    const std::vector<EmailAddress> lines = Tokens::parseRecipients(u("a@x.io\nBo <b@x.io>\r\nc@x.io\rd@x.io\r\n"));
    std::vector<std::string> got;
    for (const EmailAddress& address : lines) got.push_back(address.address);
    // The line feed, CR LF and lone carriage return each part two addresses, and the closing CR LF
    // adds no fifth, empty recipient.
    EXPECT_EQ(got, (std::vector<std::string>{"a@x.io", "b@x.io", "c@x.io", "d@x.io"}));
    EXPECT_EQ(lines[1].name, std::optional<std::string>("Bo"));
    // Read as a single token, this text would hold two at signs and line breaks and would be
    // listed as invalid.
    EXPECT_TRUE(Tokens::findInvalidTokens({u("a@x.io\r\nb@x.io\n")}).isEmpty());
}

} // namespace
} // namespace tessary::testing
