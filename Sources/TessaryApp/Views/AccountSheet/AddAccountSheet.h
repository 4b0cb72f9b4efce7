// The sheet that adds a mailbox or edits one: the provider column with the presets, and the form
// column with its header, the scrolling form (method switch, address, credentials, name and
// colour, setup guide, server settings, test result) and the action bar. All of its state lives
// in its AccountSheetForm; the sheet closes only once the account was saved.
#pragma once

#include "Views/AccountSheet/AccountSheetForm.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace tessary {

class CleanAccordionCard;
class FilledButton;
class MailViewModel;
class ModernInputField;
class SheetText;

class AddAccountSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize kSize{756, 615};

    // No account: add mode. The form is loaded from the account each time the sheet is shown.
    AddAccountSheet(MailViewModel& viewModel, std::optional<MailAccount> editingAccount, QWidget* parent = nullptr);

    AccountSheetForm& form() { return *m_form; }
    // Where the credentials block (password or browser sign-in) goes; its owner fills it.
    QWidget* credentialsSlot() const { return m_credentialsSlot; }

    // Tests the connection with the account and secret the form describes.
    QCoro::Task<> runConnectionTest();
    // Saves, asking first when a password would cross the network unencrypted; closes on success,
    // keeps the form (and a sign-in's tokens) with the error shown otherwise.
    QCoro::Task<> saveAndDismiss();
    // Whether saving asks about an unencrypted connection: a side without encryption whose host is
    // not this machine.
    static bool sendsSecretInClearText(const MailAccount& account);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildProviderColumn();
    QWidget* buildHeader();
    QWidget* buildForm();
    QWidget* buildActionBar();
    QWidget* buildMethodSwitch();
    QWidget* buildNameAndColor();
    QWidget* buildServerSettings();
    QWidget* buildGuideList();
    QWidget* buildResultCard();

    void refreshPresetRows();
    void refreshHeader();
    void refreshMethodSwitch();
    void refreshGuideCard();
    void refreshAdvancedCard();
    void refreshResultCard();
    void refreshFields();
    void refreshActions();
    QCoro::Task<bool> confirmClearTextSecret();

    MailViewModel& m_viewModel;
    AccountSheetForm* m_form;
    bool m_loaded = false;

    QWidget* m_presetList = nullptr;
    QWidget* m_headerBadgeSlot = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QWidget* m_headerIcon = nullptr;
    SheetText* m_headerName = nullptr;
    QWidget* m_methodBadge = nullptr;
    QHBoxLayout* m_nameRow = nullptr;
    SheetText* m_hostLine = nullptr;
    QWidget* m_methodSwitch = nullptr;
    ModernInputField* m_addressField = nullptr;
    QWidget* m_credentialsSlot = nullptr;
    ModernInputField* m_nameField = nullptr;
    QWidget* m_swatchRow = nullptr;
    QVBoxLayout* m_formColumn = nullptr;
    QWidget* m_guideHolder = nullptr;
    CleanAccordionCard* m_guideCard = nullptr;
    CleanAccordionCard* m_advancedCard = nullptr;
    QWidget* m_resultHolder = nullptr;
    QLineEdit* m_usernameField = nullptr;
    QLineEdit* m_imapHostField = nullptr;
    QLineEdit* m_imapPortField = nullptr;
    QComboBox* m_imapSecurityPicker = nullptr;
    QLineEdit* m_smtpHostField = nullptr;
    QLineEdit* m_smtpPortField = nullptr;
    QComboBox* m_smtpSecurityPicker = nullptr;
    QAbstractButton* m_imapIdSwitch = nullptr;
    QLineEdit* m_replyToField = nullptr;
    QLineEdit* m_aliasesField = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    SheetText* m_saveError = nullptr;
};

} // namespace tessary
