// The account sheet's credential section: the password block (a password or an authorisation
// code) or the OAuth block (the user's own client when wanted, the browser sign-in card and its
// error line), by the form's method. It also runs the browser sign-in and fills the remembered
// OAuth client of a provider into the form.
#pragma once


#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessary {

class AccountSheetForm;
class AccountsArea;
class ModernInputField;

class AccountCredentialsSection : public QWidget {
    Q_OBJECT

public:
    // Installs itself as the form's loader of the OAuth clients `accounts` remembers.
    AccountCredentialsSection(AccountsArea& accounts, AccountSheetForm& form, QWidget* parent = nullptr);
    // A sign-in still waiting for the browser is stopped (its port closes, its result is dropped).
    ~AccountCredentialsSection() override;

    // One browser sign-in with the provider description and client in use.
    QCoro::Task<> startOAuthBrowserSignIn();
    // Stops a sign-in in flight; its result is dropped. Closing the sheet does this.
    void stopOAuthBrowserSignIn();
    // Fills the client id and, once the vault has answered, the client secret remembered for the
    // preset's provider; nothing remembered leaves the fields as they are.
    void loadRememberedOAuthClient(const std::string& presetId);

    QWidget* passwordBlock() const { return m_passwordBlock; }
    QWidget* oauthBlock() const { return m_oauthBlock; }
    QWidget* clientSettings() const { return m_clientSettings; }
    QWidget* clientSecretSettings() const { return m_secretSettings; }
    QWidget* customEndpointSettings() const { return m_customSettings; }
    QWidget* builtInClientRow() const { return m_builtInRow; }
    QPushButton* signInButton() const { return m_signIn; }
    QLabel* signInLabel() const { return m_signInText; }
    QPushButton* reauthorizeButton() const { return m_reauthorize; }
    QPushButton* clientToggleButton() const { return m_clientToggle; }
    QPushButton* customClientButton() const { return m_customClient; }
    QPushButton* passwordGuideButton() const { return m_passwordGuide; }
    ModernInputField* passwordField() const { return m_password; }
    ModernInputField* clientIdField() const { return m_clientId; }
    ModernInputField* clientSecretField() const { return m_clientSecret; }
    ModernInputField* authEndpointField() const { return m_authEndpoint; }
    ModernInputField* tokenEndpointField() const { return m_tokenEndpoint; }
    ModernInputField* scopesField() const { return m_scopes; }
    QLabel* passwordLabel() const { return m_passwordLabel; }
    // Why a blank password no longer keeps the stored one: the servers changed.
    QLabel* passwordReason() const { return m_passwordReason; }
    QLabel* errorLine() const { return m_errorText; }
    QWidget* signedInLines() const { return m_signedIn; }
    QLabel* signedInDetail() const { return m_signedInDetail; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildPasswordBlock();
    QWidget* buildOAuthBlock();
    QWidget* buildSignInCard();
    void refresh();
    void retranslate();
    void startSignInTask();

    AccountsArea& m_accounts;
    QPointer<AccountSheetForm> m_form;
    // The running sign-in's stop source (defined with the sign-in); replaced by each new one.
    struct SignInStop;
    std::shared_ptr<SignInStop> m_signInStop;
    // Only the newest request for a remembered secret may fill the field.
    std::uint64_t m_rememberedGeneration = 0;
    bool m_watchingDialog = false;

    QWidget* m_passwordBlock = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QPushButton* m_passwordGuide = nullptr;
    ModernInputField* m_password = nullptr;
    QLabel* m_passwordReason = nullptr;

    QWidget* m_oauthBlock = nullptr;
    QWidget* m_clientSettings = nullptr;
    QLabel* m_clientIdLabel = nullptr;
    QPushButton* m_clientToggle = nullptr;
    ModernInputField* m_clientId = nullptr;
    QWidget* m_secretSettings = nullptr;
    QLabel* m_secretLabel = nullptr;
    ModernInputField* m_clientSecret = nullptr;
    QWidget* m_customSettings = nullptr;
    ModernInputField* m_authEndpoint = nullptr;
    ModernInputField* m_tokenEndpoint = nullptr;
    ModernInputField* m_scopes = nullptr;

    QWidget* m_card = nullptr;
    QPushButton* m_signIn = nullptr;
    QWidget* m_signInBusy = nullptr;
    QLabel* m_signInIcon = nullptr;
    QLabel* m_signInText = nullptr;
    QWidget* m_signedIn = nullptr;
    QLabel* m_signedInTitle = nullptr;
    QLabel* m_signedInDetail = nullptr;
    QPushButton* m_reauthorize = nullptr;
    QWidget* m_builtInRow = nullptr;
    QLabel* m_builtInText = nullptr;
    QPushButton* m_customClient = nullptr;

    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
};

} // namespace tessary
