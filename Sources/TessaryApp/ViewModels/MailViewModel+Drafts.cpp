// Drafts saved by hand and automatically, each account's signature, and saving and deleting
// signatures and templates. Drafts live only in the local store.
#include "ViewModels/MailViewModel.h"
#include "ViewModels/Navigation.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/HandOffError.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"

#include <QPointer>
#include <QSettings>

namespace tessary {

namespace {

// Runs draft, signature and template changes as store jobs on a worker, then brings the view
// model's state in line with the result. Each coroutine first calls beginStoreWork() and gives up
// without it, copies what the job needs into a lambda and awaits it through onWorker. The view
// model can be destroyed during an await, so a QPointer is tested before members are used again.
// Signature and template jobs refetch the list right after the write, and defaultSignature and
// signature read what was published to the workspace area.
QString qs(const std::string& text) { return QString::fromStdString(text); }
} // namespace

// Returns true once the draft is stored, even if the view model is gone before the lists are
// refreshed.
QCoro::Task<bool> MailViewModel::saveDraft(OutgoingMessage message, std::optional<std::string> existingDraftId) {
    auto storeWork = beginStoreWork();
    // A missing engine, refused store work and an unknown account all end up as an empty sender,
    // so the three cases share one banner.
    const auto sender = m_engine && storeWork ? m_accountsArea->account(message.fromAccountId) : std::nullopt;
    if (!sender) {
        m_presentation->showBanner(L10n::shared().t(QStringLiteral("保存草稿失败：%1"), failureText(HandOffError::noSendingAccount())), true);
        co_return false;
    }
    QPointer<MailViewModel> self(this);
    try {
        // The message is moved into the job, so its account has to be looked up before this point.
        // The sender is copied instead, because the success banner still needs its name after the
        // awaits.
        auto work = [engine = m_engine, message = std::move(message), sender = *sender,
                     existingDraftId = std::move(existingDraftId)] {
            engine->saveLocalDraft(message, sender, existingDraftId);
        };
        co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_presentation->showBanner(L10n::shared().t(QStringLiteral("保存草稿失败：%1"), failureText(error)), true);
        co_return false;
    }
    // The draft is already in the store here, so the caller is told it was saved although nothing
    // can be shown any more.
    if (!self) co_return true;
    co_await reloadAll(true);
    if (!self) co_return true;
    m_presentation->showBanner(L10n::shared().t(QStringLiteral("草稿已保存至「%1」草稿箱"), qs(sender->displayName)));
    co_return true;
}

// Returns the id to pass to the next call. A first call with no id might give "d1", and handing
// "d1" back makes the next save update that draft. When nothing could be saved the incoming id is
// returned unchanged, so the caller does not lose track of its draft. Failures show no banner,
// unlike in saveDraft.
QCoro::Task<std::optional<std::string>> MailViewModel::autoSaveDraft(OutgoingMessage message,
                                                                     std::optional<std::string> existingDraftId) {
    auto storeWork = beginStoreWork();
    if (!m_engine || !storeWork) co_return existingDraftId;
    const auto sender = m_accountsArea->account(message.fromAccountId);
    if (!sender) co_return existingDraftId;
    QPointer<MailViewModel> self(this);
    std::optional<std::string> savedId;
    try {
        // existingDraftId is copied rather than moved, because the failure path below still
        // returns it.
        auto work = [engine = m_engine, message = std::move(message), sender = *sender, existingDraftId] {
            return engine->saveLocalDraft(message, sender, existingDraftId).id;
        };
        savedId = co_await onWorker(work);
    } catch (const std::exception&) {
        co_return existingDraftId;
    }
    if (!self) co_return savedId;
    // With the unified drafts list open, its rows have to show the new text. Elsewhere the lighter
    // refresh of the sidebar counts is enough.
    if (m_navigation->selection() == SidebarSelection::mailbox(SidebarSelection::Kind::unifiedDrafts)) {
        co_await reloadMessages();
    } else {
        co_await refreshSidebarCountsOnly();
    }
    co_return savedId;
}

// Picks the first signature marked as default, or else the first in the list: [A, B default] gives
// B, and [A, B] gives A.
std::optional<MailSignature> MailViewModel::defaultSignature(const Uuid& accountId) const {
    const auto entry = m_workspace->signaturesByAccount().find(accountId);
    // An account can have an entry with an empty list, which deleteSignature leaves behind after
    // the last one is removed. Without this check front() would be called on an empty vector.
    if (entry == m_workspace->signaturesByAccount().end() || entry->second.empty()) return std::nullopt;
    const std::vector<MailSignature>& list = entry->second;
    const auto chosen = std::find_if(list.begin(), list.end(), [](const MailSignature& each) { return each.isDefault; });
    return chosen != list.end() ? *chosen : list.front();
}

// Stored signatures win; the settings key is read only when the account has none.
QString MailViewModel::signature(const Uuid& accountId) const {
    if (const auto found = defaultSignature(accountId)) return qs(found->content);
    const QVariant legacy = QSettings().value(QStringLiteral("tessary.signature.") + qs(accountId.string()));
    // A settings value of another type, or a missing one, counts as no signature and is not
    // converted to text.
    if (legacy.typeId() == QMetaType::QString) return legacy.toString();
    return {};
}

QCoro::Task<> MailViewModel::saveSignature(MailSignature signature) {
    auto storeWork = beginStoreWork();
    if (!m_store || !storeWork) co_return;
    QPointer<MailViewModel> self(this);
    // The time is set before the job copies the signature, so that the stored record carries it.
    signature.updatedAt = Date::now();
    std::vector<MailSignature> refetched;
    try {
        // Write and refetch share one job, so the list that comes back already contains the
        // change. The signature is captured by copy because its account id and name are used again
        // after the await.
        auto work = [store = m_store, signature] {
            store->upsertSignature(signature);
            return store->fetchSignatures(signature.accountId);
        };
        refetched = co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_presentation->showBanner(L10n::shared().t(QStringLiteral("保存签名档失败：%1"), failureText(error)), true);
        co_return;
    }
    if (!self) co_return;
    // The setter takes the whole map, so a copy is edited: this account's list is replaced and the
    // other accounts keep theirs.
    SignaturesByAccount all = m_workspace->signaturesByAccount();
    all[signature.accountId] = std::move(refetched);
    m_workspace->setSignaturesByAccount(std::move(all));
    m_presentation->showBanner(L10n::shared().t(QStringLiteral("已保存签名档「%1」"), qs(signature.name)));
}

QCoro::Task<> MailViewModel::deleteSignature(MailSignature signature) {
    auto storeWork = beginStoreWork();
    if (!m_store || !storeWork) co_return;
    QPointer<MailViewModel> self(this);
    std::vector<MailSignature> refetched;
    try {
        // Deleting needs just the two ids. The signature itself stays here for its account id and
        // for the name in the banner.
        auto work = [store = m_store, id = signature.id, accountId = signature.accountId] {
            store->deleteSignature(id);
            return store->fetchSignatures(accountId);
        };
        refetched = co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_presentation->showBanner(L10n::shared().t(QStringLiteral("删除签名档失败：%1"), failureText(error)), true);
        co_return;
    }
    if (!self) co_return;
    SignaturesByAccount all = m_workspace->signaturesByAccount();
    all[signature.accountId] = std::move(refetched);
    m_workspace->setSignaturesByAccount(std::move(all));
    m_presentation->showBanner(L10n::shared().t(QStringLiteral("已删除签名档「%1」"), qs(signature.name)));
}

// True means that the template is stored and the workspace list is updated. False does not prove
// that nothing was written, since it is also returned when the view model goes away after the job.
QCoro::Task<bool> MailViewModel::saveTemplate(MailTemplate mailTemplate) {
    auto storeWork = beginStoreWork();
    if (!m_store || !storeWork) co_return false;
    QPointer<MailViewModel> self(this);
    mailTemplate.updatedAt = Date::now();
    std::vector<MailTemplate> refetched;
    try {
        auto work = [store = m_store, mailTemplate] {
            store->upsertTemplate(mailTemplate);
            return store->fetchTemplates();
        };
        refetched = co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_presentation->showBanner(L10n::shared().t(QStringLiteral("保存模板失败：%1"), failureText(error)), true);
        co_return false;
    }
    if (!self) co_return false;
    // Templates are not grouped by account, so the refetched list replaces the old one as a whole.
    m_workspace->setTemplates(std::move(refetched));
    m_presentation->showBanner(L10n::shared().t(QStringLiteral("已保存模板「%1」"), qs(mailTemplate.name)));
    co_return true;
}

QCoro::Task<> MailViewModel::deleteTemplate(MailTemplate mailTemplate) {
    auto storeWork = beginStoreWork();
    if (!m_store || !storeWork) co_return;
    QPointer<MailViewModel> self(this);
    std::vector<MailTemplate> refetched;
    try {
        // The list is fetched after the delete in the same job, so the removed template is already
        // absent from it.
        auto work = [store = m_store, id = mailTemplate.id] {
            store->deleteTemplate(id);
            return store->fetchTemplates();
        };
        refetched = co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_presentation->showBanner(L10n::shared().t(QStringLiteral("删除模板失败：%1"), failureText(error)), true);
        co_return;
    }
    if (!self) co_return;
    m_workspace->setTemplates(std::move(refetched));
    m_presentation->showBanner(L10n::shared().t(QStringLiteral("已删除模板「%1」"), qs(mailTemplate.name)));
}

} // namespace tessary
