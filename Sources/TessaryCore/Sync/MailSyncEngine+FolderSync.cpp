// One folder at a time: the folder pass every sync runs (UIDVALIDITY, flag refresh, skip and
// incremental tests, header batches, folder record), the on-demand folder sync and older mail.
#include "Sync/MailSyncEngine.h"

#include "Protocols/TransportError.h"
#include "Storage/MailStore.h"
#include "Sync/HeaderWriter.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tessary {

namespace {

constexpr std::size_t headerBatchSize = 50;
constexpr int flagRefreshLimit = 60;

bool refreshesFlags(FolderRole role) { return role == FolderRole::inbox || role == FolderRole::archive; }

bool bothKnownAndEqual(std::uint32_t stored, std::uint32_t remote) { return stored != 0 && remote != 0 && stored == remote; }

// The last `count` entries of ascending UIDs: the newest ones.
std::vector<std::uint32_t> newest(const std::vector<std::uint32_t>& uids, std::int64_t count) {
    std::size_t keep = std::min<std::size_t>(uids.size(), static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    return {uids.end() - static_cast<std::ptrdiff_t>(keep), uids.end()};
}

} // namespace

bool MailSyncEngine::shouldSkipUnchangedFolderSearch(const MailFolder& folder, std::int64_t remoteExists,
                                                     std::uint32_t remoteUIDValidity, std::uint32_t remoteUIDNext,
                                                     std::int64_t localCount, std::int64_t targetWindow) {
    if (!bothKnownAndEqual(folder.uidValidity, remoteUIDValidity))
        return false;
    if (remoteExists == 0 && localCount == 0)
        return true;
    if (folder.highestUID == 0)
        return false;
    if (localCount < std::min(targetWindow, remoteExists))
        return false;
    // UIDNEXT decides whenever the server reports it: above the highest stored UID + 1 there may
    // be new mail, whatever the count says (an arrival and an expunge leave the count equal).
    if (remoteUIDNext != 0)
        return std::uint64_t(folder.highestUID) + 1 >= remoteUIDNext;
    if (refreshesFlags(folder.role))
        return false;
    return remoteExists == folder.totalCount;
}

bool MailSyncEngine::shouldUseIncrementalUIDSearch(const MailFolder& folder, std::int64_t /*remoteExists*/,
                                                   std::uint32_t remoteUIDValidity, std::int64_t localCount,
                                                   std::int64_t targetWindow) {
    if (!bothKnownAndEqual(folder.uidValidity, remoteUIDValidity) || folder.highestUID == 0)
        return false;
    return localCount >= std::min(targetWindow, std::max<std::int64_t>(folder.totalCount, 0));
}

std::int64_t MailSyncEngine::folderWindow(FolderRole role, std::int64_t maxMessages) {
    switch (role) {
    case FolderRole::inbox:
        return maxMessages;
    case FolderRole::sent:
    case FolderRole::drafts:
    case FolderRole::archive:
    case FolderRole::junk:
    case FolderRole::trash:
        return std::min<std::int64_t>(maxMessages, 300);
    case FolderRole::flagged:
    case FolderRole::custom:
        return std::min<std::int64_t>(maxMessages, 200);
    }
    return std::min<std::int64_t>(maxMessages, 200);
}

bool MailSyncEngine::uidValidityMatches(const IMAPSelectStatus& status, const MailFolder& folder) {
    return status.uidValidity == 0 || folder.uidValidity == 0 || status.uidValidity == folder.uidValidity;
}

namespace {

// Steps shared by the folder pass and the folder sync.
struct FolderOpening {
    IMAPSelectStatus status;
    MailFolder folder; // the working copy, reset when UIDVALIDITY changed
};

FolderOpening openFolder(MailStore& store, const MailFolder& folder, IMAPSelectStatus status) {
    FolderOpening opening{.status = std::move(status), .folder = folder};
    if (folder.uidValidity != 0 && opening.status.uidValidity != 0 && folder.uidValidity != opening.status.uidValidity) {
        store.resetFolderForUIDValidityChange(folder.id, opening.status.uidValidity);
        opening.folder.uidValidity = opening.status.uidValidity;
        opening.folder.highestUID = 0;
    }
    return opening;
}

FolderOpening openFolder(IMAPClient& client, MailStore& store, const MailFolder& folder) {
    return openFolder(store, folder, client.examine(folder.imapName));
}

// Aligns the read and starred state of the folder's newest stored messages with the server's;
// the store drops those the server no longer has. Best effort: any failure ends it quietly.
// False when it did not look at the folder's rows (they are as they were).
bool refreshRecentFlags(IMAPClient& client, MailStore& store, const FolderOpening& opening) {
    const MailFolder& folder = opening.folder;
    if (folder.highestUID == 0 || !bothKnownAndEqual(folder.uidValidity, opening.status.uidValidity)
        || !refreshesFlags(folder.role))
        return false;
    try {
        auto bounds = store.fetchRecentUIDBounds(folder.id, flagRefreshLimit);
        if (!bounds)
            return false;
        std::unordered_map<std::uint32_t, MailStore::RemoteFlags> remote;
        for (const auto& [uid, state] : client.fetchFlags(bounds->minUID, bounds->maxUID))
            remote[uid] = MailStore::RemoteFlags{.isRead = state.isRead, .isStarred = state.isStarred};
        store.reconcileRemoteFolderFlags(folder.id, remote, bounds->minUID, bounds->maxUID,
                                         static_cast<int>(opening.status.exists));
    } catch (...) {
    }
    return true;
}

struct FetchedBatches {
    std::size_t stored = 0;
    bool batchFailed = false;
    std::exception_ptr firstFailure; // the error of the first batch that failed
    std::uint32_t maxFetchedUID = 0;
};

enum class AfterAFailedBatch { goOn, storeNoMore };

// Header batches of 50, pipelined, each handed to the writer as it is parsed: a transport failure
// or a store failure ends the call (what the writer has not committed yet is rolled back), any other
// costs its batch only, or with `storeNoMore` the batches after it too. `then` is opened behind the
// last batch. The caller ends, closes or finishes the writer's folder.
template <typename OnRecord>
FetchedBatches
fetchInBatches(IMAPClient& client, const std::vector<std::uint32_t>& uids, const Uuid& accountId,
               const MailFolder& folder, HeaderWriter& writer, OnRecord&& onRecord,
               MailMessage (*record)(const IMAPFetchedMessage&, const Uuid&, const MailFolder&),
               AfterAFailedBatch afterFailure = AfterAFailedBatch::goOn,
               const std::optional<IMAPClient::MailboxToOpen>& then = std::nullopt) {
    std::vector<std::vector<std::uint32_t>> batches;
    for (std::size_t start = 0; start < uids.size(); start += headerBatchSize)
        batches.emplace_back(uids.begin() + static_cast<std::ptrdiff_t>(start),
                             uids.begin() + static_cast<std::ptrdiff_t>(std::min(uids.size(), start + headerBatchSize)));
    FetchedBatches result;
    // A server answering pipelined FETCHes together may put a later batch's headers in an earlier
    // one. Where nothing may follow a failed batch, each header waits for its own batch's turn.
    const bool storesNoMore = afterFailure == AfterAFailedBatch::storeNoMore;
    std::unordered_map<std::uint32_t, std::size_t> batchOfUID;
    std::map<std::size_t, std::vector<IMAPFetchedMessage>> waitingForTheirTurn;
    if (storesNoMore)
        for (std::size_t index = 0; index < batches.size(); ++index)
            for (std::uint32_t uid : batches[index])
                batchOfUID.emplace(uid, index);
    auto hand = [&](std::vector<MailMessage> records) {
        if (records.empty())
            return;
        result.stored += records.size();
        writer.hand(std::move(records));
    };
    client.fetchHeaderBatches(batches, [&](std::size_t index, IMAPClient::HeaderBatch batch) {
        if (batch.error) {
            if (!result.batchFailed)
                result.firstFailure = batch.error;
            result.batchFailed = true;
            return;
        }
        if (storesNoMore) {
            if (result.batchFailed)
                return;
            std::vector<IMAPFetchedMessage> due;
            if (auto waiting = waitingForTheirTurn.find(index); waiting != waitingForTheirTurn.end()) {
                due = std::move(waiting->second);
                waitingForTheirTurn.erase(waiting);
            }
            for (auto& header : batch.headers) {
                auto owner = batchOfUID.find(header.uid);
                if (owner != batchOfUID.end() && owner->second > index)
                    waitingForTheirTurn[owner->second].push_back(std::move(header));
                else
                    due.push_back(std::move(header));
            }
            batch.headers = std::move(due);
        }
        // A server answering several pipelined FETCHes at once puts their headers in one batch:
        // handed over in parts, the first ones are stored while the rest are parsed.
        std::vector<MailMessage> records;
        for (const auto& header : batch.headers) {
            MailMessage message = record(header, accountId, folder);
            result.maxFetchedUID = std::max(result.maxFetchedUID, header.uid);
            onRecord(header, message);
            records.push_back(std::move(message));
            if (records.size() == headerBatchSize)
                hand(std::exchange(records, {}));
        }
        hand(std::move(records));
    }, then);
    return result;
}

// Step 11 of a pass: the folder's bookkeeping after its batches.
MailFolder storeFolderRecord(MailStore& store, FolderOpening& opening, std::uint32_t oldHighestUID,
                             const FetchedBatches& fetched) {
    MailFolder& folder = opening.folder;
    if (!fetched.batchFailed && fetched.maxFetchedUID != 0)
        folder.highestUID = std::max(oldHighestUID, fetched.maxFetchedUID);
    folder.uidValidity = opening.status.uidValidity;
    folder.totalCount = std::max(folder.totalCount, opening.status.exists);
    store.upsertFolders({folder});
    return folder;
}

// What the pass of `folder` sends first, to be sent ahead: a folder never opened before is
// searched whole right behind its EXAMINE.
std::optional<IMAPClient::MailboxToOpen> mailboxToOpen(const MailFolder* folder) {
    if (!folder)
        return std::nullopt;
    IMAPClient::MailboxToOpen next{.mailbox = folder->imapName};
    if (folder->uidValidity == 0)
        next.searchAfterUID = 0;
    return next;
}

} // namespace

MailSyncEngine::FolderPassTail::FolderPassTail(std::shared_ptr<MailFolder> record,
                                               std::shared_future<void> stored)
    : m_record(std::move(record)), m_stored(std::move(stored)) {}

MailFolder MailSyncEngine::FolderPassTail::finish() {
    m_stored.get();
    return *m_record;
}

std::unique_ptr<HeaderWriter> MailSyncEngine::makeHeaderWriter(const Uuid& accountId) {
    return std::make_unique<HeaderWriter>(
        m_store, [this, accountId] { return isAccountWorkCancelled(accountId); }, headerBatchSize);
}

MailFolder MailSyncEngine::syncFolderPass(IMAPClient& client, const MailAccount& account, const MailFolder& folder,
                                          std::int64_t maxMessages, std::vector<MailMessage>* newUnread) {
    std::unique_ptr<HeaderWriter> writer = makeHeaderWriter(account.id);
    return startFolderPass(client, account, folder, maxMessages, newUnread, *writer, nullptr)->finish();
}

std::unique_ptr<MailSyncEngine::FolderPassTail>
MailSyncEngine::startFolderPass(IMAPClient& client, const MailAccount& account, const MailFolder& folder,
                                std::int64_t maxMessages, std::vector<MailMessage>* newUnread,
                                HeaderWriter& writer, std::unordered_set<std::uint32_t>* knownUIDs,
                                const MailFolder* next) {
    // A pass that fails stores nothing more of its folder; the writer goes on with the next one.
    struct GiveUpUnlessEnded {
        HeaderWriter& writer;
        bool ended = false;
        ~GiveUpUnlessEnded() {
            if (!ended)
                writer.abandonFolder();
        }
    } giveUp{writer};
    // A folder never opened before gets the whole search (it cannot be skipped, nor be
    // incremental), so the search goes out right behind the EXAMINE.
    std::optional<std::vector<std::uint32_t>> searched;
    FolderOpening opening;
    if (folder.uidValidity == 0) {
        IMAPClient::ExaminedMailbox examined = client.examineAndSearchUIDs(folder.imapName, 0);
        opening = openFolder(m_store, folder, std::move(examined.status));
        searched = std::move(examined.uids);
    } else {
        opening = openFolder(client, m_store, folder);
    }
    const IMAPSelectStatus& status = opening.status;
    MailFolder& copy = opening.folder;
    const std::uint32_t oldHighestUID = copy.highestUID;
    // A new UIDVALIDITY emptied the folder; the flag refresh may drop rows.
    const bool reset = copy.uidValidity != folder.uidValidity;
    const bool rowsChanged = refreshRecentFlags(client, m_store, opening) || reset;

    std::unordered_set<std::uint32_t> known;
    if (knownUIDs && !rowsChanged) {
        known = std::move(*knownUIDs);
    } else {
        try {
            known = m_store.existingMessageUIDs(copy.id);
        } catch (...) {
        }
    }
    const std::int64_t window = folderWindow(copy.role, maxMessages);
    const auto localCount = static_cast<std::int64_t>(known.size());

    FetchedBatches fetched;
    if (!shouldSkipUnchangedFolderSearch(copy, status.exists, status.uidValidity, status.uidNext, localCount, window)) {
        std::uint32_t after =
            shouldUseIncrementalUIDSearch(copy, status.exists, status.uidValidity, localCount, window) ? copy.highestUID : 0;
        std::vector<std::uint32_t> found =
            searched && after == 0 ? std::move(*searched) : client.searchAllUIDs(after);
        std::vector<std::uint32_t> missing;
        for (std::uint32_t uid : newest(found, window))
            if (!known.contains(uid))
                missing.push_back(uid);
        // Only mail above the old highest UID of an unchanged mailbox is new; a first sync and the
        // first after a UIDVALIDITY change report none.
        const bool reportsNewMail = copy.role == FolderRole::inbox && oldHighestUID != 0
                                    && bothKnownAndEqual(status.uidValidity, copy.uidValidity) && newUnread;
        if (!missing.empty())
            fetched = fetchInBatches(
                client, missing, account.id, copy, writer,
                [&](const IMAPFetchedMessage& header, const MailMessage& message) {
                    if (reportsNewMail && !header.isRead() && header.uid > oldHighestUID)
                        newUnread->push_back(message);
                },
                &MailSyncEngine::headerRecord, AfterAFailedBatch::goOn, mailboxToOpen(next));
    }
    // The folder record follows the folder's last headers, on the writer's thread.
    auto record = std::make_shared<MailFolder>(opening.folder);
    std::shared_future<void> stored =
        writer.endFolder([this, record, opening = std::move(opening), oldHighestUID, fetched]() mutable {
            *record = storeFolderRecord(m_store, opening, oldHighestUID, fetched);
        });
    giveUp.ended = true;
    return std::make_unique<FolderPassTail>(std::move(record), std::move(stored));
}

std::int64_t MailSyncEngine::syncFolder(const MailFolder& folder, const MailAccount& account, std::int64_t maxMessages) {
    if (account.isDemo)
        return 0;
    AccountOperation operation(*this, account.id);
    GateHold hold(*this, account);
    IMAPSession session = connectAndAuthenticateIMAP(account, std::nullopt, serverTimeout);
    FolderOpening opening = openFolder(session.client(), m_store, folder);
    const std::uint32_t oldHighestUID = opening.folder.highestUID;
    refreshRecentFlags(session.client(), m_store, opening);

    // No window, known-UID step or skip test here: the newest UIDs are fetched again, so flags
    // changed elsewhere reach the stored rows (which keep their bodies and local marks).
    std::uint32_t after = oldHighestUID != 0 && bothKnownAndEqual(opening.folder.uidValidity, opening.status.uidValidity)
                              ? oldHighestUID
                              : 0;
    std::vector<std::uint32_t> candidates = newest(session->searchAllUIDs(after), maxMessages);
    FetchedBatches fetched;
    if (!candidates.empty()) {
        HeaderWriter writer(m_store, [this, &account] { return isAccountWorkCancelled(account.id); });
        fetched = fetchInBatches(
            session.client(), candidates, account.id, opening.folder, writer,
            [](const IMAPFetchedMessage&, const MailMessage&) {}, &MailSyncEngine::headerRecord);
        writer.finish();
    }
    storeFolderRecord(m_store, opening, oldHighestUID, fetched);
    session.logout();
    return static_cast<std::int64_t>(fetched.stored);
}

std::int64_t MailSyncEngine::loadOlderMessages(const MailFolder& folder, const MailAccount& account, std::int64_t pageSize) {
    if (account.isDemo)
        return 0;
    std::optional<std::uint32_t> lowest = m_store.lowestUID(folder.id);
    if (!lowest || *lowest < 2)
        return 0;
    AccountOperation operation(*this, account.id);
    GateHold hold(*this, account, false, GateHold::OlderMailConnection::mayUse);
    // The page before left its connection signed in; it serves this page only when the account
    // still signs in as it did (server, user and secret). Each page opens the folder again: a
    // session sees mail expunged elsewhere go only when it reopens the mailbox.
    Bytes identity = signInIdentity(account);
    std::optional<IMAPSession> session = takeKeptConnection(account.id, identity);
    IMAPClient::ExaminedMailbox examined;
    if (session) {
        try {
            examined = (*session)->examineAndSearchOlderUIDs(folder.imapName, *lowest);
        } catch (const TransportError&) {
            // It went while it was quiet (the server restarted or dropped it): nothing of this
            // page was asked yet, so the page starts over on a new connection.
            session.reset();
        }
    }
    if (!session) {
        // The folder is opened and searched right behind the sign-in, the search behind the EXAMINE.
        session.emplace(connectAndAuthenticateIMAP(
            account, std::nullopt, serverTimeout,
            IMAPClient::MailboxToOpen{.mailbox = folder.imapName, .searchBeforeUID = *lowest}));
        examined = (*session)->examineAndSearchOlderUIDs(folder.imapName, *lowest);
    }
    // The search's answer counts only under the same UIDVALIDITY: older UIDs of another name other
    // messages, and the next sync resets the folder.
    std::vector<std::uint32_t> page;
    if (uidValidityMatches(examined.status, folder))
        page = newest(examined.uids, pageSize);
    if (page.empty()) {
        keepConnection(account.id, std::move(*session), std::move(identity));
        return 0;
    }
    // Newest first, and nothing after a batch that failed: what goes in stays next to the mail
    // stored before, so the next page starts right below it instead of leaving a gap.
    std::reverse(page.begin(), page.end());
    FetchedBatches fetched;
    {
        std::unique_ptr<HeaderWriter> writer = makeHeaderWriter(account.id);
        fetched = fetchInBatches(
            session->client(), page, account.id, folder, *writer, [](const IMAPFetchedMessage&, const MailMessage&) {},
            &MailSyncEngine::headerRecord, AfterAFailedBatch::storeNoMore);
        if (fetched.firstFailure) {
            // A refused batch ends the page and its connection: the next one starts afresh.
            writer->close();
            session->logout();
            writer->wait();
            std::rethrow_exception(fetched.firstFailure);
        }
        writer->finish();
    }
    keepConnection(account.id, std::move(*session), std::move(identity));
    return static_cast<std::int64_t>(fetched.stored);
}

} // namespace tessary
