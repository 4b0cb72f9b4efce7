// The view that fills every compose window: the header, the form, the editor area and the bottom
// bar over one ComposeSheetState, the set-up from the context, the close guard, and the four ways a
// message leaves the window (send with undo, schedule, save as draft, the silent auto-save).
#pragma once

#include "ViewModels/ViewModelRecords.h"
#include "Views/Compose/ComposeAreas.h"
#include "Views/Compose/ComposeSheetEdits.h"
#include "Views/Compose/ComposeSheetState.h"

#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <coroutine>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTextEdit;
class QToolButton;
class QDateTimeEdit;
class QHBoxLayout;

namespace tessary {

class AccountSignaturePopoverButton;
class ComposeAttachmentActions;
class ComposeEditorCanvas;
class ProviderBadgeIcon;
class SendingArea;
class WorkspaceArea;
struct MailAccount;

class ComposeSheet final : public QWidget {
    Q_OBJECT

public:
    using RecipientField = tessary::RecipientField;
    using CloseGuard = std::function<bool()>;

    ComposeSheet(ComposeAreas areas, ComposeContext context, std::function<void(CloseGuard)> onRegisterCloseGuard,
                 std::function<void()> onCloseWindow, QWidget* parent = nullptr);
    ~ComposeSheet() override;

    const ComposeContext& context() const { return m_context; }
    ComposeSheetState& state() { return m_state; }
    const ComposeSheetState& state() const { return m_state; }

    // Hands the window a close guard, or closes it without asking one.
    void registerCloseGuard(CloseGuard guard) const;
    void closeWindow() const;

    // The account with the selected id, else the first account, else none.
    std::optional<MailAccount> selectedAccount() const;
    bool canSend() const;

    // What the window asks before it closes: false while sending, else whether nothing would be
    // lost (otherwise the close-guard alert is raised).
    bool closeGuard();
    // The header's close button and Esc.
    void attemptClose();

    // The signature block ("\n\n--\n" and the text) at the end of the body, swapped for the last one.
    void applyCustomSignatureText(const QString& text);

    // One recipient field's text as addresses; a token still being typed counts.
    static std::vector<EmailAddress> parseRecipientList(const QString& text);
    // The one place where the form becomes a message.
    OutgoingMessage buildOutgoingDraft(std::vector<EmailAddress> to, std::vector<EmailAddress> cc,
                                       std::vector<EmailAddress> bcc) const;
    // The message of the form as it stands, each recipient field parsed.
    OutgoingMessage buildFromFields() const;
    // The auto-save fingerprint: account, recipients, subject, body and attachment count.
    QString autoSaveFingerprint() const;

    // The send button and Ctrl+Return: once the files being read are in, the checks in order,
    // then the send.
    QCoro::Task<> runPreSendChecks();
    QCoro::Task<> sendNow();
    QCoro::Task<> saveDraftAndClose();
    QCoro::Task<> scheduleSendAt(Date at);
    // One pass of the automatic save, as each 25-second tick runs it.
    QCoro::Task<> autoSaveTick();

    // The clock the schedule and the auto-save note read; the system's unless a test fixes it.
    void setClock(std::function<Date()> now);
    void setAutoSaveInterval(std::chrono::milliseconds interval);
    ComposeEditorCanvas* canvas() const { return m_canvas; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QHBoxLayout* row);
    QWidget* buildSenderRow();
    QWidget* buildBottomBar();
    void buildSchedulePopover();

    void setUp();
    void accountDidChange();
    void closeWindowDirectly();
    void refresh();
    void refreshSenderRow();
    void refreshBottomBar();
    void syncAlerts();
    QMessageBox* makeAlert(const QString& title, const QString& message);
    // A button that clears its alert's flag, then does what it says.
    void addAlertButton(QMessageBox* box, const QString& text, QMessageBox::ButtonRole role,
                        void (ComposeSheetState::*clearFlag)(bool), std::function<void()> then = {});
    void continueAfterPlaceholders();
    void continueAfterSubject();
    // The window's saves, one at a time: the automatic one, a draft saved by hand, a schedule and
    // a send. Claiming waits for an automatic save in flight; false when another save holds it.
    enum class WindowSave { automatic, draft, schedule, send };
    QCoro::Task<bool> claimSave(WindowSave kind);
    void setSave(std::optional<WindowSave> save);
    // Until every file read in flight has been added.
    QCoro::Task<> awaitFileReads();
    // Suspends a coroutine of the window until its save or its reads next move on; it resumes on
    // a later turn of the event loop and looks again at what it waits for.
    struct Moved {
        ComposeSheet* sheet;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { sheet->m_waiting.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    void wakeWaiting();
    // The rich editor's document while it is the body's editor, for edits made in place.
    ComposeSheetEdits::RichBody richBody() const;
    Date now() const;
    QString attachmentsButtonText() const;
    QString lengthNoteText() const;
    void openSchedulePopover();
    void applySchedulePreset(int preset);

private:
    SendingArea& m_sending;
    WorkspaceArea& m_workspace;
    AccountsArea& m_accounts;
    PreferencesArea& m_preferences;
    Navigation& m_navigation;
    const DesktopServices& m_desktop;
    ComposeContext m_context;
    std::function<void(CloseGuard)> m_onRegisterCloseGuard;
    std::function<void()> m_onCloseWindow;
    std::function<Date()> m_now;
    ComposeSheetState m_state;
    std::optional<WindowSave> m_save;
    int m_filesBeingRead = 0;
    std::vector<std::coroutine_handle<>> m_waiting;
    bool m_wakePosted = false;
    // The window was told to close: what still waits for files stores and sends nothing.
    bool m_closed = false;
    bool m_refreshing = false;
    std::chrono::milliseconds m_autoSaveInterval{25000};
    class QTimer* m_autoSaveTimer = nullptr;

    // Header
    ProviderBadgeIcon* m_badge = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QToolButton* m_closeButton = nullptr;
    // Form
    QComboBox* m_accountPicker = nullptr;
    QComboBox* m_aliasPicker = nullptr;
    QLabel* m_replyToNote = nullptr;
    QHBoxLayout* m_senderLine = nullptr;
    AccountSignaturePopoverButton* m_signatureButton = nullptr;
    std::optional<Uuid> m_signatureAccountId;
    QFrame* m_attachmentDivider = nullptr;
    QLabel* m_errorLine = nullptr;
    ComposeAttachmentActions* m_attachmentActions = nullptr;
    ComposeEditorCanvas* m_canvas = nullptr;
    QWidget* m_dropHighlight = nullptr;
    // Bottom bar
    QPushButton* m_attachButton = nullptr;
    QPushButton* m_pasteButton = nullptr;
    QToolButton* m_optionsButton = nullptr;
    QLabel* m_lengthNote = nullptr;
    QLabel* m_autoSaveNote = nullptr;
    QPushButton* m_saveDraftButton = nullptr;
    QPushButton* m_scheduleButton = nullptr;
    QPushButton* m_sendButton = nullptr;
    QFrame* m_schedulePopover = nullptr;
    QDateTimeEdit* m_scheduleEdit = nullptr;
    // Alerts, shown while their flag is set
    QPointer<QMessageBox> m_closeGuardAlert;
    QPointer<QMessageBox> m_emptySubjectAlert;
    QPointer<QMessageBox> m_missingAttachmentAlert;
};

} // namespace tessary
