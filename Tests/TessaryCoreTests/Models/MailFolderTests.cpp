/*
 * Checks folder roles and mail folders: the texts, lookup and sidebar-style ordering of roles, how
 * a folder gets its id, and its equality, hash and JSON form. folderNamed() supplies folders that
 * differ in their IMAP name alone. It leaves the id unset, so normalized() has to derive it from
 * the account and that name. The JSON test starts from one valid object and damages one key at a
 * time.
 */
#include "Models/MailFolder.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessary;
using tessary::testing::keysOf;
using tessary::testing::uuid;

namespace {
const Uuid accountId = uuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");

// The counts and UID values are all different and not zero, so two numeric fields swapped in the
// JSON code would break the round trip.
MailFolder folderNamed(std::string imapName) {
    return MailFolder{.accountId = accountId,
                      .imapName = std::move(imapName),
                      .displayName = "Archive",
                      .delimiter = "/",
                      .role = FolderRole::archive,
                      .unreadCount = 2,
                      .totalCount = 10,
                      .uidValidity = 77,
                      .highestUID = 4096}
        .normalized();
}
} // namespace

TEST(FolderRole, TextsAndRawValueLookup) {
    EXPECT_EQ(localizedName(FolderRole::inbox), "收件箱");
    EXPECT_EQ(localizedName(FolderRole::custom), "自定义文件夹");
    EXPECT_EQ(sfSymbol(FolderRole::junk), "exclamationmark.octagon.fill");
    // The lookup is exact: other case, a leading space or an unknown word gives nullopt, with no
    // fallback to the custom role.
    EXPECT_EQ(fromRawValue<FolderRole>("junk"), FolderRole::junk);
    EXPECT_EQ(fromRawValue<FolderRole>("JUNK"), std::nullopt);
    EXPECT_EQ(fromRawValue<FolderRole>(" junk"), std::nullopt);
    EXPECT_EQ(fromRawValue<FolderRole>("spam"), std::nullopt);
}

TEST(FolderRole, SortPriorityOrder) {
    std::vector<FolderRole> roles(allCases<FolderRole>().begin(), allCases<FolderRole>().end());
    // A stable sort keeps roles of equal priority in the order allCases lists them, which makes
    // the result the same on every run.
    std::stable_sort(roles.begin(), roles.end(),
                     [](FolderRole a, FolderRole b) { return sortPriority(a) < sortPriority(b); });
    EXPECT_EQ(roles, (std::vector<FolderRole>{FolderRole::inbox, FolderRole::flagged, FolderRole::drafts,
                                              FolderRole::sent, FolderRole::archive, FolderRole::junk,
                                              FolderRole::trash, FolderRole::custom}));
    EXPECT_EQ(sortPriority(FolderRole::custom), 10);
}

// The IMAP name is appended untouched, even when it is empty or holds the separator itself. In an
// id that ends in ::a::b, only the first pair of colons marks the end of the account part.
TEST(MailFolder, IdentifierJoinsUpperCaseUuidAndImapNameUnchanged) {
    EXPECT_EQ(folderNamed("Archive/Old").id, "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4::Archive/Old");
    EXPECT_EQ(folderNamed("a::b").id, "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4::a::b");
    EXPECT_EQ(folderNamed("").id, "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4::");
    // The account id is given in lower case but appears in capitals in the folder id, so the
    // spelling of the UUID cannot lead to two ids for one folder.
    MailFolder fromLower = MailFolder{.accountId = uuid("0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4"),
                                      .imapName = "INBOX",
                                      .role = FolderRole::inbox}
                               .normalized();
    EXPECT_EQ(fromLower.id, "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4::INBOX");
}

TEST(MailFolder, LaterRenameKeepsId) {
    MailFolder folder = folderNamed("Old");
    // The id was stored by normalized() and is not computed on access, so a later change of the
    // name leaves it alone.
    folder.imapName = "New";
    EXPECT_EQ(folder.id, "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4::Old");
}

TEST(MailFolder, EqualityAndHashCoverCounts) {
    MailFolder a = folderNamed("X");
    MailFolder b = a;
    EXPECT_EQ(std::hash<MailFolder>{}(a), std::hash<MailFolder>{}(b));
    // Equality covers the counts too, so a folder with one more unread message is a different
    // value although its id is the same.
    b.unreadCount += 1;
    EXPECT_NE(a, b);
}

TEST(MailFolder, JsonRoundTripAndStrictDecoding) {
    MailFolder folder = folderNamed("Archive/Old");
    // The largest 32-bit value must survive the round trip. A signed 32-bit step on the way would
    // spoil it.
    folder.uidValidity = 4294967295u;
    Json json = folder.toJson();
    EXPECT_EQ(keysOf(json),
              (std::set<std::string>{"id", "accountId", "imapName", "displayName", "delimiter", "role",
                                     "unreadCount", "totalCount", "uidValidity", "highestUID"}));
    EXPECT_EQ(json["role"], "archive");
    EXPECT_EQ(json["accountId"], "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");
    EXPECT_EQ(MailFolder::fromJson(json), folder);

    struct Case {
        const char* situation;
        const char* key;
        Json value;
    };
    // A null value in this table means that the key is removed. 4294967296 is one more than 32
    // bits can hold and must be refused, not wrapped round to 0. Text is not converted to a
    // number, and role names are matched in exact case.
    const Case failures[] = {
        {"missing highestUID", "highestUID", Json()},
        {"role in capitals", "role", "Inbox"},
        {"uidValidity above 32 bits", "uidValidity", 4294967296LL},
        {"negative highestUID", "highestUID", -1},
        {"count as text", "unreadCount", "2"},
        {"bad account uuid", "accountId", "0A1B2C3D"},
    };
    for (const Case& failure : failures) {
        // Each case damages a fresh copy, so exactly one thing is wrong at a time.
        Json broken = json;
        if (failure.value.is_null())
            broken.erase(failure.key);
        else
            broken[failure.key] = failure.value;
        EXPECT_THROW(MailFolder::fromJson(broken), JsonDecodeError) << failure.situation;
    }
}
