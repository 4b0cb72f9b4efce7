/*
 * Checks how a contact is cleaned up on construction, stored as JSON, written as vCard text and
 * read back from vCard or CSV text. Contacts for export come from contact(), which runs them
 * through normalized(). Imported ones go through summaries(), which drops the id and creation date
 * so that a result can be compared with a plain table row. Most parsing rules sit in tables of
 * situation, input and expected result, and the situation text is printed when a row fails. The
 * CSV tests go in layers, from one row to whole records to contacts. The last tests cover
 * addresses that are refused and progress reports.
 */
#include "Models/MailContact.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessary;
using tessary::testing::keysOf;
using tessary::testing::uuid;

namespace {

// One fixed id for each contact built here, so equality after a JSON round trip does not depend on
// a random value.
const Uuid contactId = uuid("33333333-4444-4555-8666-777777777777");

// The default group differs from both fallback groups, the one normalized() gives a blank group
// and the one an import gives. A test can therefore tell a group that was kept from one that was
// filled in.
MailContact contact(std::string name, std::string email, std::string group = "同事", std::string note = "") {
    return MailContact{.id = contactId,
                       .name = name,
                       .email = email,
                       .groupName = group,
                       .note = note,
                       .createdAt = Date::fromSecondsSince1970(1.7e9)}
        .normalized();
}

// Holds what an import reads from its text. The id is left out because each import makes a new
// one, so whole contacts could not be compared with a fixed expectation.
struct Summary {
    std::string name;
    std::string email;
    std::string group;
    std::string note;
    bool operator==(const Summary&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print a mismatch as
// text. It has to stay in the same namespace as Summary.
std::ostream& operator<<(std::ostream& out, const Summary& s) {
    return out << "{" << s.name << " | " << s.email << " | " << s.group << " | " << s.note << "}";
}

std::vector<Summary> summaries(const std::vector<MailContact>& contacts) {
    std::vector<Summary> result;
    for (const MailContact& c : contacts) {
        // Every import that is compared through this helper is also checked for not marking
        // contacts as VIP. The check is not fatal, so the remaining contacts are still collected.
        EXPECT_FALSE(c.isVIP);
        result.push_back({c.name, c.email, c.groupName, c.note});
    }
    return result;
}

} // namespace

// Trimming covers Unicode white space as well as ASCII: the ideographic space, the paragraph
// separator and the next-line character all go. Only the ends are trimmed, so the break between
// line1 and line2 stays. The case of the address is kept here, while the imports below lower it.
TEST(MailContactConstructor, FullyTrimsAndDefaultsTheGroup) {
    MailContact c = MailContact{.id = contactId,
                                .name = "\u3000 Ann \u2029",
                                .email = " Ann@X.com\t",
                                .groupName = " \n",
                                .note = "\nline1\nline2\u0085",
                                .isVIP = true,
                                .createdAt = Date()}
                        .normalized();
    EXPECT_EQ(c.name, "Ann");
    EXPECT_EQ(c.email, "Ann@X.com");
    // A group of nothing but white space counts as blank and gets the default group for contacts
    // made by hand, which is not the one imports use.
    EXPECT_EQ(c.groupName, "常用联系人");
    EXPECT_EQ(c.note, "line1\nline2");
    EXPECT_TRUE(c.isVIP);
    EXPECT_EQ(c.asEmailAddress(),
              (EmailAddress{.name = std::string("Ann"), .address = "Ann@X.com"}.normalized()));
    // An empty contact name gives an address with no name at all, not one with an empty name.
    EXPECT_EQ(contact("", "a@x.com").asEmailAddress(), EmailAddress{.address = "a@x.com"}.normalized());
}

// Decoding returns stored values as they are: a blank group stays blank and outer spaces stay in
// the name, although normalized() would change both.
TEST(MailContactJson, KeysRoundTripAndNoNormalisation) {
    MailContact c = contact("Ann", "ann@x.com", "同事", "note");
    Json json = c.toJson();
    EXPECT_EQ(keysOf(json),
              (std::set<std::string>{"id", "name", "email", "groupName", "note", "isVIP", "createdAt"}));
    EXPECT_EQ(MailContact::fromJson(json), c);
    json["groupName"] = "";
    json["name"] = "  Ann ";
    MailContact raw = MailContact::fromJson(json);
    EXPECT_EQ(raw.groupName, "");
    EXPECT_EQ(raw.name, "  Ann ");
    // The same object decoded without error just before, so the missing key alone causes the
    // exception. A note may be empty, but its key must be there.
    json.erase("note");
    EXPECT_THROW(MailContact::fromJson(json), JsonDecodeError);
}

// The text is compared byte for byte, so the order of the properties and the CR LF line ends are
// part of the contract. No line end follows the last END, and an empty list gives an empty string.
TEST(VCardExport, ExactBytes) {
    EXPECT_EQ(MailContact::exportVCard({}), "");
    // With an empty name the FN line carries the address instead, and an empty note leaves out the
    // NOTE line altogether.
    EXPECT_EQ((MailContact::exportVCard({contact("", "a@x.com", "同事")})),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:a@x.com\r\nEMAIL;TYPE=INTERNET:a@x.com\r\nCATEGORIES:"
              "同事\r\nEND:VCARD");
    // Two cards are joined by one CR LF between END and the next BEGIN. The line break inside the
    // note is written as a backslash and the letter n, so the note still takes one line.
    EXPECT_EQ(
        (MailContact::exportVCard(
            {contact("Ann, Lee; Jr", "ann@x.com", "A", "one\ntwo"), contact("B", "b@x.com")})),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann, Lee; Jr\r\nEMAIL;TYPE=INTERNET:ann@x.com\r\nCATEGORIES:A\r\n"
        "NOTE:one\\ntwo\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:B\r\nEMAIL;TYPE=INTERNET:b@x.com\r\nCATEGORIES:同事\r\nEND:VCARD");
    // A group emptied after construction is still written.
    MailContact noGroup = contact("C", "c@x.com");
    // Set directly on the object, because normalized() would replace a blank group with the
    // default before export could see it.
    noGroup.groupName = "";
    // Searching with the line breaks on both sides proves that the property is there and that its
    // value is empty.
    EXPECT_NE(MailContact::exportVCard({noGroup}).find("\r\nCATEGORIES:\r\n"), std::string::npos);
}

TEST(VCardExport, LineBreaksInsideValuesCannotStartNewProperties) {
    // The values hold LF, CR LF and a lone CR. Written raw, the name would add a second EMAIL line
    // and end the card early.
    MailContact hostile = contact("Eve\nEMAIL:spy@evil.com\r\nEND:VCARD", "eve@x.com", "A\rB", "n1\r\nn2");
    std::string card = MailContact::exportVCard({hostile});
    EXPECT_EQ(card, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eve\\nEMAIL:spy@evil.com\\nEND:VCARD\r\n"
                    "EMAIL;TYPE=INTERNET:eve@x.com\r\nCATEGORIES:A\\nB\r\nNOTE:n1\\nn2\r\nEND:VCARD");
    // Each kind of break was exported as one escaped n, so each comes back as LF. The group
    // written with a lone CR returns with LF: the text survives the trip, but the kind of line
    // break does not.
    EXPECT_EQ(summaries(MailContact::importVCard(card)),
              (std::vector<Summary>{{"Eve\nEMAIL:spy@evil.com\nEND:VCARD", "eve@x.com", "A\nB", "n1\nn2"}}));
}

TEST(VCardImport, ExportRoundTrip) {
    std::vector<MailContact> original{contact("Ann", "Ann@X.com", "同事", "one\ntwo"),
                                      contact("张三", "z@x.cn", "家人")};
    EXPECT_EQ(
        summaries(MailContact::importVCard(MailContact::exportVCard(original))),
        (std::vector<Summary>{{"Ann", "ann@x.com", "同事", "one\ntwo"}, {"张三", "z@x.cn", "家人", ""}}));
}

TEST(VCardImport, CardTable) {
    struct Case {
        const char* situation;
        std::string text;
        std::vector<Summary> expected;
    };
    // A card yields contacts only when its END is reached, one for each usable EMAIL line, and a
    // new BEGIN throws away what was gathered so far. Folding is undone before lines are read: a
    // break followed by one space or tab disappears, so "exam", break, space, "ple.com" becomes
    // example.com. Of the categories the first non-blank piece counts, so ",, X ,Y" gives X.
    // Addresses are compared in lower case across cards, and the first card wins.
    const std::vector<Case> cases{
        {"two EMAIL lines give two contacts",
         "BEGIN:VCARD\nFN:Ann\nEMAIL:a@x.com\nEMAIL;TYPE=WORK:b@x.com\nCATEGORIES:Team,Other\nNOTE:hi\nEND:"
         "VCARD",
         {{"Ann", "a@x.com", "Team", "hi"}, {"Ann", "b@x.com", "Team", "hi"}}},
        {"no EMAIL line gives nothing", "BEGIN:VCARD\nFN:Ann\nTEL:123\nEND:VCARD", {}},
        {"no FN names the contact by its lower-cased address",
         "BEGIN:VCARD\nEMAIL:Ann@X.com\nEND:VCARD",
         {{"ann@x.com", "ann@x.com", "导入联系人", ""}}},
        {"begin and end in any case",
         "begin:vcard\nFN:A\nemail:a@x.com\nEnd:VCard",
         {{"A", "a@x.com", "导入联系人", ""}}},
        {"space after the colon is not a begin line", "BEGIN: VCARD\nFN:A\nEMAIL:a@x.com\nEND:VCARD", {}},
        {"several parameters are read",
         "BEGIN:VCARD\nEMAIL;TYPE=INTERNET;TYPE=HOME:a@x.com\nEND:VCARD",
         {{"a@x.com", "a@x.com", "导入联系人", ""}}},
        {"grouped EMAIL is ignored", "BEGIN:VCARD\nitem1.EMAIL:a@x.com\nEND:VCARD", {}},
        {"folded line is joined without the space",
         "BEGIN:VCARD\r\nFN:Ann Lee\r\nEMAIL:ann.lee@exam\r\n ple.com\r\nEND:VCARD\r\n",
         {{"Ann Lee", "ann.lee@example.com", "导入联系人", ""}}},
        {"tab folding and CR-only breaks",
         "BEGIN:VCARD\rFN:An\r\tn\rEMAIL:a@x.com\rEND:VCARD",
         {{"Ann", "a@x.com", "导入联系人", ""}}},
        {"same address in two cards, once in capitals",
         "BEGIN:VCARD\nFN:First\nEMAIL:a@x.com\nEND:VCARD\nBEGIN:VCARD\nFN:Second\nEMAIL:A@X.COM\nEND:VCARD",
         {{"First", "a@x.com", "导入联系人", ""}}},
        {"last card without END gives nothing",
         "BEGIN:VCARD\nFN:A\nEMAIL:a@x.com\nEND:VCARD\nBEGIN:VCARD\nFN:B\nEMAIL:b@x.com\n",
         {{"A", "a@x.com", "导入联系人", ""}}},
        {"escapes in values",
         "BEGIN:VCARD\nFN:Lee\\, Ann\nEMAIL:a@x.com\nNOTE:a\\nb\\;c\nEND:VCARD",
         {{"Lee, Ann", "a@x.com", "导入联系人", "a\nb;c"}}},
        {"empty category pieces are dropped",
         "BEGIN:VCARD\nEMAIL:a@x.com\nCATEGORIES:,, X ,Y\nEND:VCARD",
         {{"a@x.com", "a@x.com", "X", ""}}},
        {"empty category keeps the default",
         "BEGIN:VCARD\nEMAIL:a@x.com\nCATEGORIES:\nEND:VCARD",
         {{"a@x.com", "a@x.com", "导入联系人", ""}}},
        {"value without at sign is no candidate", "BEGIN:VCARD\nEMAIL:nobody\nEND:VCARD", {}},
        {"lines outside a card are ignored",
         "FN:Stray\nEMAIL:s@x.com\nBEGIN:VCARD\nEMAIL:a@x.com\nEND:VCARD",
         {{"a@x.com", "a@x.com", "导入联系人", ""}}},
        {"BEGIN inside a card drops the earlier one",
         "BEGIN:VCARD\nFN:Lost\nEMAIL:l@x.com\nBEGIN:VCARD\nEMAIL:a@x.com\nEND:VCARD",
         {{"a@x.com", "a@x.com", "导入联系人", ""}}},
        {"not a vCard", "hello world", {}},
    };
    // EXPECT lets the loop go on after a failing row, so one run shows every broken situation.
    for (const Case& test : cases)
        EXPECT_EQ(summaries(MailContact::importVCard(test.text)), test.expected) << test.situation;
}

TEST(VCardImport, ContactsAreNewEachTime) {
    auto first = MailContact::importVCard("BEGIN:VCARD\nEMAIL:a@x.com\nEND:VCARD");
    auto second = MailContact::importVCard("BEGIN:VCARD\nEMAIL:a@x.com\nEND:VCARD");
    // These must be ASSERT, since indexing an empty vector below would be undefined behaviour.
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0].id, second[0].id);
}

