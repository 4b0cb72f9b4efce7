// Custom folders of an account, the mail rules with their preview and manual run, and the
// contacts with VIP marks and import.
#include "ViewModels/WorkspaceArea.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/UserCall.h"

#include <QPointer>

#include <unordered_set>

namespace tessary {

namespace {

// Carries out what the user does to custom folders, mail rules and contacts, and publishes the
// result. Folder changes and the manual rule run go through the engine and are followed by
// reloadAll, whereas rule and contact changes write to the store, read the list back and hand it
// to a setter. These calls run through attemptUserCall with a failure text; the preview and the
// import use onWorker and show no banner. The object behindinding beginStoreWork must be obtained
// before the work and is held until the coroutine ends. State can change during a co_await, so
// code that goes on afterwards checks the area, engine or store again.
QString text(const std::string& value) { return QString::fromStdString(value); }

// Addresses compare ignoring case everywhere in the address book.
QString addressKey(const std::string& address) { return text(address).toLower(); }

// The name a contact banner shows: the address when the name is empty.
QString contactLabel(const MailContact& contact) { return text(contact.name.empty() ? contact.email : contact.name); }

// Carries the rule's own keywords and match mode and leaves the other fields at their defaults, so
// a caller gets a usable result when there is no store or the query throws.
MailRulePreviewResult emptyPreview(const MailRule& rule) {
    return MailRulePreviewResult{.keywords = rule.parsedKeywords(), .matchMode = rule.matchMode};
}

} // namespace

// Keeps references to all four arguments, so each of them has to outlive this object.
WorkspaceArea::WorkspaceArea(AreaContext& context, AccountsArea& accounts, Navigation& navigation, ReaderArea& reader)
    : m_context(context), m_accounts(accounts), m_navigation(navigation), m_reader(reader) {}

// ---- Folders ---------------------------------------------------------------------------------

QCoro::Task<> WorkspaceArea::createCustomFolder(QString name, MailAccount account) {
    // Without an engine, or with a name that is blank after trimming, the call ends without a
    // banner. The trimmed name is the one sent, so "  Work " creates "Work".
    if (!m_context.engine()) co_return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) co_return;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<WorkspaceArea> self(this);
    const auto engine = m_context.engine();

    // The lambda owns copies of the engine handle, the account and the name, so it does not depend
    // on this area while the call runs.
    auto create = [engine, account, folderName = trimmed.toStdString()] {
        return engine->createFolder(folderName, account);
    };
    const QString failureRow = QStringLiteral("新建文件夹失败：%1");
    std::optional<MailFolder> created = co_await m_context.attemptUserCall(create, failureRow, AreaContext::CallOwner::engine);
    if (!created) co_return;

    co_await m_context.reloadAll(false);
    // The reload suspends, and by the time it resumes the area may be gone or another engine in
    // place. The banner would then describe an account set that is no longer shown, so it is
    // dropped.
    if (!self || m_context.engine() != engine) co_return;
    // The banner takes the name from the created folder that the engine returned, not from the
    // text the user typed.
    m_context.showBanner(L10n::shared().t(QStringLiteral("已在「%1」新建文件夹「%2」"), text(account.displayName), text(created->displayName)));
}

QCoro::Task<> WorkspaceArea::deleteCustomFolder(MailFolder folder, MailAccount account) {
    if (!m_context.engine()) co_return;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<WorkspaceArea> self(this);
    const auto engine = m_context.engine();

    auto remove = [engine, folder, account] { engine->deleteFolder(folder, account); };
    const QString failureRow = QStringLiteral("删除文件夹失败：%1");
    // Navigation and lists are touched only after the engine call has succeeded; after a failure
    // the folder stays selected and listed as before.
    if (!co_await m_context.attemptUserCall(remove, failureRow, AreaContext::CallOwner::engine)) co_return;

    // Comes before the reload, so the navigation has already let go of the folder when the
    // coroutine next suspends.
    m_navigation.forgetFolder(folder.id, account.id);
    co_await m_context.reloadAll(false);
    if (!self || m_context.engine() != engine) co_return;
    m_context.showBanner(L10n::shared().t(QStringLiteral("已删除文件夹「%1」"), text(folder.displayName)));
}

