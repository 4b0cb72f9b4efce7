/*
 * Checks addresses, label colours, attachments and whole messages as values: clean-up on
 * construction, display texts, equality, hashing and JSON. Two ways of building an address are
 * used on purpose. Calling normalized() shows the clean-up, while a plain brace list keeps raw
 * values and shows how the methods cope with them. attachment() and message() provide filled
 * samples that the later tests alter field by field.
 */
#include "Models/MailMessage.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tessary;
using tessary::testing::keysOf;
using tessary::testing::parsed;
using tessary::testing::uuid;

namespace {
const Uuid accountId = uuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");
const std::string inboxId = "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4::INBOX";

// The members are initialised from left to right, so the size is read before the bytes are moved
// out. With the order turned round, the size could be taken from an emptied buffer.
MailAttachment attachment(Bytes data) {
    return MailAttachment{"ATT-1",
                          inboxId + "::42",
                          "a.bin",
                          "application/octet-stream",
                          static_cast<std::int64_t>(data.size()),
                          std::string("cid-1"),
                          true,
                          std::move(data)};
}

// No id is given, so normalized() builds it from the folder id and the uid. The attachment makes
// equality and JSON tests reach into nested values.
MailMessage message(std::uint32_t uid) {
    return MailMessage{.accountId = accountId,
                       .folderId = inboxId,
                       .folderRole = FolderRole::inbox,
                       .uid = uid,
                       .messageIdHeader = std::string("<m1@x>"),
                       .subject = "Hello",
                       .from = EmailAddress{.name = std::string("Ann"), .address = "ann@x.com"}.normalized(),
                       .to = {EmailAddress{.address = "bob@x.com"}.normalized()},
                       .date = Date::fromSecondsSince1970(1.7e9),
                       .snippet = "snippet",
                       .textBody = std::string("body"),
                       .isStarred = true,
                       .hasAttachments = true,
                       .isBodyLoaded = true,
                       .size = 1234,
                       .attachments = {attachment(bytesFromString("abc"))}}
        .normalized();
}
} // namespace

TEST(EmailAddress, ConstructorTrimsAndDropsBlankNames) {
    struct Case {
        const char* situation;
        std::optional<std::string> name;
        std::string address;
        std::optional<std::string> expectedName;
        std::string expectedAddress;
    };
    // A blank name becomes nullopt, because a name is optional, while a blank address becomes an
    // empty string. Only the ends are trimmed, so the two spaces inside "Ann  Lee" stay.
    const Case cases[] = {
        {"white-space-only name", std::string(" \t\u3000\n"), "a@x.com", std::nullopt, "a@x.com"},
        {"inner spaces kept", std::string("  Ann  Lee "), "a@x.com", std::string("Ann  Lee"), "a@x.com"},
        {"tabs and line breaks around both", std::string("\tAnn\r\n"), "\n a@x.com\t", std::string("Ann"),
         "a@x.com"},
        {"address case kept", std::nullopt, "Ann@X.com", std::nullopt, "Ann@X.com"},
        {"blank address stays empty", std::nullopt, "   ", std::nullopt, ""},
        {"line separator trimmed", std::string("\u2028Ann\u0085"), "a@x.com", std::string("Ann"), "a@x.com"},
    };
    for (const Case& test : cases) {
        EmailAddress address = EmailAddress{.name = test.name, .address = test.address}.normalized();
        EXPECT_EQ(address.name, test.expectedName) << test.situation;
        EXPECT_EQ(address.address, test.expectedAddress) << test.situation;
    }
    // Addresses that differ only in case are different values, so code that wants to treat them as
    // one has to fold the case itself.
    EXPECT_NE(EmailAddress{.address = "Ann@x.com"}.normalized(),
              EmailAddress{.address = "ann@x.com"}.normalized());
}

