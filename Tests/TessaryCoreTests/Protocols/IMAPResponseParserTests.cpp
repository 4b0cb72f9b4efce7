// Tables of recorded server lines for the pure IMAP response grammar.
#include "Protocols/IMAPCommand.h"
#include "Protocols/IMAPResponseParser.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Builds a response in the shape the parser takes: the line keeps its "{n}" marker and the bytes
// it announces travel apart in literals, in the order of the markers. The tables put "\n" after a
// marker whose bytes were read. The number must match the data by hand, as {7} does for the seven
// bytes of Spam 1".
IMAPResponseItem item(std::string line, std::vector<std::string> literals = {}) {
    IMAPResponseItem result{std::move(line), {}};
    // Literals become raw bytes, so a row can carry data that is not valid UTF-8, such as the
    // single byte E9.
    for (auto& literal : literals)
        result.literals.push_back(bytesFromString(literal));
    return result;
}

} // namespace

// A reader that wrongly saw an announcement would wait for bytes that never come, or swallow the
// next responses as data. So free text of status and continuation lines never counts, even when it
// ends in "{5}", and neither does a brace inside a quoted string that is still open.
TEST(IMAPResponseParser, LiteralAnnouncementRules) {
    struct Case {
        const char* situation;
        std::string line;
        // nullopt means the line is complete as it stands, while 0 is a real literal without
        // bytes, so the two must not be merged. The limit is inclusive: 100 * 1024 * 1024 =
        // 104857600 passes and one more is refused. Eleven digits are refused even when their
        // value is just 1.
        std::optional<std::int64_t> length;
    } cases[] = {
        {"LIST ending in a literal", "* LIST (\\HasNoChildren) \"/\" {5}", 5},
        {"FETCH header literal", "* 1 FETCH (UID 7 BODY[HEADER.FIELDS (FROM)] {120}", 120},
        {"non-synchronizing form", "* 1 FETCH (BODY[] {42+}", 42},
        {"empty literal", "* 1 FETCH (BODY[] {0}", 0},
        {"after an open parenthesis", "* 2 FETCH ({3}", 3},
        {"largest followed", "* 1 FETCH (BODY[] {104857600}", 104857600},
        {"above 100 MiB", "* 1 FETCH (BODY[] {104857601}", std::nullopt},
        {"eleven digits", "* 1 FETCH (BODY[] {00000000001}", std::nullopt},
        {"empty braces", "* 1 FETCH (BODY[] {}", std::nullopt},
        {"only a plus", "* 1 FETCH (BODY[] {+}", std::nullopt},
        {"not a number", "* 1 FETCH (BODY[] {12a}", std::nullopt},
        {"untagged OK text ending in braces", "* OK [ALERT] see {5}", std::nullopt},
        {"tagged NO text ending in braces", "A0003 NO failed {5}", std::nullopt},
        {"lower-case status word", "a1 no nope {5}", std::nullopt},
        {"untagged BYE", "* BYE going away {9}", std::nullopt},
        {"continuation request", "+ ready {5}", std::nullopt},
        {"brace after a letter", "* LIST () \"/\" x{5}", std::nullopt},
        {"brace inside a quoted string", "* LIST () \"/\" \"name {5}", std::nullopt},
        {"escaped quote keeps the string open", "* LIST () \"/\" \"a\\\" {5}", std::nullopt},
        {"closed quoted string before it", "* LIST () \"/\" \"a\\\"b\" {5}", 5},
        {"backslash outside quotes is ordinary", "* LIST () \\ {5}", 5},
        {"no closing brace at the end", "* 1 FETCH (BODY[] {5} )", std::nullopt},
        {"empty line", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IMAPResponseParser::trailingLiteralLength(c.line), c.length) << c.situation;
}

// The tag is compared exactly, including case, and a space must follow it. Without that space
// rule, A00011 would pass as the completion of A0001 and end the wrong command.
TEST(IMAPResponseParser, CompletionRules) {
    struct Case {
        const char* situation;
        std::string line;
        std::optional<std::string> rest;
        // Read only in rows where rest has a value; in the others it is a filler.
        bool ok;
    } cases[] = {
        {"tagged OK", "A0001 OK done", "OK done", true},
        {"lower-case ok", "A0001 ok done", "ok done", true},
        {"tagged NO", "A0001 NO [AUTHENTICATIONFAILED] bad", "NO [AUTHENTICATIONFAILED] bad", false},
        {"tagged BAD", "A0001 BAD syntax", "BAD syntax", false},
        {"lower-case tag is not ours", "a0001 OK done", std::nullopt, false},
        {"other tag", "A0002 OK done", std::nullopt, false},
        {"tag prefix of a longer tag", "A00011 OK done", std::nullopt, false},
        {"untagged", "* OK still here", std::nullopt, false},
        {"tag without a space", "A0001", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto rest = IMAPResponseParser::taggedRest(c.line, "A0001");
        // Both sides are brought to an optional std::string, so a missing rest compares equal to
        // nullopt and a present one is compared by its text.
        EXPECT_EQ(rest ? std::optional<std::string>(std::string(*rest)) : std::nullopt, c.rest) << c.situation;
        // isOK judges the text after the tag, so it can be asked only once taggedRest has matched.
        // The status word ignores case, unlike the tag.
        if (rest) {
            EXPECT_EQ(IMAPResponseParser::isOK(*rest), c.ok) << c.situation;
        }
    }
}

TEST(IMAPResponseParser, CapabilityNames) {
    using Names = std::vector<std::string>;
    // Names come back in upper case and in server order, so callers can compare them directly.
    // Runs of spaces and tabs count as one separator.
    EXPECT_EQ(IMAPResponseParser::capabilityNames("* capability imap4rev1  idle\tmove"), (Names{"IMAP4REV1", "IDLE", "MOVE"}));
    // The list may also sit in a bracketed response code of a tagged or untagged OK. The closing
    // bracket ends it, which keeps "Logged in" out of the names.
    EXPECT_EQ(IMAPResponseParser::capabilityNames("A0002 OK [CAPABILITY IMAP4rev1 UIDPLUS] Logged in"),
              (Names{"IMAP4REV1", "UIDPLUS"}));
    EXPECT_EQ(IMAPResponseParser::capabilityNames("* OK [capability IDLE] ready"), (Names{"IDLE"}));
    EXPECT_EQ(IMAPResponseParser::capabilityNames("* OK ready"), Names{});
    // The keyword must match as a whole word; a longer word starting with it yields an empty list.
    EXPECT_EQ(IMAPResponseParser::capabilityNames("* CAPABILITYX"), Names{});
}

TEST(IMAPResponseParser, QuotedStrings) {
    // Quote and backslash each gain a backslash, otherwise a password containing a quote would end
    // the string early and the rest would be read as further arguments.
    EXPECT_EQ(IMAPResponseParser::quote("pa\"ss\\word"), "\"pa\\\"ss\\\\word\"");
    // CR and LF are dropped rather than escaped, because an IMAP quoted string cannot hold them
    // and a line break would end the command and start another.
    EXPECT_EQ(IMAPResponseParser::quote("a\r\nb"), "\"ab\"");
    // The explicit length of 3 is needed: built from the bare literal, the string would stop at
    // the NUL and the test would see only "a".
    EXPECT_EQ(IMAPResponseParser::quote(std::string("a\0b", 3)), "\"ab\"");
    EXPECT_EQ(IMAPResponseParser::quote(""), "\"\"");
    // Bytes outside ASCII pass through unchanged; encoding a mailbox name is not done by quote.
    EXPECT_EQ(IMAPResponseParser::quote("已发送"), "\"已发送\"");
}

// wire() is the text with every argument in it, redacted() the form without secrets. Arguments
// added with secret or secretAtom vanish from the redacted form entirely, with no placeholder, so
// not even their number shows.
TEST(IMAPCommand, RedactedFormLeavesSecretsOut) {
    IMAPCommand login("LOGIN");
    login.secret("user@example.com").secret("pa\"ss");
    EXPECT_EQ(login.wire(), "LOGIN \"user@example.com\" \"pa\\\"ss\"");
    EXPECT_EQ(login.redacted(), "LOGIN");
    IMAPCommand create("CREATE");
    create.quoted("&XfJT0ZAB-");
    EXPECT_EQ(create.wire(), "CREATE \"&XfJT0ZAB-\"");
    // Without secret arguments both forms are the same, so an ordinary mailbox name remains
    // visible.
    EXPECT_EQ(create.redacted(), create.wire());
    IMAPCommand authenticate("AUTHENTICATE XOAUTH2");
    // secretAtom writes its argument without quotes, where secret quotes and escapes it; both are
    // left out of the redacted form.
    authenticate.secretAtom("dXNlcj1h");
    EXPECT_EQ(authenticate.wire(), "AUTHENTICATE XOAUTH2 dXNlcj1h");
    EXPECT_EQ(authenticate.redacted(), "AUTHENTICATE XOAUTH2");
}

// Each literal ends a stretch of the line: its bytes follow the go-ahead, then the line goes on.
TEST(IMAPCommand, LiteralsCutTheLineIntoSegments) {
    const Bytes first = bytesFromString("abc");
    // An empty literal is still announced as {0} and still cuts the line, so it must not be
    // skipped as if it were absent.
    const Bytes second;
    IMAPCommand command("X-TWO");
    command.literal(first).quotedList({"a", "b\"c"}).literal(second).atom("END");
    auto segments = command.segments();
    // ASSERT stops the test here on a wrong count, so the indexing below cannot run past the end.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].text, "X-TWO {3}");
    // Segments point at the caller's own bytes instead of holding a copy, so those bytes must
    // outlive the command and its segments.
    EXPECT_EQ(segments[0].literal, &first);
    EXPECT_EQ(segments[1].text, "(\"a\" \"b\\\"c\") {0}");
    EXPECT_EQ(segments[1].literal, &second);
    EXPECT_EQ(segments[2].text, "END");
    // A null pointer marks a segment with no literal after it. The empty literal above has a valid
    // pointer, so the test for the end is the pointer and not the size.
    EXPECT_EQ(segments[2].literal, nullptr);
    // The redacted form drops both the literal bytes and their {n} markers, but keeps the quoted
    // list.
    EXPECT_EQ(command.redacted(), "X-TWO (\"a\" \"b\\\"c\") END");

    IMAPCommand append("APPEND");
    // redactedAs replaces the whole redacted text, so the later quoted and flagList calls do not
    // add to it, although "Sent" would otherwise show.
    append.redactedAs("APPEND").quoted("Sent").flagList({"\\Seen"}).literal(first);
    EXPECT_EQ(append.segments()[0].text, "APPEND \"Sent\" (\\Seen) {3}");
    // A command that ends in a literal still has a last segment with empty text, because the line
    // must be finished after the literal bytes.
    EXPECT_EQ(append.segments()[1].text, "");
    EXPECT_EQ(append.redacted(), "APPEND");
}

TEST(IMAPResponseParser, ListLines) {
    struct Case {
        const char* situation;
        IMAPResponseItem response;
        // The values are the name as sent, the decoded name, delimiter, flags, role and whether
        // the mailbox can be selected. The sent name stays beside the decoded one: "&XfJT0ZAB-" is
        // kept next to 已发送. A NIL delimiter becomes "/". The role comes from a special-use flag
        // such as \Sent, or from a name such as Archive without one. \NoSelect or \NonExistent, in
        // any case, clears the last value. A line without a usable name gives nullopt.
        std::optional<IMAPMailboxInfo> info;
    } cases[] = {
        {"atom INBOX", item("* LIST (\\HasNoChildren) \"/\" INBOX"),
         IMAPMailboxInfo{"INBOX", "INBOX", "/", {"\\HasNoChildren"}, FolderRole::inbox, true}},
        {"NIL delimiter", item("* LIST () NIL Notes"), IMAPMailboxInfo{"Notes", "Notes", "/", {}, FolderRole::custom, true}},
        {"special-use and encoded name", item("* list (\\HasNoChildren \\Sent) \".\" \"&XfJT0ZAB-\""),
         IMAPMailboxInfo{"&XfJT0ZAB-", "已发送", ".", {"\\HasNoChildren", "\\Sent"}, FolderRole::sent, true}},
        {"NoSelect in any case", item("* LIST (\\NoSelect \\HasChildren) \"/\" \"[Gmail]\""),
         IMAPMailboxInfo{"[Gmail]", "[Gmail]", "/", {"\\NoSelect", "\\HasChildren"}, FolderRole::custom, false}},
        {"NonExistent", item("* LIST (\\NONEXISTENT) \"/\" Gone"),
         IMAPMailboxInfo{"Gone", "Gone", "/", {"\\NONEXISTENT"}, FolderRole::custom, false}},
        {"escaped quote and backslash", item(R"(* LIST () "/" "a\"b\\c")"),
         IMAPMailboxInfo{"a\"b\\c", "a\"b\\c", "/", {}, FolderRole::custom, true}},
        {"quoted delimiter with an escaped backslash", item(R"(* LIST () "\\" Work)"),
         IMAPMailboxInfo{"Work", "Work", "\\\\", {}, FolderRole::custom, true}},
        {"name sent as a literal", item("* LIST () \"/\" {7}\n", {"Spam 1\""}),
         IMAPMailboxInfo{"Spam 1\"", "Spam 1\"", "/", {}, FolderRole::custom, true}},
        {"literal name in Latin-1", item("* LIST () \"/\" {4}\n", {"caf\xE9"}),
         IMAPMailboxInfo{"café", "café", "/", {}, FolderRole::custom, true}},
        {"literal announcement without data", item("* LIST () \"/\" {4}"),
         IMAPMailboxInfo{"{4}", "{4}", "/", {}, FolderRole::custom, true}},
        {"atom with trailing blanks", item("* LIST () \"/\" Archive   "),
         IMAPMailboxInfo{"Archive", "Archive", "/", {}, FolderRole::archive, true}},
        {"name of blanks only", item("* LIST () \"/\"    "), std::nullopt},
        {"empty quoted name", item("* LIST () \"/\" \"\""), std::nullopt},
        {"LSUB is not LIST", item("* LSUB () \"/\" INBOX"), std::nullopt},
        {"status line", item("* OK done"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IMAPResponseParser::parseListLine(c.response.line, c.response.literals), c.info) << c.situation;
}

TEST(IMAPResponseParser, SelectStatus) {
    struct Case {
        const char* situation;
        std::vector<IMAPResponseItem> responses;
        // The values are message count, UIDVALIDITY and next UID, each 0 if the server did not
        // give it. UIDVALIDITY uses the full unsigned 32-bit range: 3857529045 is accepted, while
        // 4294967296, which is 2 to the power 32, is ignored instead of wrapping.
        IMAPSelectStatus status;
    } cases[] = {
        {"full reply",
         {item("* FLAGS (\\Answered \\Seen)"), item("* 172 EXISTS"), item("* 1 RECENT"),
          item("* OK [UIDVALIDITY 3857529045] UIDs valid"), item("* OK [UIDNEXT 4392] Predicted next UID")},
         {172, 3857529045u, 4392}},
        {"no UIDNEXT", {item("* 3 EXISTS"), item("* OK [UIDVALIDITY 9] x")}, {3, 9, 0}},
        {"UIDVALIDITY beyond 32 bits", {item("* OK [UIDVALIDITY 4294967296] x")}, {0, 0, 0}},
        {"later line wins", {item("* 3 EXISTS"), item("* 4 exists")}, {4, 0, 0}},
        {"nothing", {}, {0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IMAPResponseParser::parseSelectStatus(c.responses), c.status) << c.situation;
}

TEST(IMAPResponseParser, SearchLines) {
    std::vector<IMAPResponseItem> responses = {item("* SEARCH 45 41 42 x 42"), item("* OK noise 1 2"), item("* search 7")};
    // "x" is skipped without ending the line, so the 42 after it still counts. Of 45, 41, 42, 42
    // and 7 the filter drops 41 and 7. The rest comes back in ascending order with the duplicate
    // kept, so a caller needing distinct UIDs must remove repeats.
    auto after41 = IMAPResponseParser::parseSearchUIDs(responses, [](std::uint32_t uid) { return uid > 41; });
    EXPECT_EQ(after41, (std::vector<std::uint32_t>{42, 42, 45}));
    EXPECT_TRUE(IMAPResponseParser::parseSearchUIDs(std::vector<IMAPResponseItem>{item("* SEARCH")},
                                                    [](std::uint32_t) { return true; })
                    .empty());
}

TEST(IMAPResponseParser, FlagLines) {
    std::vector<IMAPResponseItem> responses = {
        item("* 1 FETCH (UID 10 FLAGS (\\Seen \\Flagged))"),
        item("* 2 fetch (FLAGS () UID 11)"),
        item("* 3 FETCH (FLAGS (\\Seen))"), // no UID: skipped
        item("* 4 FETCH (UID 12 FLAGS (\\Flagged))"),
        item("* 5 FETCH (UID 12 FLAGS (\\SEEN))"), // later line for the same UID replaces
        item("* OK UID 99 FLAGS (\\Seen)"),        // not a FETCH
    };
    auto flags = IMAPResponseParser::parseFlagResponses(responses);
    // The pair is read, then starred. UID 12 ends as {true, false}: the second line's state
    // replaces the first as a whole, so the earlier \Flagged is not carried over. UID 11 with an
    // empty flag list still gets an entry, which tells "no flags" from "not reported".
    std::map<std::uint32_t, IMAPFlagState> expected = {{10, {true, true}}, {11, {false, false}}, {12, {true, false}}};
    EXPECT_EQ(flags, expected);
}

TEST(IMAPResponseParser, FetchItemsMergeByUID) {
    // Must stay 300 bytes long to agree with the {300} in the first response.
    std::string header(300, 'h');
    std::vector<IMAPResponseItem> responses = {
        item("* 1 FETCH (UID 5 RFC822.SIZE 0 BODY[HEADER.FIELDS (FROM)] {300}\n)", {header}),
        item("* 2 FETCH (UID 6 FLAGS (\\Seen) RFC822.SIZE 900 BODY[HEADER.FIELDS (FROM)] {3}\n)", {"abc"}),
        item("* 1 FETCH (FLAGS (\\Flagged \\Answered) UID 5)"),
        item("* 3 FETCH (UID 0 FLAGS ())"),
        item("* 4 FETCH (FLAGS ())"),
        item("* 2 FETCH (UID 6 RFC822.SIZE 800 BODY[HEADER.FIELDS (FROM)] {5}\n)", {"abcde"}),
        item("* 9 EXISTS"),
        item("* 7 FETCH (UID 8 BODY[TEXT] {2}\n BODY[HEADER.FIELDS (FROM)] {4}\n BODY[1] {4}\n)", {"xx", "long", "LONG"}),
    };
    // Several lines for one UID become one message, because a server may send flags apart from the
    // data. Lines with UID 0, without a UID, or that are no FETCH add nothing, which leaves UIDs
    // 5, 6 and 8.
    auto messages = IMAPResponseParser::parseFetchResponses(responses, IMAPResponseParser::headerFieldsSection);
    ASSERT_EQ(messages.size(), 3u);
    // The reported size 0 gives way to the length of the data, 300. The flags arrive in a later
    // line with no body and must not wipe the header already held. Flag names are stored in lower
    // case.
    EXPECT_EQ(messages[0], (IMAPFetchedMessage{5, {"\\flagged", "\\answered"}, 300, bytesFromString(header)}));
    EXPECT_TRUE(messages[0].isStarred());
    EXPECT_FALSE(messages[0].isRead());
    // The second line for UID 6 has no flags and a smaller size, yet \seen and 900 stay, while the
    // data grows from three bytes to five.
    EXPECT_EQ(messages[1], (IMAPFetchedMessage{6, {"\\seen"}, 900, bytesFromString("abcde")}));
    // No size was sent, so it is the 4 bytes of "long". BODY[1] has a literal of equal length,
    // which shows that the section name decides and not the size.
    EXPECT_EQ(messages[2], (IMAPFetchedMessage{8, {}, 4, bytesFromString("long")}));
}

// The data is the literal of the section that was asked for, wherever it stands in the list and
// however long the other literals are.
TEST(IMAPResponseParser, FetchBodyIsTakenBySectionName) {
    const auto whole = IMAPResponseParser::wholeMessageSection;
    const auto headers = IMAPResponseParser::headerFieldsSection;
    struct Case {
        const char* situation;
        IMAPResponseItem response;
        std::string_view section;
        // Empty when the section asked for has no literal of its own; the message is still
        // returned. Literals are paired with markers by position: "Label" uses the first one, so
        // BODY[] takes the second. A marker inside quoted text is not counted, or BODY[] would
        // look for a second literal that does not exist.
        std::string data;
    } cases[] = {
        {"whole message beside a longer header literal",
         item("* 1 FETCH (UID 8 BODY[HEADER] {4}\n BODY[] {2}\n)", {"long", "xx"}), whole, "xx"},
        {"header fields beside a longer text literal",
         item("* 1 FETCH (UID 8 BODY[TEXT] {9}\n BODY[HEADER.FIELDS (FROM)] {2}\n)", {"text body", "hh"}), headers, "hh"},
        {"section name in lower case with its own field list",
         item("* 1 FETCH (UID 8 body[header.fields (\"From\" To)] {2}\n)", {"hh"}), headers, "hh"},
        {"literal inside an earlier list counts",
         item("* 1 FETCH (UID 8 X-LABELS ({5}\nLabel) BODY[] {3}\n)", {"Label", "abc"}), whole, "abc"},
        {"quoted text that looks like the attribute",
         item("* 1 FETCH (UID 8 X-NOTE \"BODY[] {9}\" BODY[] {3}\n)", {"abc"}), whole, "abc"},
        {"partial body with its origin", item("* 1 FETCH (UID 8 BODY[]<0> {3}\n)", {"abc"}), whole, "abc"},
        {"body given as NIL", item("* 1 FETCH (UID 8 BODY[] NIL)"), whole, ""},
        {"other sections only", item("* 1 FETCH (UID 8 BODY[TEXT] {3}\n BODY[1] {4}\n)", {"abc", "abcd"}), whole, ""},
        {"header fields asked, whole message sent", item("* 1 FETCH (UID 8 BODY[] {3}\n)", {"abc"}), headers, ""},
        {"attribute name inside the flag list", item("* 1 FETCH (UID 8 FLAGS (BODY[] {3}\n))", {"abc"}), whole, ""},
    };
    for (const auto& c : cases) {
        auto messages = IMAPResponseParser::parseFetchResponses({c.response}, c.section);
        // Checked first, since messages[0] on an empty result would be undefined.
        ASSERT_EQ(messages.size(), 1u) << c.situation;
        EXPECT_EQ(stringFromBytes(messages[0].rawData), c.data) << c.situation;
    }
}

TEST(IMAPResponseParser, FetchLineGrammar) {
    EXPECT_TRUE(IMAPResponseParser::isFetchResponse("* 12 FETCH (UID 1)"));
    EXPECT_TRUE(IMAPResponseParser::isFetchResponse("*  12  fetch  ("));
    EXPECT_FALSE(IMAPResponseParser::isFetchResponse("* FETCH (UID 1)"));
    EXPECT_FALSE(IMAPResponseParser::isFetchResponse("A1 12 FETCH (UID 1)"));
    EXPECT_FALSE(IMAPResponseParser::isFetchResponse("* 12 FETCHX (UID 1)"));

    EXPECT_EQ(IMAPResponseParser::findUID("(UID 77)"), 77u);
    // Attribute names match only as whole words, so neither XUID nor UIDNEXT supplies the UID.
    EXPECT_EQ(IMAPResponseParser::findUID("(XUID 5 UID 6)"), 6u);
    EXPECT_EQ(IMAPResponseParser::findUID("(UIDNEXT 5 UID 6)"), 6u);
    // A number too large for 32 bits gives no UID at all, rather than a truncated one that would
    // name another message.
    EXPECT_EQ(IMAPResponseParser::findUID("(UID 99999999999)"), std::nullopt);
    EXPECT_EQ(IMAPResponseParser::findSize("RFC822.SIZE  1234"), 1234);
    // A missing size is reported as 0, the same value a server may send, so 0 has to be read as
    // unknown.
    EXPECT_EQ(IMAPResponseParser::findSize("RFC822.SIZEX 1"), 0);
    // A FLAGS word not followed by a parenthesis is passed over and the search goes on to the next
    // one.
    EXPECT_EQ(IMAPResponseParser::findFlags("FLAGS x FLAGS (\\Seen $Label1)"), (std::set<std::string>{"\\seen", "$label1"}));
}

TEST(IMAPResponseParser, IdleChangeLines) {
    EXPECT_TRUE(IMAPResponseParser::isIdleChangeLine("* 23 EXISTS"));
    EXPECT_TRUE(IMAPResponseParser::isIdleChangeLine("* 2 RECENT"));
    EXPECT_TRUE(IMAPResponseParser::isIdleChangeLine("* 5 EXPUNGE"));
    EXPECT_TRUE(IMAPResponseParser::isIdleChangeLine("* 5 FETCH (FLAGS (\\SEEN))"));
    EXPECT_FALSE(IMAPResponseParser::isIdleChangeLine("* OK STILL HERE"));
    // Unlike the other line checks, this one is case-sensitive, so the caller has to pass the line
    // in upper case or changes will go unnoticed.
    EXPECT_FALSE(IMAPResponseParser::isIdleChangeLine("* 23 exists"));
}
