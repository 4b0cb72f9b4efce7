// Drafts saved by hand and automatically, each account's signature, and saving and deleting
// signatures and templates. Drafts live only in the local store.
#include "ViewModels/WorkspaceArea.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/HandOffError.h"
#include "ViewModels/Navigation.h"

#include <QPointer>
#include <QSettings>

namespace tessary {

namespace {

// Runs store and engine writes on a worker and then brings the cached state up to date. Each
// coroutine takes a store-work token first, gives up if the token, store or engine it needs is
// missing, and holds the token until it ends. Jobs own copies of their input, and a QPointer made
// before the await tells whether the area still exists afterwards. Drafts go through the engine
// and are followed by a reload or a count refresh; signatures and templates are fetched again in
// the same job and replace the cached lists. The signature getters read only that cache and
// QSettings.
QString qs(const std::string& text) { return QString::fromStdString(text); }
} // namespace

// The save made by hand: every handled failure is shown in a banner and returns false. A missing
// engine, token or account all end in the same message.
QCoro::Task<bool> WorkspaceArea::saveDraft(OutgoingMessage message, std::optional<std::string> existingDraftId) {
    auto storeWork = m_context.beginStoreWork();
    const auto sender = m_context.engine() && storeWork ? m_accounts.account(message.fromAccountId) : std::nullopt;
    if (!sender) {
        m_context.showBanner(L10n::shared().t(QStringLiteral("保存草稿失败：%1"), failureText(HandOffError::noSendingAccount())), true);
        co_return false;
    }
    QPointer<WorkspaceArea> self(this);
    try {
        // The message and draft id are moved into the job and must not be read afterwards. The
        // sender is copied, because its display name is needed for the banner at the end.
        auto work = [engine = m_context.engine(), message = std::move(message), sender = *sender,
                     existingDraftId = std::move(existingDraftId)] {
            engine->saveLocalDraft(message, sender, existingDraftId);
        };
        co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_context.showBanner(L10n::shared().t(QStringLiteral("保存草稿失败：%1"), failureText(error)), true);
        co_return false;
    }
    // The draft is already stored at this point, so the answer is true even if the area is gone
    // and can't refresh or report.
    if (!self) co_return true;
    co_await m_context.reloadAll(true);
    if (!self) co_return true;
    m_context.showBanner(L10n::shared().t(QStringLiteral("草稿已保存至「%1」草稿箱"), qs(sender->displayName)));
    co_return true;
}

// Runs quietly: no banner on success or failure. Returns the id to pass to the next save, which is
// the stored draft's id after a success and the caller's own id otherwise, so a failed attempt
// doesn't lose track of an earlier draft.
QCoro::Task<std::optional<std::string>> WorkspaceArea::autoSaveDraft(OutgoingMessage message,
                                                                     std::optional<std::string> existingDraftId) {
    auto storeWork = m_context.beginStoreWork();
    if (!m_context.engine() || !storeWork) co_return existingDraftId;
    const auto sender = m_accounts.account(message.fromAccountId);
    if (!sender) co_return existingDraftId;
    QPointer<WorkspaceArea> self(this);
    std::optional<std::string> savedId;
    try {
        // The draft id is copied, not moved, since the failure path below still returns it.
        auto work = [engine = m_context.engine(), message = std::move(message), sender = *sender, existingDraftId] {
            return engine->saveLocalDraft(message, sender, existingDraftId).id;
        };
        savedId = co_await onWorker(work);
    } catch (const std::exception&) {
        co_return existingDraftId;
    }
    // The save succeeded, so its id is returned even when there is no area left to refresh.
    if (!self) co_return savedId;
    // Only the unified drafts list is reloaded, as it may show the saved draft; elsewhere
    // refreshing the counts is enough and leaves the visible list alone.
    if (m_navigation.selection() == SidebarSelection::mailbox(SidebarSelection::Kind::unifiedDrafts)) {
        co_await m_context.reloadMessages();
    } else {
        co_await m_context.refreshCounts();
    }
    co_return savedId;
}

// Takes the first signature marked as default, or the first in the list if none is marked. An
// unknown account and an empty list both give no result, which also guards the call to front.
std::optional<MailSignature> WorkspaceArea::defaultSignature(const Uuid& accountId) const {
    const auto entry = m_signaturesByAccount.find(accountId);
    if (entry == m_signaturesByAccount.end() || entry->second.empty()) return std::nullopt;
    const std::vector<MailSignature>& list = entry->second;
    const auto chosen = std::find_if(list.begin(), list.end(), [](const MailSignature& each) { return each.isDefault; });
    return chosen != list.end() ? *chosen : list.front();
}

// A stored signature wins even if its content is empty. The settings entry is read only when the
// account has no signature in the cache.
QString WorkspaceArea::signature(const Uuid& accountId) const {
    if (const auto found = defaultSignature(accountId)) return qs(found->content);
    const QVariant legacy = QSettings().value(QStringLiteral("tessary.signature.") + qs(accountId.string()));
    // A missing key gives an invalid variant, and that or a value of another type ends as an empty
    // string.
    if (legacy.typeId() == QMetaType::QString) return legacy.toString();
    return {};
}

QCoro::Task<> WorkspaceArea::saveSignature(MailSignature signature) {
    auto storeWork = m_context.beginStoreWork();
    if (!m_context.store() || !storeWork) co_return;
    QPointer<WorkspaceArea> self(this);
    // Stamped before the job copies the signature, so the stored record carries the new time.
    signature.updatedAt = Date::now();
    std::vector<MailSignature> refetched;
    try {
        // Writing and reading back in one job gives the cache the list as the store holds it after
        // the write, with no need to merge the change by hand.
        auto work = [store = m_context.store(), signature] {
            store->upsertSignature(signature);
            return store->fetchSignatures(signature.accountId);
        };
        refetched = co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_context.showBanner(L10n::shared().t(QStringLiteral("保存签名档失败：%1"), failureText(error)), true);
        co_return;
    }
    if (!self) co_return;
    // Copied after the await, not before, so changes made to other accounts' entries during the
    // write are kept. Only this account's list is replaced, and the setter receives the whole map.
    SignaturesByAccount all = m_signaturesByAccount;
    all[signature.accountId] = std::move(refetched);
    setSignaturesByAccount(std::move(all));
    m_context.showBanner(L10n::shared().t(QStringLiteral("已保存签名档「%1」"), qs(signature.name)));
}

QCoro::Task<> WorkspaceArea::deleteSignature(MailSignature signature) {
    auto storeWork = m_context.beginStoreWork();
    if (!m_context.store() || !storeWork) co_return;
    QPointer<WorkspaceArea> self(this);
    std::vector<MailSignature> refetched;
    try {
        // Only the two ids are copied into the job; the signature itself stays here for its name
        // in the banner.
        auto work = [store = m_context.store(), id = signature.id, accountId = signature.accountId] {
            store->deleteSignature(id);
            return store->fetchSignatures(accountId);
        };
        refetched = co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_context.showBanner(L10n::shared().t(QStringLiteral("删除签名档失败：%1"), failureText(error)), true);
        co_return;
    }
    if (!self) co_return;
    SignaturesByAccount all = m_signaturesByAccount;
    // Deleting the last signature leaves an empty list under the account, which defaultSignature
    // treats like a missing entry.
    all[signature.accountId] = std::move(refetched);
    setSignaturesByAccount(std::move(all));
    m_context.showBanner(L10n::shared().t(QStringLiteral("已删除签名档「%1」"), qs(signature.name)));
}

// True means that the template was stored and the cached list replaced; a missing store or token
// returns false without a banner.
QCoro::Task<bool> WorkspaceArea::saveTemplate(MailTemplate mailTemplate) {
    auto storeWork = m_context.beginStoreWork();
    if (!m_context.store() || !storeWork) co_return false;
    QPointer<WorkspaceArea> self(this);
    mailTemplate.updatedAt = Date::now();
    std::vector<MailTemplate> refetched;
    try {
        // The template is copied into the job, so its name is still available for the banner.
        auto work = [store = m_context.store(), mailTemplate] {
            store->upsertTemplate(mailTemplate);
            return store->fetchTemplates();
        };
        refetched = co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_context.showBanner(L10n::shared().t(QStringLiteral("保存模板失败：%1"), failureText(error)), true);
        co_return false;
    }
    if (!self) co_return false;
    // Templates are kept as one list, not per account, so the fetched list replaces the old one
    // outright.
    setTemplates(std::move(refetched));
    m_context.showBanner(L10n::shared().t(QStringLiteral("已保存模板「%1」"), qs(mailTemplate.name)));
    co_return true;
}

// Follows the same path as saveTemplate but returns nothing, so a failed deletion shows only in
// the banner and the cached list stays as it was.
QCoro::Task<> WorkspaceArea::deleteTemplate(MailTemplate mailTemplate) {
    auto storeWork = m_context.beginStoreWork();
    if (!m_context.store() || !storeWork) co_return;
    QPointer<WorkspaceArea> self(this);
    std::vector<MailTemplate> refetched;
    try {
        auto work = [store = m_context.store(), id = mailTemplate.id] {
            store->deleteTemplate(id);
            return store->fetchTemplates();
        };
        refetched = co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_context.showBanner(L10n::shared().t(QStringLiteral("删除模板失败：%1"), failureText(error)), true);
        co_return;
    }
    if (!self) co_return;
    setTemplates(std::move(refetched));
    m_context.showBanner(L10n::shared().t(QStringLiteral("已删除模板「%1」"), qs(mailTemplate.name)));
}

} // namespace tessary