// Renames through the engine, then carries the open folder and the open message over to their new
// ids before reloading. The mapping from old to new ids is built from the folder lists as they
// stood before the reload, so these steps cannot change places.
QCoro::Task<> WorkspaceArea::renameCustomFolder(MailFolder folder, QString newName, MailAccount account) {
    if (!m_context.engine()) co_return;
    const QString trimmed = newName.trimmed();
    // An unchanged name counts as nothing to do and never reaches the engine. The comparison is
    // case-sensitive, so changing "work" to "Work" is still a rename.
    if (trimmed.isEmpty() || trimmed == text(folder.displayName)) co_return;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<WorkspaceArea> self(this);
    const auto engine = m_context.engine();

    auto rename = [engine, folder, account, folderName = trimmed.toStdString()] {
        return engine->renameFolder(folder, folderName, account);
    };
    const QString failureRow = QStringLiteral("重命名文件夹失败：%1");
    std::optional<MailFolder> renamed = co_await m_context.attemptUserCall(rename, failureRow, AreaContext::CallOwner::engine);
    if (!renamed) co_return;

    // Ids follow the IMAP names, of the folder and of the folders under it, and a message's id
    // its folder's: the open folder and the open message stay open under their new ids.
    std::vector<std::pair<std::string, std::string>> renamedIds;
    // Has to be read before reloadAll: the walk needs the old ids and names of the folder and of
    // those below it. A folder that the rename does not affect yields no name and gets no entry.
    const FoldersByAccount& byAccount = m_accounts.foldersByAccount();
    if (const auto folders = byAccount.find(folder.accountId); folders != byAccount.end()) {
        for (const MailFolder& each : folders->second) {
            if (const auto name = MailSyncEngine::imapNameAfterRename(each, folder, renamed->imapName))
                renamedIds.emplace_back(each.id, MailFolder::identifier(each.accountId, *name));
        }
    }
    // When the account has no list here, or nothing in it matched, the pair of the folder itself
    // is still known from the engine's answer, so at least the renamed folder is followed.
    if (renamedIds.empty()) renamedIds.emplace_back(folder.id, renamed->id);
    m_navigation.followFolderRenames(renamedIds);
    // Swaps the folder part of a message id and keeps the rest. With the pair "A" to "B", "A::7"
    // becomes "B::7", while "AB::7" is left alone, because the test includes the "::" separator.
    // An id under none of the renamed folders gives nullopt.
    const auto followRename = [&renamedIds](const std::string& messageId) -> std::optional<std::string> {
        for (const auto& [oldId, newId] : renamedIds) {
            if (messageId.starts_with(oldId + "::")) return newId + messageId.substr(oldId.size());
        }
        return std::nullopt;
    };
    if (m_reader.selectedMessageId()) {
        if (const auto newId = followRename(*m_reader.selectedMessageId())) {
            // The detail is rewritten only when it belongs to the selected message; a detail with
            // another id is left untouched.
            if (m_reader.selectedMessageDetail() && m_reader.selectedMessageDetail()->id == *m_reader.selectedMessageId()) {
                MailMessage detail = *m_reader.selectedMessageDetail();
                for (const auto& [oldId, newFolderId] : renamedIds) {
                    if (detail.folderId == oldId) detail.folderId = newFolderId;
                }
                detail.id = *newId;
                // Attachments name their message by id, so they have to move along with it or they
                // would still point to the old id.
                for (MailAttachment& attachment : detail.attachments) attachment.messageId = *newId;
                m_reader.setSelectedMessageDetail(std::move(detail));
            }
            m_reader.setSelectedMessageId(newId);
        }
    }
    co_await m_context.reloadAll(false);
    if (!self || m_context.engine() != engine) co_return;
    m_context.showBanner(L10n::shared().t(QStringLiteral("已将文件夹重命名为「%1」"), text(renamed->displayName)));
}

// ---- Rules -----------------------------------------------------------------------------------

// A write that succeeds but whose re-read fails still reports the failure: the list would not show
// the change.
QCoro::Task<bool> WorkspaceArea::changeRules(MailRule rule, bool remove, QString failureRow) {
    // Runs the write and the re-read as one call, so the published list comes from the store after
    // the change. When either throws, m_rules keeps its former content and the caller gets false.
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return false;
    QPointer<WorkspaceArea> self(this);
    const auto store = m_context.store();
    auto write = [store, rule, remove] {
        if (remove)
            store->deleteRule(rule.id);
        else
            store->upsertRule(rule);
        return store->fetchRules();
    };
    std::optional<std::vector<MailRule>> rules = co_await m_context.attemptUserCall(write, failureRow, AreaContext::CallOwner::store);
    if (!rules) co_return false;
    setRules(std::move(*rules));
    co_return true;
}

// Adds the success banner to changeRules, which has already dealt with the failure. The area is
// checked after the wait because the banner goes through its context.
QCoro::Task<bool> WorkspaceArea::saveRule(MailRule rule) {
    if (!m_context.store()) co_return false;
    QPointer<WorkspaceArea> self(this);
    const QString failureRow = QStringLiteral("保存规则失败：%1");
    const bool saved = co_await changeRules(rule, false, failureRow);
    if (!self || !saved) co_return false;
    m_context.showBanner(L10n::shared().t(QStringLiteral("已保存自动规则「%1」"), text(rule.name)));
    co_return true;
}

