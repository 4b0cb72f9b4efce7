// The signature button of one account and its popover, in which the account's signatures are
// browsed, written, saved and deleted through the workspace area, and, in a compose window, one is
// applied to the message. Outside a compose window it is built without the apply action.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailSignature.h"

#include <QPushButton>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tessary {

class AnchoredPopover;
class WorkspaceArea;

class AccountSignaturePopoverButton final : public QPushButton {
    Q_OBJECT

public:
    using ApplySignature = std::function<void(const QString&)>;
    AccountSignaturePopoverButton(MailAccount account, WorkspaceArea& workspace, ApplySignature onApplySignature = {},
                                  QWidget* parent = nullptr);

    // The compose window's sender row follows its selected account with this.
    void setAccount(MailAccount account);
    const MailAccount& account() const { return m_account; }

    void startNewSignature();
    void loadIntoEditor(const MailSignature& signature);

    bool isPopoverShown() const;
    AnchoredPopover* popover() const { return m_popover; }
    const std::optional<Uuid>& editingSignatureId() const { return m_editingSignatureId; }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* contentEditor() const { return m_content; }
    QCheckBox* defaultBox() const { return m_isDefault; }
    QList<QPushButton*> chips() const { return m_chips; }
    QPushButton* noSignatureButton() const { return m_noSignature; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* sampleButton() const { return m_sample; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* newButton() const { return m_new; }

private:
    void openPopover();
    void buildPopover();
    // The account's signatures, read from the workspace area in this one place.
    std::vector<MailSignature> signatures() const;
    void refresh();
    void insertSample();
    void save();
    void deleteEdited();
    void apply(const QString& text);
    bool contentIsBlank() const;

    MailAccount m_account;
    WorkspaceArea& m_workspace;
    ApplySignature m_onApplySignature;
    std::optional<Uuid> m_editingSignatureId;

    AnchoredPopover* m_popover = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_new = nullptr;
    QWidget* m_chipLine = nullptr;
    QHBoxLayout* m_chipLayout = nullptr;
    QList<QPushButton*> m_chips;
    QPushButton* m_noSignature = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_content = nullptr;
    QCheckBox* m_isDefault = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_sample = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace tessary
