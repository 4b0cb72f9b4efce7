/*
 * Checks how outgoing messages, their attachments and scheduled send jobs are written to JSON and
 * read back. A minimal and a full message serve as starting points: one shows which keys are left
 * out when optional fields are absent, the other supplies a valid document that is then damaged
 * one piece at a time. Reading is strict, so a missing required key or a value of the wrong type
 * throws instead of falling back to a default. Fields that may be absent accept both a missing key
 * and null.
 */
#include "Models/OutgoingMessage.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::keysOf;
using tessary::testing::parsed;
using tessary::testing::uuid;

namespace {
const Uuid accountId = uuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");

// Sets no optional field, so its JSON holds just the required keys. Tests that need another value
// change the returned copy.
OutgoingMessage plainMessage() {
    OutgoingMessage message;
    message.fromAccountId = accountId;
    message.to = {EmailAddress{.name = std::string("Bob"), .address = "bob@x.com"}.normalized()};
    message.subject = "Hi";
    message.textBody = "Body";
    return message;
}

// Fills every optional field as well, so a round trip that drops one of them no longer compares
// equal.
OutgoingMessage fullMessage() {
    OutgoingMessage message = plainMessage();
    message.cc = {EmailAddress{.address = "cc@x.com"}.normalized()};
    message.bcc = {EmailAddress{.address = "bcc@x.com"}.normalized()};
    message.htmlBody = "<p>Body</p>";
    message.inReplyTo = "<a@x>";
    message.references = "<r@x> <a@x>";
    message.attachments = {OutgoingAttachment{uuid("11111111-2222-4333-8444-555555555555"), "logo.png",
                                              "image/png", bytesFromString("PNG"), std::string("logo@x"),
                                              true}};
    message.priority = MailPriority::high;
    message.requestReadReceipt = true;
    message.sendIndividually = true;
    message.replyTo = EmailAddress{.address = "reply@x.com"}.normalized();
    message.fromAliasAddress = "alias@x.com";
    return message;
}
} // namespace

TEST(MailPriority, CasesAndExactLookup) {
    std::vector<MailPriority> all(allCases<MailPriority>().begin(), allCases<MailPriority>().end());
    // Compares the order too: normal comes first, then high, then low.
    EXPECT_EQ(all, (std::vector<MailPriority>{MailPriority::normal, MailPriority::high, MailPriority::low}));
    EXPECT_EQ(displayName(MailPriority::high), "重要（高优先级）");
    EXPECT_EQ(fromRawValue<MailPriority>("high"), MailPriority::high);
    // The lookup is case-sensitive, and an unknown spelling gives no value rather than the normal
    // priority.
    EXPECT_EQ(fromRawValue<MailPriority>("High"), std::nullopt);
}

TEST(OutgoingMessageJson, AbsentOptionalsGiveExactlyTheTenOtherKeys) {
    OutgoingMessage message = plainMessage();
    // A blank subject and an empty recipient list must still be written. The list keys appear as
    // [] when empty, and the subject keeps its three spaces because nothing is trimmed on the way.
    message.subject = "   ";
    message.to.clear();
    Json json = message.toJson();
    EXPECT_EQ(keysOf(json),
              (std::set<std::string>{"fromAccountId", "to", "cc", "bcc", "subject", "textBody", "attachments",
                                     "priority", "requestReadReceipt", "sendIndividually"}));
    EXPECT_EQ(json::writeCompact(json["cc"]), "[]");
    EXPECT_EQ(json["priority"], "normal");
    EXPECT_EQ(OutgoingMessage::fromJson(json), message);
    EXPECT_EQ(OutgoingMessage::fromJson(json).subject, "   ");
}

TEST(OutgoingMessageJson, FullRoundTripThroughText) {
    OutgoingMessage message = fullMessage();
    Json json = message.toJson();
    // Ten required keys plus five optional ones: htmlBody, inReplyTo, references, replyTo and
    // fromAliasAddress.
    EXPECT_EQ(keysOf(json).size(), 15u);
    EXPECT_EQ(keysOf(json["attachments"][0]),
              (std::set<std::string>{"id", "filename", "mimeType", "data", "contentId", "isInline"}));
    // Content is stored as base64. The three bytes of "PNG" (50 4E 47 in hex) make 24 bits, which
    // split into four six-bit groups giving UE5H with no padding.
    EXPECT_EQ(json["attachments"][0]["data"], "UE5H");
    // An address without a name omits the name key instead of writing null.
    EXPECT_EQ(json["replyTo"], parsed(R"({"address":"reply@x.com"})"));
    // Going through text as well catches values that survive in the in-memory Json object but not
    // in its written form.
    auto reread = json::parse(json::writeCompact(json));
    ASSERT_TRUE(reread);
    EXPECT_EQ(OutgoingMessage::fromJson(*reread), message);
}

