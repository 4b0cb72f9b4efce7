// The rules page of the workspace: a one-card form that makes a rule, with a dry run of the rule
// as typed against the stored inbox mail, the saved rules as sentences with their switches and
// delete buttons, and a run of every enabled rule over the inbox.
#pragma once

#include "Models/MailFolder.h"
#include "Models/MailRule.h"
#include "ViewModels/ViewModelTasks.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tessary {

class AmbientAuraBackdrop;
class MailRuleRow;
class AccountsArea;
class PreferencesArea;
class WorkspaceArea;
class ShapeButton;
class RulesDryRunPanel;
class WorkspaceEmptyCard;
class WorkspacePageHeader;

class MailRulesManagerView : public QWidget {
    Q_OBJECT

public:
    // The rules of `workspace`, over the accounts and folders of `accounts`.
    MailRulesManagerView(WorkspaceArea& workspace, AccountsArea& accounts, PreferencesArea& preferences,
                         std::function<void()> dismissAction = {}, QWidget* parent = nullptr);
    ~MailRulesManagerView() override;

    // The folders the target-folder picker offers: the scope account's, or every account's in the
    // order of the accounts.
    std::vector<MailFolder> availableFolders() const;
    // Saves a rule made from the form; the form is cleared once the rule is stored.
    void addRule();
    // The action part of a rule's row.
    QString actionDescription(const MailRule& rule) const;
    // Starts the dry run of the form's rule after a short pause, or clears it for blank keywords.
    void scheduleRulePreview();

    const std::optional<MailRulePreviewResult>& previewResult() const { return m_previewResult; }
    bool isRunningNow() const { return m_isRunningNow; }

    WorkspacePageHeader* header() const { return m_header; }
    ShapeButton* runButton() const { return m_runButton; }
    ShapeButton* closeButton() const { return m_closeButton; }
    QLineEdit* nameField() const { return m_nameField; }
    QComboBox* accountPicker() const { return m_accountPicker; }
    QComboBox* fieldPicker() const { return m_fieldPicker; }
    QComboBox* modePicker() const { return m_modePicker; }
    QLineEdit* keywordField() const { return m_keywordField; }
    QComboBox* actionPicker() const { return m_actionPicker; }
    // Shown only while the action is a move.
    QComboBox* folderPicker() const { return m_folderPicker; }
    ShapeButton* addButton() const { return m_addButton; }
    RulesDryRunPanel* dryRunPanel() const { return m_dryRunPanel; }
    QLabel* ruleCountLabel() const { return m_countLabel; }
    WorkspaceEmptyCard* emptyCard() const { return m_emptyCard; }
    const std::vector<MailRuleRow*>& ruleRows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }

signals:
    // A dry run's pause is over and it asks the workspace area: one per query.
    void dryRunStarted();
    void previewResultChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    QWidget* buildForm(QWidget* parent);
    QWidget* buildList(QWidget* parent);
    void fillAccountPicker();
    void fillFolderPicker();
    void rebuildRules();
    void refreshRunButton();
    void refreshAddButton();
    void refreshDryRunPanel();
    void refreshLook();
    void tintActionIcons();
    MailRule trialRule(const QString& keywords) const;
    // The scope and the rule as the add button saves them.
    std::optional<Uuid> savedScope() const;
    MailRule ruleAsSaved(const QString& name, const QString& keywords) const;
    void setPreviewResult(std::optional<MailRulePreviewResult> result);
    void clearFormAfterSave();

    // The form's changes, each from its control; those that shape the dry run restart it.
    void setAccountId(std::optional<Uuid> accountId);
    void setMatchField(MailRuleField field);
    void setMatchMode(MailRuleMatchMode mode);
    void setAction(MailRuleAction action);
    void setTargetFolderId(std::optional<std::string> folderId);

    static QCoro::Task<> saveRule(QPointer<MailRulesManagerView> page, MailRule rule);
    static QCoro::Task<> runDryRun(QPointer<MailRulesManagerView> page, TaskHandle handle, MailRule trial);
    static QCoro::Task<> runRulesNow(QPointer<MailRulesManagerView> page);

    WorkspaceArea& m_workspace;
    AccountsArea& m_accounts;
    PreferencesArea& m_preferences;
    std::function<void()> m_dismissAction;

    // The form: nothing of it is kept anywhere else.
    QString m_ruleName;
    std::optional<Uuid> m_accountId;
    MailRuleField m_matchField = MailRuleField::any;
    MailRuleMatchMode m_matchMode = MailRuleMatchMode::any;
    QString m_matchKeyword;
    MailRuleAction m_action = MailRuleAction::markRead;
    std::optional<std::string> m_targetFolderId;
    bool m_isRunningNow = false;
    std::optional<MailRulePreviewResult> m_previewResult;
    std::optional<TaskHandle> m_previewTask;

    AmbientAuraBackdrop* m_backdrop = nullptr;
    QWidget* m_content = nullptr;
    WorkspacePageHeader* m_header = nullptr;
    ShapeButton* m_runButton = nullptr;
    ShapeButton* m_closeButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_nameField = nullptr;
    QComboBox* m_accountPicker = nullptr;
    QComboBox* m_fieldPicker = nullptr;
    QComboBox* m_modePicker = nullptr;
    QLineEdit* m_keywordField = nullptr;
    RulesDryRunPanel* m_dryRunPanel = nullptr;
    QComboBox* m_actionPicker = nullptr;
    QWidget* m_folderControl = nullptr;
    QComboBox* m_folderPicker = nullptr;
    ShapeButton* m_addButton = nullptr;
    QLabel* m_countLabel = nullptr;
    QVBoxLayout* m_rulesColumn = nullptr;
    WorkspaceEmptyCard* m_emptyCard = nullptr;
    std::vector<MailRuleRow*> m_rows;
};

} // namespace tessary
