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
class QScrollArea;
class QVBoxLayout;

namespace tessary {

class CleanAccordionCard;
class FilledButton;
class AccountsArea;
class LockArea;
class PresentationArea;
class ModernInputField;
class SheetText;

class AddAccountSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize kSize{756, 615};

    // No account: add mode. The form is loaded from the account each time the sheet is shown.
    // Tests and saves the account through `accounts`; the sheet follows the lock of `lock` and
    // shows the banners of `presentation`.
    AddAccountSheet(AccountsArea& accounts, LockArea& lock, PresentationArea& presentation,
                    std::optional<MailAccount> editingAccount, QWidget* parent = nullptr);

    AccountSheetForm& form() { return *m_form; }
    // Where the credentials block (password or browser sign-in) goes; its owner fills it.
    QWidget* credentialsSlot() const { return m_credentialsSlot; }

    // Tests the connection with the account and secret the form describes, asking first when a
    // password would cross the network unencrypted.
    QCoro::Task<> runConnectionTest();
    // Saves, asking first when a password would cross the network unencrypted; closes on success,
    // keeps the form (and a sign-in's tokens) with the error shown otherwise. Nothing is saved
    // while the privacy lock is on.
    QCoro::Task<> saveAndDismiss();
    // Whether testing or saving asks about an unencrypted connection: a side without encryption
    // whose host is not a loopback address written out or "localhost".
    static bool sendsSecretInClearText(const MailAccount& account);

    // Shown only while the privacy lock is off; asked to show under the lock, it waits for the unlock.
    void setVisible(bool visible) override;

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
    enum class ClearTextUse { test, save };
    QCoro::Task<bool> confirmClearTextSecret(ClearTextUse use);
    QString testedSettingsKey() const;
    void dropStaleTestResult();
    void followLock();

    AccountsArea& m_accounts;
    LockArea& m_lock;
    PresentationArea& m_presentation;
    AccountSheetForm* m_form;
    bool m_loaded = false;
    bool m_hiddenForLock = false;
    bool m_askingClearText = false;
    // The settings the shown test result is about.
    QString m_testedKey;
    QScrollArea* m_scroll = nullptr;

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
    SheetText* m_imapClearTextWarning = nullptr;
    SheetText* m_smtpClearTextWarning = nullptr;
    QAbstractButton* m_imapIdSwitch = nullptr;
    QLineEdit* m_replyToField = nullptr;
    QLineEdit* m_aliasesField = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    SheetText* m_saveError = nullptr;
};

} // namespace tessary