TEST(EmailAddress, HeaderFormDisplayLabelAndInitials) {
    EXPECT_EQ(EmailAddress{.address = "a@x.com"}.normalized().formattedRFC5322(), "a@x.com");
    // A name is put in quotes, and each quote or backslash in it gets a backslash in front.
    // Without a name the bare address is written, with no angle brackets.
    EXPECT_EQ((EmailAddress{.name = std::string("A \"B\" \\C"), .address = "a@x.com"}
                   .normalized()
                   .formattedRFC5322()),
              "\"A \\\"B\\\" \\\\C\" <a@x.com>");
    EXPECT_EQ(
        (EmailAddress{.name = std::string("张三"), .address = "z@x.com"}.normalized().formattedRFC5322()),
        "\"张三\" <z@x.com>");

    // Built without normalized(), so the name is present but empty. displayLabel() has to treat
    // that like a missing name.
    EXPECT_EQ((EmailAddress{std::string(""), "a@x.com"}.displayLabel()), "a@x.com");
    EXPECT_EQ((EmailAddress{std::string("Ann"), "a@x.com"}.displayLabel()), "Ann");

    EXPECT_EQ((EmailAddress{.name = std::string("张三"), .address = "z@x.com"}.normalized().initials()),
              "张");
    EXPECT_EQ(EmailAddress{.address = "bob@x.com"}.normalized().initials(), "B");
    // A raw name of spaces gives a question mark and does not fall back to the address. After
    // normalized() the name would be gone and the result would be B.
    EXPECT_EQ((EmailAddress{std::string("   "), "bob@x.com"}.initials()), "?");
    EXPECT_EQ((EmailAddress{std::string(""), ""}.initials()), "?");
    // One letter can turn into two when raised to capitals: ß becomes SS. The result may therefore
    // be longer than one character.
    EXPECT_EQ((EmailAddress{.name = std::string("ßen"), .address = "x@x.com"}.normalized().initials()), "SS");
    // The letter e and the combining accent make up one visible character. Taking just the first
    // code point would lose the accent.
    EXPECT_EQ(
        (EmailAddress{.name = std::string("e\u0301mile"), .address = "x@x.com"}.normalized().initials()),
        "E\u0301");
}

// A missing name is left out when writing, and an explicit null is accepted when reading. Decoding
// does not trim, so stored text comes back unchanged, and only the address is required.
TEST(EmailAddress, JsonForm) {
    EXPECT_EQ(keysOf(EmailAddress{.address = "a@x.com"}.normalized().toJson()),
              (std::set<std::string>{"address"}));
    EXPECT_EQ((EmailAddress::fromJson(parsed(R"({"name":null,"address":"a@x.com"})"))),
              (EmailAddress{std::nullopt, "a@x.com"}));
    EXPECT_EQ((EmailAddress::fromJson(parsed(R"({"name":"  x ","address":" a "})"))),
              (EmailAddress{std::string("  x "), " a "}));
    EXPECT_THROW(EmailAddress::fromJson(parsed(R"({"name":"x"})")), JsonDecodeError);
}

TEST(MailLabelColor, RawValuesAndOrder) {
    EXPECT_EQ(fromRawValue<MailLabelColor>("Red"), std::nullopt);
    EXPECT_EQ(fromRawValue<MailLabelColor>(""), std::nullopt);
    std::vector<MailLabelColor> all(allCases<MailLabelColor>().begin(), allCases<MailLabelColor>().end());
    // The list pins the order in which allCases yields the colours, not just which ones there are.
    EXPECT_EQ(all,
              (std::vector<MailLabelColor>{MailLabelColor::red, MailLabelColor::orange, MailLabelColor::green,
                                           MailLabelColor::blue, MailLabelColor::purple}));
    EXPECT_EQ(displayName(MailLabelColor::green), "财务");
}

TEST(MailAttachment, JsonOmitsAbsentDataAndRoundTrips) {
    MailAttachment a = attachment(bytesFromString("abc"));
    Json json = a.toJson();
    // Bytes are stored as Base64: the three bytes of abc make four characters, so no padding is
    // needed.
    EXPECT_EQ(json["data"], "YWJj");
    EXPECT_EQ(MailAttachment::fromJson(json), a);
    // Absent optionals lose their key instead of being written as null.
    a.data = std::nullopt;
    a.contentId = std::nullopt;
    EXPECT_EQ(keysOf(a.toJson()),
              (std::set<std::string>{"id", "messageId", "filename", "mimeType", "size", "isInline"}));
    Json badData = json;
    // The space and the exclamation mark are not Base64 characters. Data that cannot be decoded is
    // an error and is not read as an attachment without data.
    badData["data"] = "not base64!";
    EXPECT_THROW(MailAttachment::fromJson(badData), JsonDecodeError);
}

