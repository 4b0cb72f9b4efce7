// The pure decisions of a folder pass: skip, incremental search, windows, the UIDVALIDITY guard of
// UID commands, and the header record every sync stores.
#include "Sync/MailSyncEngine.h"

#include "MailModelBuilders.h"
#include "MailSyncEngineProbe.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessary {
namespace {

using testing::makeAccount;
using testing::makeFolder;

// Builds a folder as an earlier pass would have left it: the UIDVALIDITY it was synced under, the
// highest UID fetched and the server's message count at that time. Zeros for all three stand for a
// folder that was never synced. The role matters as much as the numbers, because the skip decision
// treats roles differently.
MailFolder folderWith(FolderRole role, std::uint32_t uidValidity, std::uint32_t highestUID, std::int64_t totalCount) {
    MailFolder folder = makeFolder(makeAccount(), role == FolderRole::inbox ? "INBOX" : "Box", role);
    folder.uidValidity = uidValidity;
    folder.highestUID = highestUID;
    folder.totalCount = totalCount;
    return folder;
}

// A skip needs a known and equal UIDVALIDITY, enough stored messages and no sign of new mail.
// Enough means the smaller of the server's count and the window: 9 stored of 10 with a window of
// 200 is too few, while 300 stored of 900 with a window of 300 is complete. When UIDNEXT is 0 the
// server gave none, and an equal count then suffices for the custom folder but not for inbox or
// archive.
TEST(FolderPassDecisions, SkipUnchangedFolder) {
    // In the row that uses this value, adding one to the highest UID in 32 bits would give 0, and
    // a UIDNEXT of 4294967295 would then look like new mail. The expected skip holds only if that
    // comparison does not wrap.
    constexpr std::uint32_t maxUID = std::numeric_limits<std::uint32_t>::max();
    // The rows are filled by position and five neighbouring fields are integers, so a swapped pair
    // still compiles and quietly tests something else. After the folder come the server's answers
    // (exists, uidValidity, uidNext), then the local side (localCount, window).
    struct Case {
        const char* name;
        MailFolder folder;
        std::int64_t exists;
        std::uint32_t uidValidity;
        std::uint32_t uidNext;
        std::int64_t localCount;
        std::int64_t window;
        bool skip;
    };
    const Case cases[] = {
        {"new folder", folderWith(FolderRole::custom, 0, 0, 0), 0, 7, 1, 0, 200, false},
        {"server without UIDVALIDITY", folderWith(FolderRole::custom, 7, 10, 10), 10, 0, 11, 10, 200, false},
        {"UIDVALIDITY changed", folderWith(FolderRole::custom, 7, 10, 10), 10, 8, 11, 10, 200, false},
        {"empty and nothing stored", folderWith(FolderRole::inbox, 7, 0, 0), 0, 7, 0, 0, 500, true},
        {"nothing fetched yet", folderWith(FolderRole::custom, 7, 0, 0), 3, 7, 4, 0, 200, false},
        {"too few stored", folderWith(FolderRole::custom, 7, 10, 10), 10, 7, 11, 9, 200, false},
        {"UIDNEXT right above the highest UID", folderWith(FolderRole::inbox, 7, 10, 10), 10, 7, 11, 10, 500, true},
        {"highest possible UID does not wrap", folderWith(FolderRole::inbox, 7, maxUID, 10), 10, 7, maxUID, 10, 500, true},
        {"custom, equal count, no UIDNEXT", folderWith(FolderRole::custom, 7, 10, 10), 10, 7, 0, 10, 200, true},
        {"custom, other count, no UIDNEXT", folderWith(FolderRole::custom, 7, 10, 10), 11, 7, 0, 10, 200, false},
        {"inbox, equal count, no UIDNEXT", folderWith(FolderRole::inbox, 7, 10, 10), 10, 7, 0, 10, 500, false},
        {"archive, equal count, no UIDNEXT", folderWith(FolderRole::archive, 7, 10, 10), 10, 7, 0, 10, 300, false},
        // An arrival and an expunge elsewhere leave the count equal; UIDNEXT shows the new mail.
        {"custom, equal count, UIDNEXT above", folderWith(FolderRole::custom, 7, 10, 10), 10, 7, 12, 10, 200, false},
        {"window smaller than the folder", folderWith(FolderRole::trash, 7, 900, 900), 900, 7, 901, 300, 300, true},
    };
    // EXPECT lets the loop go on after a failure, so the streamed name is what tells which row
    // broke.
    for (const auto& item : cases)
        EXPECT_EQ(MailSyncEngine::shouldSkipUnchangedFolderSearch(item.folder, item.exists, item.uidValidity,
                                                                  item.uidNext, item.localCount, item.window),
                  item.skip)
            << item.name;
}

// Searching only above the highest stored UID is right when nothing below it is missing, since
// such a search would never find the gaps. With a total of 10 and a window of 500, 8 stored
// messages force a full search; with a total of 900 and a window of 200, 200 stored are enough. A
// total of -3 is taken as 0, so 0 stored already satisfies it.
TEST(FolderPassDecisions, IncrementalSearch) {
    struct Case {
        const char* name;
        MailFolder folder;
        std::uint32_t uidValidity;
        std::int64_t localCount;
        std::int64_t window;
        bool incremental;
    };
    const Case cases[] = {
        {"new folder", folderWith(FolderRole::inbox, 0, 0, 0), 7, 0, 500, false},
        {"UIDVALIDITY changed", folderWith(FolderRole::inbox, 7, 10, 10), 8, 10, 500, false},
        {"nothing fetched yet", folderWith(FolderRole::inbox, 7, 0, 0), 7, 0, 500, false},
        {"all stored", folderWith(FolderRole::inbox, 7, 10, 10), 7, 10, 500, true},
        {"window reached", folderWith(FolderRole::custom, 7, 900, 900), 7, 200, 200, true},
        {"gaps below the window", folderWith(FolderRole::inbox, 7, 10, 10), 7, 8, 500, false},
        {"negative total counts as zero", folderWith(FolderRole::inbox, 7, 10, -3), 7, 0, 500, true},
    };
    // The second argument is the same 99 for every row, so the differing results come from the
    // other inputs.
    for (const auto& item : cases)
        EXPECT_EQ(MailSyncEngine::shouldUseIncrementalUIDSearch(item.folder, 99, item.uidValidity, item.localCount,
                                                                item.window),
                  item.incremental)
            << item.name;
}

// The requested limit is cut to a ceiling that depends on the role: 500 becomes 300 for trash and
// 200 for flagged, but stays 500 for the inbox. A request below the ceiling passes unchanged, as
// 100 does for sent, and 0 stays 0.
TEST(FolderPassDecisions, WindowByRole) {
    EXPECT_EQ(MailSyncEngine::folderWindow(FolderRole::inbox, 500), 500);
    EXPECT_EQ(MailSyncEngine::folderWindow(FolderRole::trash, 500), 300);
    EXPECT_EQ(MailSyncEngine::folderWindow(FolderRole::sent, 100), 100);
    EXPECT_EQ(MailSyncEngine::folderWindow(FolderRole::custom, 150), 150);
    EXPECT_EQ(MailSyncEngine::folderWindow(FolderRole::flagged, 500), 200);
    EXPECT_EQ(MailSyncEngine::folderWindow(FolderRole::inbox, 0), 0);
}

// UIDs mean nothing under another UIDVALIDITY, so two known values that differ, 7 and 8, must
// block the command. A 0 on either side means the value is unknown and does not block.
TEST(FolderPassDecisions, UIDCommandsNeedTheSameUIDValidity) {
    MailFolder folder = folderWith(FolderRole::inbox, 7, 10, 10);
    EXPECT_TRUE(MailSyncEngineProbe::uidValidityMatches(IMAPSelectStatus{.exists = 1, .uidValidity = 7}, folder));
    EXPECT_FALSE(MailSyncEngineProbe::uidValidityMatches(IMAPSelectStatus{.exists = 1, .uidValidity = 8}, folder));
    EXPECT_TRUE(MailSyncEngineProbe::uidValidityMatches(IMAPSelectStatus{.exists = 1, .uidValidity = 0}, folder));
    // Now the stored side is the unknown one, so the server's 8, refused above, is accepted.
    folder.uidValidity = 0;
    EXPECT_TRUE(MailSyncEngineProbe::uidValidityMatches(IMAPSelectStatus{.exists = 1, .uidValidity = 8}, folder));
}

// Builds one fetch result with a fixed header block. Extra headers go in last and must be empty or
// end in CRLF: the CRLF added after them is the blank line that closes the block, and without
// their own ending it would merely finish their line.
IMAPFetchedMessage fetched(std::uint32_t uid, std::set<std::string> flags, const std::string& extraHeaders) {
    std::string header = "From: Alice <alice@example.com>\r\nTo: Bob <bob@example.com>, carol@example.com\r\n"
                         "Cc: Dan <dan@example.com>\r\nSubject: =?UTF-8?B?5L2g5aW9?=\r\n"
                         "Date: Tue, 2 Jan 2024 10:00:00 +0000\r\nMessage-ID: <m1@example.com>\r\n"
                         "In-Reply-To: <m0@example.com>\r\nReferences: <r@example.com> <m0@example.com>\r\n" +
                         extraHeaders + "\r\n";
    return IMAPFetchedMessage{.uid = uid, .flags = std::move(flags), .size = 4321, .rawData = bytesFromString(header)};
}

// Flags, UID and size come from the fetch result, the rest from parsing the header bytes, with the
// account and folder supplying the ids and role.
TEST(HeaderRecord, EveryFieldFromTheHeaderAndTheFetch) {
    MailAccount account = makeAccount();
    MailFolder folder = makeFolder(account, "Archive", FolderRole::archive);
    auto records = MailSyncEngineProbe::parseHeaderBatch(
        {fetched(42, {"\\seen", "\\flagged"}, "Content-Type: Multipart/MIXED; boundary=\"b1\"\r\n")}, account.id, folder);
    ASSERT_EQ(records.size(), 1u);
    const MailMessage& record = records[0];
    // The id joins folder id and UID, so the same message fetched again from this folder gets the
    // same id.
    EXPECT_EQ(record.id, folder.id + "::42");
    EXPECT_EQ(record.accountId, account.id);
    EXPECT_EQ(record.folderId, folder.id);
    EXPECT_EQ(record.folderRole, FolderRole::archive);
    EXPECT_EQ(record.uid, 42u);
    EXPECT_EQ(record.messageIdHeader, "<m1@example.com>");
    EXPECT_EQ(record.inReplyTo, "<m0@example.com>");
    EXPECT_EQ(record.references, "<r@example.com> <m0@example.com>");
    EXPECT_EQ(record.subject, "你好");
    EXPECT_EQ(record.from, testing::address("Alice", "alice@example.com"));
    // One recipient has a display name and the other is a bare address; both must be counted.
    EXPECT_EQ(record.to.size(), 2u);
    EXPECT_EQ(record.cc, std::vector<EmailAddress>{testing::address("Dan", "dan@example.com")});
    EXPECT_EQ(record.date, Date::fromSecondsSince1970(1704189600));
    EXPECT_FALSE(record.textBody);
    EXPECT_FALSE(record.htmlBody);
    EXPECT_TRUE(record.isRead);
    EXPECT_TRUE(record.isStarred);
    // The multipart/mixed type alone sets this, whatever its letter case. The attachment list
    // checked below stays empty because no body has been loaded.
    EXPECT_TRUE(record.hasAttachments);
    EXPECT_FALSE(record.isBodyLoaded);
    EXPECT_EQ(record.size, 4321);
    EXPECT_TRUE(record.attachments.empty());
    // The four optional fields are joined with OR, so one false result shows that none of them is
    // set.
    EXPECT_FALSE(record.colorLabel || record.snoozeUntil || record.privateNote || record.readReceiptTo);
    EXPECT_FALSE(record.readReceiptSent);
}

// Other multipart types, such as alternative and related, must not be reported as having
// attachments. The empty flag set must leave each message unread and unstarred.
TEST(HeaderRecord, AttachmentsOnlyFromMultipartMixedAndFlagsFromTheFetch) {
    MailAccount account = makeAccount();
    MailFolder folder = makeFolder(account, "INBOX", FolderRole::inbox);
    struct Case {
        const char* name;
        std::string contentType;
        bool hasAttachments;
    };
    // The mixed row also folds its header over two lines, so the type has to be recognised when
    // the boundary parameter sits on the continuation line.
    const Case cases[] = {
        {"no Content-Type", "", false},
        {"mixed in mixed case with boundary", "Content-Type: multipart/Mixed;\r\n boundary=x\r\n", true},
        {"alternative", "Content-Type: multipart/alternative; boundary=x\r\n", false},
        {"related", "Content-Type: multipart/related; boundary=x\r\n", false},
    };
    for (const auto& item : cases) {
        auto records = MailSyncEngineProbe::parseHeaderBatch({fetched(1, {}, item.contentType)}, account.id, folder);
        // ASSERT leaves the test here if the batch came back empty, before the index below could
        // read past the end.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].hasAttachments, item.hasAttachments) << item.name;
        EXPECT_FALSE(records[0].isRead) << item.name;
        EXPECT_FALSE(records[0].isStarred) << item.name;
    }
    EXPECT_TRUE(MailSyncEngineProbe::parseHeaderBatch({}, account.id, folder).empty());
    // The largest UID is put first on purpose: sorting by UID would swap the two records, and
    // passing it through a signed 32-bit number would put -1 in the id.
    auto last = MailSyncEngineProbe::parseHeaderBatch(
        {fetched(4294967295u, {}, ""), fetched(3, {}, "")}, account.id, folder);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].id, folder.id + "::4294967295");
    EXPECT_EQ(last[1].uid, 3u); // input order kept
}

} // namespace
} // namespace tessary
