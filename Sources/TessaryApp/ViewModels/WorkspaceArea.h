// The account-spanning workspace data the settings, the compose views and the command palette read:
// templates, rules, contacts, scheduled sends, saved searches, signatures and recent contacts. The
// view model's operations keep it current.
#pragma once

#include "Models/MailContact.h"
#include "Models/MailMessage.h"
#include "Models/MailRule.h"
#include "Models/MailSignature.h"
#include "Models/MailTemplate.h"
#include "Models/OutgoingMessage.h"
#include "Models/SavedSearchView.h"
#include "Platform/Uuid.h"
#include "ViewModels/AreaState.h"

#include <QObject>

#include <unordered_map>
#include <vector>

namespace tessary {

using SignaturesByAccount = std::unordered_map<Uuid, std::vector<MailSignature>>;

class WorkspaceArea : public QObject {
    Q_OBJECT

public:
    WorkspaceArea() = default;

signals:
    void changed();

private:
    friend struct MailViewModelProbe;

    TESSARY_AREA_STATE(std::vector<MailTemplate>, templates, setTemplates, changed);
    TESSARY_AREA_STATE(std::vector<MailRule>, rules, setRules, changed);
    TESSARY_AREA_STATE(std::vector<MailContact>, contacts, setContacts, changed);
    TESSARY_AREA_STATE(std::vector<ScheduledSendJob>, scheduledSends, setScheduledSends, changed);
    TESSARY_AREA_STATE(std::vector<SavedSearchView>, savedSearches, setSavedSearches, changed);
    TESSARY_AREA_STATE(SignaturesByAccount, signaturesByAccount, setSignaturesByAccount, changed);
    TESSARY_AREA_STATE(std::vector<EmailAddress>, recentContacts, setRecentContacts, changed);
};

} // namespace tessary
