/*
 * Checks the clean-up and JSON form of mail signatures and saved searches. For both types,
 * normalized() trims the user-entered name, while reading JSON takes the stored text unchanged.
 * Tests therefore call normalized() themselves before looking at trimmed values. The types differ
 * on blank names: a signature gets a default name, a saved search keeps an empty one.
 */
#include "Models/MailSignature.h"
#include "Models/SavedSearchView.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::keysOf;
using tessary::testing::uuid;

namespace {
const Uuid signatureId = uuid("44444444-5555-4666-8777-888888888888");
const Uuid accountId = uuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");
} // namespace

TEST(MailSignature, NameTrimmedWithDefaultContentKept) {
    // Spaces, line breaks and the ideographic space U+3000 all count as blank, so nothing is left
    // and the default name steps in.
    EXPECT_EQ(
        (MailSignature{.id = signatureId, .accountId = accountId, .name = " \r\n\u3000", .updatedAt = Date()}
             .normalized()
             .name),
        "默认签名");
    // Only the ends are trimmed; the space between the two words stays.
    EXPECT_EQ(
        (MailSignature{.id = signatureId, .accountId = accountId, .name = "  工作 签名 ", .updatedAt = Date()}
             .normalized()
             .name),
        "工作 签名");
    // Content is left alone, because leading blank lines and trailing spaces are part of the
    // signature. The conventional "-- " separator line itself ends in a space.
    EXPECT_EQ((MailSignature{.id = signatureId,
                             .accountId = accountId,
                             .name = "x",
                             .content = "\n\n-- \nAnn  ",
                             .updatedAt = Date()}
                   .normalized()
                   .content),
              "\n\n-- \nAnn  ");
}

TEST(MailSignature, EqualityAndJson) {
    MailSignature a = MailSignature{.id = signatureId,
                                    .accountId = accountId,
                                    .name = "Work",
                                    .content = "-- \nAnn",
                                    .isDefault = true,
                                    .updatedAt = Date::fromSecondsSince1970(1e9)}
                          .normalized();
    MailSignature b = a;
    b.updatedAt = Date::fromSecondsSince1970(2e9);
    // Equality includes updatedAt, so two signatures with the same text but different times are
    // not equal.
    EXPECT_NE(a, b);
    Json json = a.toJson();
    EXPECT_EQ(keysOf(json),
              (std::set<std::string>{"id", "accountId", "name", "content", "isDefault", "updatedAt"}));
    EXPECT_EQ(MailSignature::fromJson(json), a);
    json["name"] = "";
    // The default name comes from normalized(), not from reading, so an empty stored name stays
    // empty.
    EXPECT_EQ(MailSignature::fromJson(json).name, "");
    json.erase("isDefault");
    EXPECT_THROW(MailSignature::fromJson(json), JsonDecodeError);
}

TEST(SavedSearchView, TrimmingIconAndJson) {
    SavedSearchView search = SavedSearchView{.id = signatureId,
                                             .name = "  发票 ",
                                             .query = "\tfrom:boss has:attachment \n",
                                             .icon = " magnifyingglass ",
                                             .createdAt = Date::fromSecondsSince1970(1e9)}
                                 .normalized();
    EXPECT_EQ(search.name, "发票");
    EXPECT_EQ(search.query, "from:boss has:attachment");
    // The icon is an identifier rather than typed text, and normalized() leaves its surrounding
    // spaces in place while trimming name and query.
    EXPECT_EQ(search.icon, " magnifyingglass ");
    EXPECT_EQ((SavedSearchView{.id = signatureId, .createdAt = Date()}.normalized().name), "");

    Json json = search.toJson();
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"id", "name", "query", "icon", "createdAt"}));
    EXPECT_EQ(SavedSearchView::fromJson(json), search);
    json["icon"] = nullptr;
    // The icon is required, so null is an error and not a request for a default.
    EXPECT_THROW(SavedSearchView::fromJson(json), JsonDecodeError);
}
