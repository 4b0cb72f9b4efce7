// The template manager page: the list of templates on the left, and on the right the preview of the
// selected one or the editor for a new template, a copy or an own template. Built-in templates
// are never changed here; editing one means editing a copy.
#pragma once

#include "Models/MailTemplate.h"
#include "Platform/Uuid.h"
#include "Views/DesignSystem/DeferredRefresh.h"
#include "Views/Workspace/TemplateManagerPanels.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessary {

class AmbientAuraBackdrop;
class CapsuleTag;
class AccountsArea;
class PreferencesArea;
class Windows;
class WorkspaceArea;
class TemplateListRow;
class TemplatePageButton;
class WorkspacePageHeader;

class TemplateManagerView : public QWidget {
    Q_OBJECT

public:
    // `dismissAction` (may be empty) adds a close button to the header and runs before a template
    // is used; without `showPageHeader` the list header carries the new-template button.
    // The templates of `workspace`; "use" opens a compose window through `windows`.
    TemplateManagerView(WorkspaceArea& workspace, AccountsArea& accounts, PreferencesArea& preferences, Windows& windows,
                        std::function<void()> dismissAction = {}, bool showPageHeader = true, QWidget* parent = nullptr);

    enum class Mode { preview, newTemplate, copyOfTemplate, editingOwnTemplate, editorWithoutTemplate };
    Mode mode() const;
    bool isCreatingNew() const { return m_isCreatingNew; }
    bool isEditingTemplate() const { return m_isEditingTemplate; }
    const std::optional<Uuid>& selectedTemplateId() const { return m_selectedTemplateId; }
    // The template of the list with the selected id; none when it is not (or no longer) there.
    std::optional<MailTemplate> selectedTemplate() const;
    const TemplateEditFields& editFields() const { return m_fields; }
    const QString& previewSampleRecipient() const { return m_sampleRecipient; }
    const QString& previewSampleProject() const { return m_sampleProject; }

    // The widgets on screen now (null where the mode shows none).
    WorkspacePageHeader* pageHeader() const { return m_header; }
    TemplatePageButton* newTemplateButton() const { return m_newButton; }
    TemplatePageButton* closeButton() const { return m_closeButton; }
    CapsuleTag* countTag() const { return m_countTag; }
    QList<TemplateListRow*> rows() const;
    TemplatePreviewPanel* previewPanel() const { return m_preview; }
    TemplateEditorForm* editorForm() const { return m_editor; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void rebuildRows();
    void refreshRowSelection();
    // Shows the panel the mode asks for, made anew when the mode or the template changed.
    void refreshDetail(bool force = false);
    QColor accent() const;

    void appear();
    // The preview of the list's first template, or a new template when the list is empty.
    void showFirstTemplate();
    void loadIntoEditor(const MailTemplate& mailTemplate);
    void startNewTemplate();
    void startEditingCopy(const MailTemplate& mailTemplate);
    QCoro::Task<> saveCurrentEditor();
    QCoro::Task<> deleteShownTemplate(MailTemplate mailTemplate);
    void selectRow(const MailTemplate& mailTemplate);
    void backToPreview();
    void useShownTemplate(const MailTemplate& mailTemplate);

    WorkspaceArea& m_workspace;
    AccountsArea& m_accounts;
    PreferencesArea& m_preferences;
    Windows& m_windows;
    std::function<void()> m_dismissAction;
    bool m_showPageHeader;

    std::optional<Uuid> m_selectedTemplateId;
    TemplateEditFields m_fields;
    bool m_isCreatingNew = false;
    bool m_isEditingTemplate = false;
    QString m_sampleRecipient;
    QString m_sampleProject;

    AmbientAuraBackdrop* m_backdrop = nullptr;
    QWidget* m_content = nullptr;
    WorkspacePageHeader* m_header = nullptr;
    TemplatePageButton* m_newButton = nullptr;
    TemplatePageButton* m_closeButton = nullptr;
    CapsuleTag* m_countTag = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<TemplatePreviewPanel> m_preview;
    QPointer<TemplateEditorForm> m_editor;
    // What the detail column was built for: the mode, the template and the flags.
    struct DetailKey {
        Mode mode;
        std::optional<MailTemplate> shown;
        bool operator==(const DetailKey&) const = default;
    };
    std::optional<DetailKey> m_detailKey;
    // Made again after palette changes, once per turn.
    DeferredRefresh m_rebuild;
};

} // namespace tessary