QCoro::Task<> WorkspaceArea::toggleRule(MailRule rule) {
    if (!m_context.store()) co_return;
    // Flips a private copy of the rule. The list on display changes only when changeRules
    // publishes what the store returned, so a failed write leaves the old state showing. There is
    // no banner on success.
    rule.isEnabled = !rule.isEnabled;
    const QString failureRow = QStringLiteral("更新规则失败：%1");
    co_await changeRules(rule, false, failureRow);
}

QCoro::Task<> WorkspaceArea::deleteRule(MailRule rule) {
    if (!m_context.store()) co_return;
    QPointer<WorkspaceArea> self(this);
    const QString failureRow = QStringLiteral("删除规则失败：%1");
    const bool deleted = co_await changeRules(rule, true, failureRow);
    if (!self || !deleted) co_return;
    m_context.showBanner(L10n::shared().t(QStringLiteral("已删除规则「%1」"), text(rule.name)));
}

QCoro::Task<> WorkspaceArea::runRulesNow() {
    if (!m_context.engine()) co_return;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<WorkspaceArea> self(this);
    const auto engine = m_context.engine();

    // Takes copies of the rules and accounts at this moment; a rule edited while the run is under
    // way does not affect it.
    auto run = [engine, rules = m_rules, accounts = m_accounts.accounts()] {
        return engine->runRulesNow(rules, accounts);
    };
    const QString failureRow = QStringLiteral("执行规则失败：%1");
    const std::optional<int> total = co_await m_context.attemptUserCall(run, failureRow, AreaContext::CallOwner::engine);
    if (!total) co_return;

    co_await m_context.reloadAll(false);
    if (!self || m_context.engine() != engine) co_return;
    // Zero handled messages is a normal outcome with its own wording. An empty optional, which
    // means the call failed, has already returned above.
    if (*total < 1)
        m_context.showBanner(QStringLiteral("当前收件箱暂无匹配规则的邮件"));
    else
        m_context.showBanner(L10n::shared().t(QStringLiteral("规则执行完成，共处理 %1 封匹配邮件"), *total));
}

QCoro::Task<MailRulePreviewResult> WorkspaceArea::previewRule(MailRule rule) {
    if (!m_context.store()) co_return emptyPreview(rule);
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return emptyPreview(rule);
    // A preview is only informative, so an exception from the store is swallowed here and ends in
    // the same empty preview as a missing store.
    try {
        auto preview = [store = m_context.store(), rule] { return store->previewRule(rule, 5); };
        co_return co_await onWorker(preview);
    } catch (const std::exception&) {
    }
    co_return emptyPreview(rule);
}

// ---- Contacts --------------------------------------------------------------------------------

QCoro::Task<bool> WorkspaceArea::saveContact(MailContact contact) {
    if (!m_context.store()) co_return false;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return false;
    QPointer<WorkspaceArea> self(this);
    const auto store = m_context.store();

    auto write = [store, contact] {
        store->upsertContact(contact);
        return store->fetchContacts();
    };
    const QString failureRow = QStringLiteral("保存联系人失败：%1");
    std::optional<std::vector<MailContact>> stored = co_await m_context.attemptUserCall(write, failureRow, AreaContext::CallOwner::store);
    if (!stored) co_return false;
    setContacts(std::move(*stored));

    // Puts a new address at the front of the recent contacts. One that is already there, in
    // whatever letter case, keeps its place and its recorded name, so saving an existing contact
    // again does not reorder the list.
    const QString key = addressKey(contact.email);
    const bool known = std::ranges::any_of(m_recentContacts, [&](const EmailAddress& recent) {
        return addressKey(recent.address) == key;
    });
    if (!known) {
        std::vector<EmailAddress> recent = m_recentContacts;
        recent.insert(recent.begin(), contact.asEmailAddress());
        setRecentContacts(std::move(recent));
    }
    m_context.showBanner(L10n::shared().t(QStringLiteral("已保存联系人「%1」"), contactLabel(contact)));
    co_return true;
}

