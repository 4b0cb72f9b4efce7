// The account-spanning workspace data the settings, the compose views and the command palette read:
// templates, rules, contacts, scheduled sends, saved searches, signatures and recent contacts, with
// the operations on it: custom folders, rules with their preview and manual run, contacts with VIP
// marks and import, drafts, signatures and templates, the sender history and the attachment
// centre's catalogue.
#pragma once

#include "Models/AttachmentCategory.h"
#include "Models/MailAccount.h"
#include "Models/MailContact.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Models/MailRule.h"
#include "Models/MailSignature.h"
#include "Models/MailTemplate.h"
#include "Models/OutgoingMessage.h"
#include "Models/SavedSearchView.h"
#include "Platform/Uuid.h"
#include "ViewModels/AreaState.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessary {

class AccountsArea;
class AreaContext;
class Navigation;
class ReaderArea;

using SignaturesByAccount = std::unordered_map<Uuid, std::vector<MailSignature>>;

class WorkspaceArea : public QObject {
    Q_OBJECT

public:
    // Works on `context`'s store and engine; reads the accounts and folders of `accounts`, and
    // keeps the selection of `navigation` and the open message of `reader` in step with a folder
    // renamed or deleted.
    WorkspaceArea(AreaContext& context, AccountsArea& accounts, Navigation& navigation, ReaderArea& reader);

    // ---- Folders, rules and contacts (WorkspaceArea+Folders.cpp)
    // Custom folders of an account, on the server first (demo accounts: only locally).
    QCoro::Task<> createCustomFolder(QString name, MailAccount account);
    QCoro::Task<> deleteCustomFolder(MailFolder folder, MailAccount account);
    QCoro::Task<> renameCustomFolder(MailFolder folder, QString newName, MailAccount account);

    // True once the rule is stored and the list re-read; a failure has shown its banner.
    QCoro::Task<bool> saveRule(MailRule rule);
    QCoro::Task<> toggleRule(MailRule rule);
    QCoro::Task<> deleteRule(MailRule rule);
    // The enabled rules over the newest inbox mail of every enabled account.
    QCoro::Task<> runRulesNow();
    // What the rule, enabled or not, would match among the newest stored inbox mail; never fails.
    QCoro::Task<MailRulePreviewResult> previewRule(MailRule rule);

    // True once the contact is stored and the address book reloaded; a failure shows its banner.
    QCoro::Task<bool> saveContact(MailContact contact);
    QCoro::Task<> deleteContact(MailContact contact);
    // The contact with that address, ignoring case and surrounding white space.
    std::optional<MailContact> contact(const QString& email) const;
    // Marks the sender as VIP (creating its contact) or clears the mark.
    QCoro::Task<> toggleVIP(EmailAddress address);
    // Stores the contacts whose address is new and holds "@"; returns how many were stored.
    QCoro::Task<int> importContacts(std::vector<MailContact> contacts);

    // ---- Drafts, signatures and templates (WorkspaceArea+Drafts.cpp)
    // Whether the draft was stored; either way a banner says how it went.
    QCoro::Task<bool> saveDraft(OutgoingMessage message, std::optional<std::string> existingDraftId);
    // The id to pass as existingDraftId next time; silent.
    QCoro::Task<std::optional<std::string>> autoSaveDraft(OutgoingMessage message,
                                                          std::optional<std::string> existingDraftId);
    // The account's default signature, else its first, else none.
    std::optional<MailSignature> defaultSignature(const Uuid& accountId) const;
    // The account's signature text, falling back to the legacy "tessary.signature.<UUID>" setting.
    QString signature(const Uuid& accountId) const;
    QCoro::Task<> saveSignature(MailSignature signature);
    QCoro::Task<> deleteSignature(MailSignature signature);
    // Whether the template was stored and `templates` reloaded; a failure shows its error banner.
    QCoro::Task<bool> saveTemplate(MailTemplate mailTemplate);
    QCoro::Task<> deleteTemplate(MailTemplate mailTemplate);

    // ---- The sender history (WorkspaceArea+SenderHistory.cpp)
    // The stored messages from a sender (the reader's sender card); 0 without a store or on failure.
    QCoro::Task<std::int64_t> countMessagesFromSender(QString address);

    // ---- The attachment centre (WorkspaceArea+AttachmentCenter.cpp)
    // The newest cached attachments of the search, of those the category's, and how many the
    // account's unfiltered catalogue holds (every account's without one), both within the limit. A
    // store that fails or is absent gives an empty part, silently.
    static constexpr int attachmentCatalogueLimit = 300;
    struct AttachmentCatalogue {
        std::vector<AttachmentCatalogItem> items;
        int totalInScope = 0;
    };
    QCoro::Task<AttachmentCatalogue> loadAttachmentCatalogue(QString search, AttachmentCategory category,
                                                             std::optional<Uuid> accountId);

signals:
    void changed();

private:
    // Stores (or removes) the rule and publishes the fresh rule list; false (after the failure
    // banner) when either step failed.
    QCoro::Task<bool> changeRules(MailRule rule, bool remove, QString failureRow);

    friend struct MailViewModelProbe;

    TESSARY_AREA_STATE(std::vector<MailTemplate>, templates, setTemplates, changed);
    TESSARY_AREA_STATE(std::vector<MailRule>, rules, setRules, changed);
    TESSARY_AREA_STATE(std::vector<MailContact>, contacts, setContacts, changed);
    TESSARY_AREA_STATE(std::vector<ScheduledSendJob>, scheduledSends, setScheduledSends, changed);
    TESSARY_AREA_STATE(std::vector<SavedSearchView>, savedSearches, setSavedSearches, changed);
    TESSARY_AREA_STATE(SignaturesByAccount, signaturesByAccount, setSignaturesByAccount, changed);
    TESSARY_AREA_STATE(std::vector<EmailAddress>, recentContacts, setRecentContacts, changed);

    AreaContext& m_context;
    AccountsArea& m_accounts;
    Navigation& m_navigation;
    ReaderArea& m_reader;
};

} // namespace tessary