TEST(MailAttachment, FormattedSizeUsesDecimalUnits) {
    MailAttachment a = attachment({});
    // The text comes from the size field, not from the bytes held, which are empty here. 1500000
    // divided by 1000000 is 1.5; units of 1024 would give about 1.4.
    a.size = 1'500'000;
    EXPECT_EQ(a.formattedSize(), "1.5 MB");
}

TEST(MailMessage, IdentifierAtTheUidBounds) {
    EXPECT_EQ(message(0).id, inboxId + "::0");
    // The largest 32-bit uid has to be printed as an unsigned number; a signed conversion would
    // put -1 into the id.
    EXPECT_EQ(message(4294967295u).id, inboxId + "::4294967295");
    // The static function builds the same form of id without needing a message.
    EXPECT_EQ(MailMessage::identifier(inboxId, 42), inboxId + "::42");
}

TEST(MailMessage, AttachmentBytesTakePartInEquality) {
    MailMessage a = message(1);
    MailMessage b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<MailMessage>{}(a), std::hash<MailMessage>{}(b));
    // The new bytes have the same length as the old ones, so the size still agrees and just the
    // last byte tells the messages apart.
    b.attachments[0].data = bytesFromString("abd");
    EXPECT_NE(a, b);
}

TEST(MailMessage, JsonRoundTripWithAllFields) {
    MailMessage m = message(7);
    // These fields are unset in message(). They are filled here so that their keys are written and
    // each takes part in the round trip.
    m.colorLabel = MailLabelColor::purple;
    m.snoozeUntil = Date::fromSecondsSince1970(1.8e9);
    m.privateNote = "note";
    m.readReceiptTo = "ann@x.com";
    m.inReplyTo = "<p@x>";
    m.references = "<p@x>";
    m.htmlBody = "<p>hi</p>";
    m.readReceiptSent = true;
    Json json = m.toJson();
    EXPECT_EQ(keysOf(json).size(), 27u);
    EXPECT_EQ(json["folderRole"], "inbox");
    EXPECT_EQ(json["colorLabel"], "purple");
    EXPECT_EQ(MailMessage::fromJson(json), m);
    // Writer and reader must be given the same date form. The sample dates are whole seconds, so
    // the comparison does not depend on fractions of a second.
    EXPECT_EQ(MailMessage::fromJson(m.toJson(JsonDateForm::iso8601), JsonDateForm::iso8601), m);
}

TEST(MailMessage, JsonOptionalsAndRequiredKeys) {
    MailMessage m = message(7);
    Json json = m.toJson();
    EXPECT_FALSE(json.contains("colorLabel"));
    EXPECT_FALSE(json.contains("snoozeUntil"));
    MailMessage decoded = MailMessage::fromJson(json);
    EXPECT_EQ(decoded.colorLabel, std::nullopt);
    EXPECT_EQ(decoded.snoozeUntil, std::nullopt);
    EXPECT_EQ(decoded.privateNote, std::nullopt);
    EXPECT_EQ(decoded.readReceiptTo, std::nullopt);

    // A flag, a list or a size could have an obvious default, but leaving out its key is still an
    // error. Only optional values may be missing.
    for (const char* key : {"readReceiptSent", "attachments", "from", "date", "size"}) {
        Json broken = json;
        broken.erase(key);
        EXPECT_THROW(MailMessage::fromJson(broken), JsonDecodeError) << key;
    }
    Json badLabel = json;
    // An unknown colour is refused instead of being read as no label.
    badLabel["colorLabel"] = "pink";
    EXPECT_THROW(MailMessage::fromJson(badLabel), JsonDecodeError);
    Json bigUid = json;
    // One more than the largest uid. Cut down to 32 bits it would become 0 and point to another
    // message.
    bigUid["uid"] = 4294967296LL;
    EXPECT_THROW(MailMessage::fromJson(bigUid), JsonDecodeError);
}

// GoogleTest prints messages through this operator when a comparison fails, so the output has to
// show the fields.
TEST(MailMessage, PrinterShowsTheValue) {
    std::ostringstream out;
    out << message(3);
    EXPECT_NE(out.str().find("\"uid\":3"), std::string::npos) << out.str();
}
