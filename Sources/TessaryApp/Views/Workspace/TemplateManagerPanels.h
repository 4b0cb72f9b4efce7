// The two faces of the template page's detail column: the preview of a stored template rendered with
// sample values, and the editor form over the page's edit fields.
#pragma once

#include "Models/MailTemplate.h"
#include "Platform/Uuid.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;

namespace tessary {

class CapsuleTag;
class AccountsArea;
class PreferencesArea;
class TemplatePageButton;

// What the editor edits; the page keeps it across modes.
struct TemplateEditFields {
    QString name;
    QString category;
    QString subject;
    QString body;
    std::optional<Uuid> defaultAccountId;
    QString defaultSenderName;

    // A template's own values; no default sign-off name is the empty text.
    static TemplateEditFields of(const MailTemplate& mailTemplate);
};

// The placeholders the editor offers to append to the body, in this order.
const QStringList& templatePlaceholderButtons();

class TemplatePreviewPanel : public QWidget {
    Q_OBJECT

public:
    // The sample texts belong to the page, which keeps them while it lives; the panel writes what
    // is typed into them.
    TemplatePreviewPanel(const AccountsArea& accounts, const PreferencesArea& preferences, MailTemplate shown,
                         QString& sampleRecipient, QString& sampleProject, std::function<QColor()> accent,
                         QWidget* parent = nullptr);

    const MailTemplate& shownTemplate() const { return m_template; }
    // Renders again with the sample fields and the accounts as they are now.
    void refresh();

    QLabel* nameLabel() const { return m_name; }
    CapsuleTag* modeBadge() const { return m_badge; }
    TemplatePageButton* useButton() const { return m_use; }
    TemplatePageButton* editButton() const { return m_edit; }
    TemplatePageButton* deleteButton() const { return m_delete; }
    QLineEdit* sampleRecipientField() const { return m_recipientField; }
    QLineEdit* sampleProjectField() const { return m_projectField; }
    QLabel* identityLabel() const { return m_identity; }
    QWidget* variablesRow() const { return m_variablesRow; }
    QList<CapsuleTag*> variableChips() const;
    QLabel* subjectLabel() const { return m_subject; }
    QPlainTextEdit* bodyView() const { return m_body; }

signals:
    void useRequested();
    // Edit for an own template, edit copy for a built-in one.
    void editRequested();
    void deleteRequested();

private:
    const AccountsArea& m_accounts;
    const PreferencesArea& m_preferences;
    MailTemplate m_template;
    QString& m_sampleRecipient;
    QString& m_sampleProject;
    std::function<QColor()> m_accent;
    QLabel* m_name;
    CapsuleTag* m_badge;
    TemplatePageButton* m_use;
    TemplatePageButton* m_edit;
    TemplatePageButton* m_delete = nullptr;
    QLineEdit* m_recipientField;
    QLineEdit* m_projectField;
    QLabel* m_identity;
    QWidget* m_variablesRow;
    QHBoxLayout* m_variablesLayout;
    QLabel* m_subject;
    QPlainTextEdit* m_body;
};

class TemplateEditorForm : public QWidget {
    Q_OBJECT

public:
    // Edits `fields` in place. `creating` picks the new-template title and save text;
    // `offersBackToPreview` shows the way back to the selected template.
    TemplateEditorForm(const AccountsArea& accounts, TemplateEditFields& fields, bool creating, bool offersBackToPreview,
                       std::function<QColor()> paperFill, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    TemplatePageButton* backButton() const { return m_back; }
    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* categoryField() const { return m_categoryField; }
    QComboBox* accountPicker() const { return m_accountPicker; }
    QLineEdit* senderNameField() const { return m_senderNameField; }
    QLineEdit* subjectField() const { return m_subjectField; }
    const QList<TemplatePageButton*>& placeholderButtons() const { return m_placeholderButtons; }
    QPlainTextEdit* bodyEditor() const { return m_bodyEditor; }
    TemplatePageButton* saveButton() const { return m_save; }

signals:
    void saveRequested();
    void backToPreviewRequested();

private:
    void updateTitleAndSave();

    TemplateEditFields& m_fields;
    bool m_creating;
    QLabel* m_title;
    TemplatePageButton* m_back = nullptr;
    QLineEdit* m_nameField;
    QLineEdit* m_categoryField;
    QComboBox* m_accountPicker;
    QLineEdit* m_senderNameField;
    QLineEdit* m_subjectField;
    QList<TemplatePageButton*> m_placeholderButtons;
    QPlainTextEdit* m_bodyEditor;
    TemplatePageButton* m_save;
};

} // namespace tessary
