// The template controls of the compose header: the menu that applies a stored template, the
// button that saves what is being written as a custom template with its popover, and the alert
// that stops a send while placeholders are unfilled.
#pragma once

#include "Views/Compose/ComposeSheetEdits.h"
#include "Views/Compose/ComposeSheetState.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;
class QToolButton;

namespace tessary {

class AccountsArea;
class AnchoredPopover;
class Navigation;
class WorkspaceArea;

class ComposeTemplateControls final : public QWidget {
    Q_OBJECT

public:
    using RichBodySource = std::function<ComposeSheetEdits::RichBody()>;
    // The templates of `workspace`, rendered with the accounts of `accounts`; the templates page
    // opens through `navigation`.
    ComposeTemplateControls(ComposeSheetState& state, WorkspaceArea& workspace, AccountsArea& accounts,
                            Navigation& navigation, RichBodySource richBody, QWidget* parent = nullptr);

    // Merges a template into the form: its account, its subject when the subject is blank, its
    // body above the current one.
    void applyTemplate(const MailTemplate& mailTemplate);
    // Stores the subject and body under the popover's name as a custom template. The popover
    // closes once the store has taken it; a refused save leaves it open with what was typed, and
    // the workspace area's banner says why.
    QCoro::Task<> saveTemplate();

    QToolButton* templatesButton() const { return m_templates; }
    QMenu* templatesMenu() const { return m_menu; }
    QPushButton* saveAsTemplateButton() const { return m_saveAs; }
    AnchoredPopover* savePopover() const { return m_popover; }
    QLineEdit* templateNameField() const { return m_name; }
    QPushButton* popoverSaveButton() const { return m_popoverSave; }
    QPushButton* popoverCancelButton() const { return m_popoverCancel; }

private:
    void buildMenu();
    void refresh();
    // The account and sender a template is rendered with, read from the accounts here.
    ComposeSheetEdits::TemplateSender templateSender(const MailTemplate& mailTemplate) const;

    ComposeSheetState& m_state;
    WorkspaceArea& m_workspace;
    AccountsArea& m_accounts;
    Navigation& m_navigation;
    RichBodySource m_richBody;
    QToolButton* m_templates;
    QMenu* m_menu;
    QPushButton* m_saveAs;
    AnchoredPopover* m_popover;
    QLineEdit* m_name;
    QPushButton* m_popoverCancel;
    QPushButton* m_popoverSave;
    bool m_savingTemplate = false; // a save is in flight: the popover's save waits for it
};

// The unfilled-variables alert for the placeholders now in the subject and body, modal to its
// window. "Go back and fill" marks the first placeholder; "send anyway" calls `sendAnyway`, which
// runs the remaining send checks. Returns the open box, deleted when closed.
QMessageBox* openUnfilledTemplateAlert(QWidget* parent, ComposeSheetState& state, std::function<void()> sendAnyway);

} // namespace tessary
