// The quick-reply bar at the foot of the reader: a short answer to the sender of the shown
// message, sent through the undo-able send, with the sending account and a pop-out to compose.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailMessage.h"
#include "Models/OutgoingMessage.h"
#include "Platform/Uuid.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QMenu;
class QPlainTextEdit;

namespace tessary {

class ReaderContext;
class QuickReplyFieldFrame;
class QuickReplySenderButton;
class QuickReplySendButton;
class Windows;

class InlineQuickReplyBar : public QWidget {
    Q_OBJECT

public:
    InlineQuickReplyBar(ReaderContext& context, QWidget* parent = nullptr);

    // The complete reply the bar sends: `text` (already trimmed) above the quoted message, to the
    // message's sender alone, threaded under it.
    // The quotes and threading headers are those of `windows`' reply.
    static OutgoingMessage makeQuickReply(const Windows& windows, const MailMessage& message,
                                          const std::string& text, const Uuid& fromAccountId);

    // The account chosen in the sender menu while it still exists, else the message's own.
    std::optional<MailAccount> activeReplyAccount() const;
    // The colour of the active account (blue without one); the controls ease into it.
    QColor accountColor() const;
    QColor shownTint() const { return m_shownTint; }
    bool isSendingQuickReply() const { return m_isSending; }
    // Sends the typed text; nothing happens while it is blank or a send of this bar is awaited.
    QCoro::Task<> sendNow();

    QPlainTextEdit* field() const { return m_field; }
    QAbstractButton* popOutButton() const { return m_popOut; }
    QAbstractButton* sendButton() const;
    QAbstractButton* senderButton() const;
    // "From: " and the sending account, as the sender menu's button shows it.
    QString senderLabel() const;
    QMenu* senderMenu() const { return m_senderMenu; }
    QLabel* hintsLabel() const { return m_hints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void showMessage(const MailMessage& message);
    void onTextChanged();
    void onFocusCommand();
    void chooseAccount(const Uuid& id);
    void rebuildSenderMenu();
    void updateTexts();
    void updateControls();
    void applyTint(const QColor& tint);
    void makePopOutButton();
    void setSending(bool sending);

    ReaderContext& m_context;
    QuickReplyFieldFrame* m_frame;
    QPlainTextEdit* m_field;
    QHBoxLayout* m_firstRow = nullptr;
    QAbstractButton* m_popOut = nullptr;
    QuickReplySendButton* m_send;
    QuickReplySenderButton* m_sender;
    QMenu* m_senderMenu;
    QLabel* m_hints;
    QVariantAnimation* m_tintAnimation = nullptr;
    QColor m_shownTint; // the account colour drawn now (mid-change while easing into a new one)

    // The message the field holds the text of; none while the reader shows no message.
    std::optional<std::string> m_messageId;
    std::optional<Uuid> m_replyFromAccountId;
    bool m_isSending = false;
    bool m_loadingText = false;
    QString m_menuSignature;
};

} // namespace tessary