TEST(OutgoingMessageJson, NullAndMissingOptionalsBothGiveAbsent) {
    Json json = plainMessage().toJson();
    EXPECT_EQ(OutgoingMessage::fromJson(json).htmlBody, std::nullopt);
    // Null and a missing key mean the same for an optional field. For a required one such as cc,
    // null is an error, as the next test checks.
    json["htmlBody"] = nullptr;
    json["replyTo"] = nullptr;
    EXPECT_EQ(OutgoingMessage::fromJson(json).htmlBody, std::nullopt);
    EXPECT_EQ(OutgoingMessage::fromJson(json).replyTo, std::nullopt);
}

TEST(OutgoingMessageJson, RequiredKeysHaveNoDefaults) {
    const Json good = fullMessage().toJson();
    for (const char* key : {"sendIndividually", "cc", "bcc", "attachments", "priority", "requestReadReceipt",
                            "textBody", "fromAccountId"}) {
        // Each round starts from a fresh copy of the valid document, so the exception can come
        // only from the one key removed.
        Json broken = good;
        broken.erase(key);
        EXPECT_THROW(OutgoingMessage::fromJson(broken), JsonDecodeError) << "missing " << key;
    }
    struct Case {
        const char* situation;
        Json patch;
    };
    // Each patch replaces one top-level key. The number 1 is not taken as true, the priority must
    // match in case, and an address object needs its address even when it has a name.
    const Case cases[] = {
        {"unknown priority", {{"priority", "urgent"}}},
        {"priority with a capital", {{"priority", "Normal"}}},
        {"cc is null", {{"cc", nullptr}}},
        {"flag as number", {{"sendIndividually", 1}}},
        {"account id not a UUID", {{"fromAccountId", "0A1B2C3D-4E5F-4A6B-8C7D"}}},
        {"recipient without address", {{"to", Json::array({Json{{"name", "x"}}})}}},
        {"reply-to of the wrong type", {{"replyTo", "reply@x.com"}}},
    };
    for (const Case& test : cases) {
        Json broken = good;
        broken.update(test.patch);
        EXPECT_THROW(OutgoingMessage::fromJson(broken), JsonDecodeError) << test.situation;
    }
    Json badData = good;
    // The character @ lies outside the base64 alphabet, so decoding the attachment must fail the
    // whole message.
    badData["attachments"][0]["data"] = "@@@";
    EXPECT_THROW(OutgoingMessage::fromJson(badData), JsonDecodeError);
}

TEST(OutgoingMessageJson, UuidReadInEitherCase) {
    Json json = plainMessage().toJson();
    EXPECT_EQ(json["fromAccountId"], "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");
    json["fromAccountId"] = "0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4";
    // UUIDs are written in upper case but compare by value, so a lower-case document still finds
    // the same account.
    EXPECT_EQ(OutgoingMessage::fromJson(json).fromAccountId, accountId);
}

TEST(OutgoingAttachmentJson, EmptyAndThreeByteContent) {
    OutgoingAttachment empty{
        uuid("11111111-2222-4333-8444-555555555555"), "e.txt", "text/plain", {}, std::nullopt, false};
    Json json = empty.toJson();
    // Empty content is written as an empty string, so the data key is present, unlike the absent
    // contentId.
    EXPECT_EQ(json["data"], "");
    EXPECT_FALSE(json.contains("contentId"));
    EXPECT_EQ(OutgoingAttachment::fromJson(json), empty);

    OutgoingAttachment three = empty;
    // Includes a zero byte and a byte above 0x7F, which would be damaged if the content were
    // handled as a C string or as UTF-8. Encoded, it reads /wB/, again four characters.
    three.data = {0xFF, 0x00, 0x7F};
    EXPECT_EQ(three.toJson()["data"].get<std::string>().size(), 4u);
    EXPECT_EQ(OutgoingAttachment::fromJson(three.toJson()).data, three.data);
}

TEST(ScheduledSendJobJson, KeysDatesAndRoundTrip) {
    // Initialized by position, so the order of the fields matters. The std::nullopt is the
    // existing draft id, which is why that key is missing from the set below.
    ScheduledSendJob job{uuid("22222222-3333-4444-8555-666666666666"),
                         accountId,
                         Date::fromReferenceDate(800'000'000),
                         "Hi",
                         "Bob",
                         fullMessage(),
                         std::nullopt,
                         Date::fromReferenceDate(799'000'000)};
    Json json = job.toJson();
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"id", "accountId", "scheduledAt", "subject",
                                                   "recipientSummary", "draft", "createdAt"}));
    // The default coder writes seconds since 2001.
    EXPECT_EQ(json["scheduledAt"], 800'000'000.0);
    EXPECT_EQ(ScheduledSendJob::fromJson(json), job);

    job.existingDraftId = "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4::Drafts::draft-1A2B3C4D";
    EXPECT_EQ(ScheduledSendJob::fromJson(job.toJson()), job);
    Json noCreated = job.toJson();
    noCreated.erase("createdAt");
    EXPECT_THROW(ScheduledSendJob::fromJson(noCreated), JsonDecodeError);
    Json textDate = job.toJson();
    // The date form is not detected from the value: an ISO 8601 string is rejected while the
    // numeric form is expected.
    textDate["scheduledAt"] = "2026-01-01T00:00:00Z";
    EXPECT_THROW(ScheduledSendJob::fromJson(textDate), JsonDecodeError);
}
