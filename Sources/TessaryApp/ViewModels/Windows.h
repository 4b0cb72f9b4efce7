// The windows beside the main one: what every compose window starts from (new mail, replies,
// forwards, templates, contacts, stored drafts and unsent messages reopened), the standalone
// reader and the .eml preview, and the links and files handed to the application. The windows
// themselves are the desktop's; none opens while the lock is on.
#pragma once

#include "Models/MailContact.h"
#include "Models/MailMessage.h"
#include "Models/MailTemplate.h"
#include "Models/OutgoingMessage.h"
#include "Platform/Uuid.h"
#include "ViewModels/ViewModelRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace tessary {

class AccountsArea;
class AreaContext;
class LockArea;
class MessageListArea;
class Navigation;
class PreferencesArea;
class PresentationArea;
class ReaderArea;

class Windows : public QObject {
    Q_OBJECT

public:
    // Opens through `context`'s desktop; the default sending account follows `navigation`'s
    // selection and filter, the standalone reader keeps `list` and `reader` in step with what it
    // loaded, and the .eml preview is `presentation`'s.
    struct Areas {
        Navigation& navigation;
        AccountsArea& accounts;
        LockArea& lock;
        PreferencesArea& preferences;
        PresentationArea& presentation;
        MessageListArea& list;
        ReaderArea& reader;
    };
    Windows(AreaContext& context, Areas areas);

    // Compose contexts (Windows+ComposeContexts.cpp).
    void openCompose();
    void openReply(const MailMessage& message, bool replyAll, const QString& prefillText = {});
    void openForward(const MailMessage& message);
    void openForwardAsAttachment(const MailMessage& message);
    void openCompose(const MailTemplate& mailTemplate);
    void openCompose(const std::vector<MailContact>& contacts, bool sendIndividually);
    QCoro::Task<> openDraft(MailMessage draft);
    // Reopens an unsent message for editing (after a cancelled or failed send), under the lock too.
    void reopenComposeFromDraft(const OutgoingMessage& draft, std::optional<std::string> existingDraftId,
                                const QString& title);
    // The contexts the openers build (the window opens them unless the lock is on).
    ComposeContext replyContext(const MailMessage& message, bool replyAll, const QString& prefillText) const;
    ComposeContext forwardContext(const MailMessage& message) const;
    ComposeContext forwardAsAttachmentContext(const MailMessage& message) const;
    ComposeContext templateContext(const MailTemplate& mailTemplate) const;
    ComposeContext contactsContext(const std::vector<MailContact>& contacts, bool sendIndividually) const;
    ComposeContext draftContext(const MailMessage& draft) const;
    // The sending account a new message starts with: by the sidebar selection, or by the filter.
    std::optional<Uuid> defaultAccountBySelection() const;
    std::optional<Uuid> defaultAccountByFilter() const;

    // Standalone reader and .eml preview (Windows+StandaloneReader.cpp).
    void openMessageInStandaloneWindow(const MailMessage& message);
    QCoro::Task<MailMessage> loadFullMessageForStandaloneWindow(MailMessage message);
    // Asks for a file with the open panel, then previews it.
    void openLocalEMLFile();
    void openLocalEMLFile(const QString& path);

    // Links and files handed to the application (Windows+HandedIn.cpp): a mailto: link opens a
    // compose window, a .eml file is previewed, anything else only brings the window forward.
    void handleIncomingURL(const QUrl& url);

private:
    AreaContext& m_context;
    Navigation& m_navigation;
    AccountsArea& m_accounts;
    LockArea& m_lock;
    PreferencesArea& m_preferences;
    PresentationArea& m_presentation;
    MessageListArea& m_list;
    ReaderArea& m_reader;
};

} // namespace tessary