TEST(CSVRow, QuotingTable) {
    struct Case {
        const char* situation;
        std::string line;
        std::vector<std::string> expected;
    };
    // A quote switches quoting on or off anywhere in a field, not just at its start: in ab"c,d"e,f
    // the first comma is quoted, which gives abc,de and f. Two quotes inside quoted text give one
    // literal quote. An empty line still has one empty field. A quote followed by a combining
    // accent forms one character with it and so does not open quoting, which is why the comma
    // after it still separates.
    const std::vector<Case> cases{
        {"empty line", "", {""}},
        {"trailing comma", "a,b,", {"a", "b", ""}},
        {"quoted comma stays in one field", "\"Lee, Ann\",a@x.com", {"Lee, Ann", "a@x.com"}},
        {"doubled quotes inside quotes", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"quote opens mid-field", "ab\"c,d\"e,f", {"abc,de", "f"}},
        {"unclosed quote runs to the end", "\"a,b", {"a,b"}},
        {"fields are not trimmed", " a , b ", {" a ", " b "}},
        {"quote with a combining mark is a plain character", "\"\u0301,x", {"\"\u0301", "x"}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(MailContact::parseCSVRow(test.line), test.expected) << test.situation;
}

TEST(CSVImport, RowTable) {
    struct Case {
        const char* situation;
        std::string text;
        std::vector<Summary> expected;
    };
    // A first line that holds "mail" anywhere is taken as a header, so even a row with a gmail
    // address is consumed as one. With a header, cells come from the leftmost matching columns. If
    // the e-mail column is missing or its cell has no at sign, the row is searched for an address,
    // and a missing or blank name becomes the part before the at sign. Without a header, the first
    // cell is the name and may stay empty, a row with just an address is named by its local part,
    // and an address needs a dot.
    const std::vector<Case> cases{
        {"header with name and e-mail columns",
         "Name,Email\nAnn,Ann@X.com\n",
         {{"Ann", "ann@x.com", "导入联系人", ""}}},
        {"Chinese header with group and note",
         "姓名,邮箱,分组,备注\r\n张三,z@x.cn, 同事 ,老朋友\r\n",
         {{"张三", "z@x.cn", "同事", "老朋友"}}},
        {"no header: first cell names the row",
         "Ann,ann@x.com\n,blank@x.com\nonly@x.com\n",
         {{"Ann", "ann@x.com", "导入联系人", ""},
          {"", "blank@x.com", "导入联系人", ""},
          {"only", "only@x.com", "导入联系人", ""}}},
        {"no header: address without a dot is skipped",
         "Ann,ann@localhost\nBob,bob@x.com",
         {{"Bob", "bob@x.com", "导入联系人", ""}}},
        {"first line containing mail is a header, not a row",
         "Bob,bob@gmail.com\nAnn,ann@x.com",
         {{"ann", "ann@x.com", "导入联系人", ""}}},
        {"header headed only mail finds addresses by search",
         "Who,mail\nAnn,ann@x.com",
         {{"ann", "ann@x.com", "导入联系人", ""}}},
        {"blank lines, spaces and BOM are ignored; repeats skipped",
         "\xEF\xBB\xBFName,E-mail\n\n   \nAnn,ann@x.com\nAgain,ANN@x.com\n",
         {{"Ann", "ann@x.com", "导入联系人", ""}}},
        {"quoted field with a comma",
         "name,email\n\"Lee, Ann\",ann@x.com",
         {{"Lee, Ann", "ann@x.com", "导入联系人", ""}}},
        {"quoted line break stays in its field",
         "name,email,note\nAnn,ann@x.com,\"line1\nline2\"",
         {{"Ann", "ann@x.com", "导入联系人", "line1\nline2"}}},
        {"quoted CR LF and lone CR stay in their field; the rows after are whole",
         "name,email,note\r\nAnn,ann@x.com,\"a\r\nb\rc\"\r\nBob,bob@x.com,\r\n",
         {{"Ann", "ann@x.com", "导入联系人", "a\nb\nc"}, {"Bob", "bob@x.com", "导入联系人", ""}}},
        {"a note over two lines holding an address does not take the row's address",
         "note,email\n\"first line\nsecond, from bob@y.com\",ann@x.com\n",
         {{"ann", "ann@x.com", "导入联系人", "first line\nsecond, from bob@y.com"}}},
        {"unquoted lone CR ends the row",
         "name,email\rAnn,ann@x.com\rBob,bob@x.com",
         {{"Ann", "ann@x.com", "导入联系人", ""}, {"Bob", "bob@x.com", "导入联系人", ""}}},
        {"e-mail column without @ falls back to search",
         "name,email,other\nAnn,none,ann@x.com",
         {{"Ann", "ann@x.com", "导入联系人", ""}}},
        {"blank name cell in header mode uses the local part",
         "name,email\n  ,ann@x.com",
         {{"ann", "ann@x.com", "导入联系人", ""}}},
        {"leftmost matching cell wins each column",
         "email,email2,name\na@x.com,b@x.com,A",
         {{"A", "a@x.com", "导入联系人", ""}}},
        {"rows without an address give nothing", "a,b\nc,d", {}},
        {"empty text", "", {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(summaries(MailContact::importCSV(test.text)), test.expected) << test.situation;
}

TEST(CSVRecords, LineBreaksInsideQuotesBelongToTheField) {
    struct Case {
        const char* situation;
        std::string text;
        std::vector<std::vector<std::string>> expected;
    };
    // Outside quotes LF, CR LF and a lone CR each end a record, with CR LF counting as one break.
    // Inside quotes they belong to the field and all become LF. Records of white space alone are
    // dropped, but the tab in front of b stays, because fields are not trimmed. Empty text gives
    // no records, whereas parseCSVRow gives one empty field for an empty line.
    const std::vector<Case> cases{
        {"LF, CR LF and lone CR end records", "a,b\nc\r\nd\re", {{"a", "b"}, {"c"}, {"d"}, {"e"}}},
        {"quoted LF", "\"x\ny\",z\nw", {{"x\ny", "z"}, {"w"}}},
        {"quoted CR LF and lone CR become LF", "\"x\r\ny\rz\"", {{"x\ny\nz"}}},
        {"doubled quotes beside a break", "\"say \"\"hi\"\"\nthere\",1", {{"say \"hi\"\nthere", "1"}}},
        {"blank records are left out", "a\n\n   \r\n\tb", {{"a"}, {"\tb"}}},
        {"an unclosed quote runs to the end", "\"a\nb", {{"a\nb"}}},
        {"a trailing comma", "a,\n", {{"a", ""}}},
        {"empty text", "", {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(MailContact::parseCSVRecords(test.text), test.expected) << test.situation;
}

// An address that would end or split the line it is later written into is not stored; the import
// says how many it passed over.
TEST(ContactImportAddresses, AddressesHoldingLineBreaksAnglesCommasOrNULAreSkippedAndCounted) {
    EXPECT_TRUE(MailContact::isStorableAddress("ann@x.com"));
    // The last string needs its explicit length of 9. Built from the bare literal it would stop at
    // the NUL and hold just "a", which would not test the NUL rule.
    for (std::string address : {std::string("a\nb@x.com"), std::string("a\rb@x.com"), std::string("a<b@x.com"),
                                std::string("a>b@x.com"), std::string("a,b@x.com"), std::string("a\0b@x.com", 9)})
        EXPECT_FALSE(MailContact::isStorableAddress(address)) << address;

    // The comma and the line break are inside quotes, so each reaches the address check as part of
    // one field instead of splitting the row. The NUL is appended as a one-character string
    // because a literal would be cut off there.
    const std::string csv = std::string("name,email\n") + "Ann,ann@x.com\n" + "Bad,\"b<ad>@x.com\"\n" +
                            "Comma,\"c,d@x.com\"\n" + "Break,\"e\nf@x.com\"\n" + "Nul,g" + std::string(1, '\0') +
                            "h@x.com\n" + "Bob,bob@x.com\n";
    const MailContactImport fromCSV = MailContact::readCSV(csv);
    EXPECT_EQ(summaries(fromCSV.contacts),
              (std::vector<Summary>{{"Ann", "ann@x.com", "导入联系人", ""}, {"Bob", "bob@x.com", "导入联系人", ""}}));
    // Of the six rows, those with angle brackets, a comma, a line break and a NUL are passed over.
    // Reading goes on after each of them, as Bob in the last row shows.
    EXPECT_EQ(fromCSV.skippedAddresses, 4u);
    EXPECT_EQ(MailContact::importCSV(csv).size(), 2u);

    // The second EMAIL holds a backslash and an n, not a real break. It is refused because the
    // check sees the value after unescaping.
    const std::string card = "BEGIN:VCARD\nFN:Ann\nEMAIL:ann@x.com\nEMAIL:a\\nb@x.com\nEMAIL:<c@x.com>\nEND:VCARD\n";
    const MailContactImport fromVCard = MailContact::readVCard(card);
    EXPECT_EQ(summaries(fromVCard.contacts), (std::vector<Summary>{{"Ann", "ann@x.com", "导入联系人", ""}}));
    EXPECT_EQ(fromVCard.skippedAddresses, 2u);
}

// The text has to be long enough for the reader to report several times on the way, hence the
// 40000 rows with distinct addresses, none of which is dropped as a repeat.
TEST(ContactImportProgress, ALongImportReportsHowFarItHasComeUpToTheWholeText) {
    std::string csv = "name,email\n";
    for (int n = 0; n < 40000; ++n) csv += "Person " + std::to_string(n) + ",p" + std::to_string(n) + "@x.com\n";
    std::vector<std::size_t> reports;
    const MailContactImport found = MailContact::readCSV(csv, [&](std::size_t done, std::size_t total) {
        // Both numbers count bytes of the input text, not rows, and the total stays the same in
        // every report.
        EXPECT_EQ(total, csv.size());
        reports.push_back(done);
    });
    EXPECT_EQ(found.contacts.size(), 40000u);
    // Guards the call to back() below, which needs a vector that is not empty.
    ASSERT_GT(reports.size(), 2u);
    // Equal neighbours are allowed: progress may stand still between two reports, but it must not
    // go back.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), csv.size());
}