QCoro::Task<> WorkspaceArea::deleteContact(MailContact contact) {
    if (!m_context.store()) co_return;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<WorkspaceArea> self(this);
    const auto store = m_context.store();

    // Only the id goes into the call. The contact parameter stays intact in the coroutine and
    // still supplies the name for the banner afterwards.
    auto remove = [store, id = contact.id] {
        store->deleteContact(id);
        return store->fetchContacts();
    };
    const QString failureRow = QStringLiteral("删除联系人失败：%1");
    std::optional<std::vector<MailContact>> stored = co_await m_context.attemptUserCall(remove, failureRow, AreaContext::CallOwner::store);
    if (!stored) co_return;
    setContacts(std::move(*stored));
    m_context.showBanner(L10n::shared().t(QStringLiteral("已移除联系人「%1」"), contactLabel(contact)));
}

// Scans the loaded list, not the store, and returns a copy of the first match. Changing that copy
// has no effect until it is passed to saveContact.
std::optional<MailContact> WorkspaceArea::contact(const QString& email) const {
    const QString key = email.trimmed().toLower();
    for (const MailContact& candidate : m_contacts)
        if (addressKey(candidate.email) == key) return candidate;
    return std::nullopt;
}

QCoro::Task<> WorkspaceArea::toggleVIP(EmailAddress address) {
    // Looks the address up in the loaded contacts: a match has its mark flipped, and without one a
    // new contact is built. Clearing the mark keeps the contact, since both ways end in
    // saveContact, which also checks for a store and shows the banners.
    std::optional<MailContact> updated = contact(QString::fromStdString(address.address));
    if (updated) {
        updated->isVIP = !updated->isVIP;
    } else {
        // A missing or an empty name falls back to the address, so the new contact is given a name
        // either way.
        const bool hasName = address.name && !address.name->empty();
        updated = MailContact{
            .id = Uuid::random(),
            .name = hasName ? *address.name : address.address,
            .email = address.address,
            .groupName = "VIP 联系人",
            .note = "",
            .isVIP = true,
            .createdAt = Date::now(),
        }
                      .normalized();
    }
    co_await saveContact(*updated);
}

// Filters and keys the candidates first, writes them on a worker, then reloads the contacts and
// rebuilds the recent ones. The known addresses are gathered before the worker starts, so the
// worker never reads m_contacts.
QCoro::Task<int> WorkspaceArea::importContacts(std::vector<MailContact> contacts) {
    if (!m_context.store()) co_return 0;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return 0;
    QPointer<WorkspaceArea> self(this);
    const auto store = m_context.store();

    std::unordered_set<std::string> known;
    for (const MailContact& existing : m_contacts) known.insert(addressKey(existing.email).toStdString());
    std::vector<std::pair<MailContact, std::string>> candidates;
    for (MailContact& candidate : contacts) {
        // The key is made before the candidate is moved away below, and it travels with the
        // candidate so the worker need not compute it again.
        std::string key = addressKey(candidate.email).toStdString();
        if (key.find('@') == std::string::npos) continue;
        candidates.emplace_back(std::move(candidate), std::move(key));
    }

    // Each contact is written on its own: one the store refuses is skipped, the others go in. An
    // address known already, or given twice, is stored (and counted) once at most.
    auto write = [store, candidates = std::move(candidates), known]() mutable {
        std::vector<MailContact> stored;
        for (const auto& [candidate, key] : candidates) {
            if (known.contains(key)) continue;
            try {
                store->upsertContact(candidate);
            } catch (const std::exception&) {
                continue;
            }
            // Noted only after a successful write: if the first of two equal addresses is refused,
            // the second still gets its chance. With one address known and another given twice,
            // three candidates lead to one stored contact.
            known.insert(key);
            stored.push_back(candidate);
        }
        return stored;
    };
    const auto imported = co_await onWorker(write);
    if (!self || m_context.store() != store) co_return 0;
    if (imported.empty()) co_return 0;

    std::optional<std::vector<MailContact>> fresh;
    // A failed re-read does not undo the import. The contact list then stays as it was, while the
    // recent contacts and the returned count still reflect what was stored.
    try {
        auto read = [store] { return store->fetchContacts(); };
        fresh = co_await onWorker(read);
    } catch (const std::exception&) {
    }
    if (!self || m_context.store() != store) co_return static_cast<int>(imported.size());
    if (fresh) setContacts(std::move(*fresh));

    std::vector<EmailAddress> recent;
    std::unordered_set<std::string> seen;
    // Keeps the first entry for each address, ignoring case. Imported contacts are added first, so
    // an import of c with a, c as recent gives c, a, and c carries the imported name.
    auto add = [&](EmailAddress address) {
        if (seen.insert(addressKey(address.address).toStdString()).second) recent.push_back(std::move(address));
    };
    for (const MailContact& stored : imported) add(stored.asEmailAddress());
    for (const EmailAddress& previous : m_recentContacts) add(previous);
    setRecentContacts(std::move(recent));
    co_return static_cast<int>(imported.size());
}

} // namespace tessary
