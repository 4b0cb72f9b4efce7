// The preview of a message read from a local .eml file (never stored): its header, an invitation
// it carries, its regular attachments with a save button each and its body, with reply and
// forward while an account exists. The main window opens it while the view model holds the
// previewed message and clears that message when the sheet goes away.
#pragma once

#include "Models/MailMessage.h"

#include <QDialog>

#include <vector>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTextEdit;
class QVBoxLayout;

namespace tessary {

class AccountsArea;
class MailWebView;
class PreferencesArea;
class PresentationArea;
class ShapeButton;
class SheetTitleBar;
class Windows;
struct DesktopServices;

class EMLPreviewSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize kOpeningSize{820, 640};
    static constexpr QSize kMinimumSize{740, 580};

    // What the preview works with: the accounts (reply and forward need one), the reading
    // preferences, the banners, the compose windows and the desktop's save panel.
    struct Areas {
        const AccountsArea& accounts;
        const PreferencesArea& preferences;
        PresentationArea& presentation;
        Windows& windows;
        const DesktopServices& desktop;
    };

    EMLPreviewSheet(MailMessage message, Areas areas, QWidget* parent = nullptr);

    const MailMessage& message() const { return m_message; }
    // The attachments offered for saving: the regular ones, in the message's order.
    const std::vector<MailAttachment>& attachments() const { return m_attachments; }
    // The web view while the message has an HTML body, else null.
    MailWebView* webView() const { return m_webView; }
    // The plain-text body while there is no HTML body, else null.
    QTextEdit* plainBody() const { return m_plainBody; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildBody();
    void refresh();
    void applyPlainText();
    void reply();
    void forward();

    MailMessage m_message;
    Areas m_areas;
    std::vector<MailAttachment> m_attachments;
    SheetTitleBar* m_bar = nullptr;
    ShapeButton* m_reply = nullptr;
    ShapeButton* m_forward = nullptr;
    MailWebView* m_webView = nullptr;
    QTextEdit* m_plainBody = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_recipients = nullptr;
};

} // namespace tessary
