// The whole form state of one presentation of the account sheet, and the rules that fill it:
// applying a provider preset, detecting the provider from the typed address, and loading the
// account being edited. The sheet's blocks read and write it and keep no form state of their own.
// Every setter emits `changed()` only when the value really changes, so blocks may write back
// what they show without loops.
#pragma once

#include "Auth/OAuthProvider.h"
#include "Auth/OAuthTokenBundle.h"
#include "Models/MailAccount.h"
#include "Providers/ProviderCatalog.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessary {

// A field with its getter and a setter that signals only on a change: the named signal, then
// `changed()` (or `changed()` alone when that is the one named).
#define TESSARY_ACCOUNT_FIELD(Type, name, setter, signal)                                                          \
public:                                                                                                            \
    const Type& name() const { return m_##name; }                                                                  \
    void setter(Type value) { assignField(m_##name, std::move(value), &AccountSheetForm::signal); }               \
                                                                                                                   \
private:                                                                                                           \
    Type m_##name

class AccountSheetForm final : public QObject {
    Q_OBJECT

public:
    // One section of the preset picker: its title (a translation key) and its preset ids.
    struct ProviderGroup {
        QString title;
        std::vector<std::string> presetIds;
    };

    // No account: add mode. Every field starts at its initial value; nothing is read from the
    // account until loadInitialState().
    explicit AccountSheetForm(std::optional<MailAccount> editingAccount = std::nullopt, QObject* parent = nullptr);

    const std::optional<MailAccount>& editingAccount() const { return m_editingAccount; }
    bool isEditing() const { return m_editingAccount.has_value(); }

    // The picker's sections in their fixed order.
    static const std::vector<ProviderGroup>& providerGroups();
    // "outlook" and "gmail" sign in through the browser, every other preset with a password.
    static AuthMethod authMethodForPreset(const std::string& presetId);

    // Fills the form from the account being edited and turns detection off; nothing in add mode.
    void loadInitialState();
    // Copies the preset into the form; the hosts only when `overrideHosts`.
    void applyPreset(const ProviderPreset& preset, bool overrideHosts);
    // A preset picked by hand: detection stops, then the preset is applied with its hosts.
    void pickPreset(const ProviderPreset& preset);
    // Runs on every change of the address (setEmailAddress calls it): the user name follows the
    // address, and until a preset is picked by hand the provider is detected from it. With the
    // custom preset picked, an address no preset knows still names its servers.
    void handleEmailChange(const QString& oldEmail, const QString& newEmail);

    // Fills the user's own OAuth client remembered for the preset's provider. The credentials
    // block installs the loader; without one nothing is filled.
    using RememberedOAuthClientLoader = std::function<void(AccountSheetForm& form, const std::string& presetId)>;
    void setRememberedOAuthClientLoader(RememberedOAuthClientLoader loader) { m_loadRemembered = std::move(loader); }
    void loadRememberedOAuthClient(const std::string& presetId);

    // The OAuth description in use: Microsoft's or Google's as they stand, otherwise the custom
    // one built from the form's endpoints and scopes.
    OAuthProviderSpec activeOAuthSpec() const;
    // The built-in client while it is used, otherwise the typed client, trimmed.
    QString effectiveOAuthClientId() const;
    QString effectiveOAuthClientSecret() const;

    // A secret is there to test and save with: a sign-in's tokens (or the edited OAuth account's
    // stored ones), a typed password (not trimmed), or the edited account's stored secret while
    // its servers are the ones it was stored for.
    bool hasValidSecretForSubmit() const;
    bool hasValidSecretForTest() const { return hasValidSecretForSubmit(); }
    // The edited account's IMAP or SMTP host, port or security differs from the stored one.
    bool serverChangedSinceStored() const;
    // A blank password would send the stored one to a server it was not stored for: the person
    // types it again.
    bool needsPasswordForChangedServer() const;
    // An address with "@" and ".", both hosts filled (trimmed) and a secret.
    bool canSubmit() const;
    // The account the form describes; an edited account keeps its id, demo flag, last sync and
    // creation dates.
    MailAccount buildAccountModel() const;
    // The tokens' JSON or the typed password; none keeps the stored secret.
    std::optional<QString> serializedSecretToSave() const;
    // Addresses of a list separated by ",", "，" or ";": trimmed, only those with "@", in order.
    static std::vector<std::string> parseSenderAliases(const QString& text);

    // The address; a change runs handleEmailChange with the previous and the new value.
    const QString& emailAddress() const { return m_emailAddress; }
    void setEmailAddress(QString value);

signals:
    // Any field changed.
    void changed();
    // The preset, the method or the server settings moved.
    void providerChanged();
    void emailAddressChanged();
    // The sign-in fields or the token bundle moved.
    void oauthChanged();
    // The connection test started, ended or was cleared.
    void testChanged();
    void savingChanged();

private:
    std::optional<MailAccount> m_editingAccount;
    // The id a new account is saved under, however often saving is tried.
    Uuid m_newAccountId = Uuid::random();
    RememberedOAuthClientLoader m_loadRemembered;
    QString m_emailAddress;

    TESSARY_ACCOUNT_FIELD(std::string, selectedPresetId, setSelectedPresetId, providerChanged) = "qq";
    TESSARY_ACCOUNT_FIELD(AuthMethod, authMethod, setAuthMethod, providerChanged) = AuthMethod::password;
    TESSARY_ACCOUNT_FIELD(QString, password, setPassword, changed);
    TESSARY_ACCOUNT_FIELD(QString, displayName, setDisplayName, changed);
    TESSARY_ACCOUNT_FIELD(QString, username, setUsername, changed);
    TESSARY_ACCOUNT_FIELD(QString, imapHost, setImapHost, providerChanged);
    TESSARY_ACCOUNT_FIELD(int, imapPort, setImapPort, providerChanged) = 993;
    TESSARY_ACCOUNT_FIELD(SecurityMode, imapSecurity, setImapSecurity, providerChanged) = SecurityMode::implicitTLS;
    TESSARY_ACCOUNT_FIELD(QString, smtpHost, setSmtpHost, providerChanged);
    TESSARY_ACCOUNT_FIELD(int, smtpPort, setSmtpPort, providerChanged) = 465;
    TESSARY_ACCOUNT_FIELD(SecurityMode, smtpSecurity, setSmtpSecurity, providerChanged) = SecurityMode::implicitTLS;
    TESSARY_ACCOUNT_FIELD(bool, requiresIMAPID, setRequiresIMAPID, providerChanged) = false;
    TESSARY_ACCOUNT_FIELD(AccountColor, color, setColor, changed) = AccountColor::blue;
    TESSARY_ACCOUNT_FIELD(QString, replyToAddress, setReplyToAddress, changed);
    TESSARY_ACCOUNT_FIELD(QString, senderAliasesText, setSenderAliasesText, changed);
    TESSARY_ACCOUNT_FIELD(bool, useCustomOAuthClient, setUseCustomOAuthClient, oauthChanged) = false;
    TESSARY_ACCOUNT_FIELD(QString, oauthClientId, setOauthClientId, oauthChanged);
    TESSARY_ACCOUNT_FIELD(QString, oauthClientSecret, setOauthClientSecret, oauthChanged);
    TESSARY_ACCOUNT_FIELD(QString, customAuthEndpoint, setCustomAuthEndpoint, oauthChanged);
    TESSARY_ACCOUNT_FIELD(QString, customTokenEndpoint, setCustomTokenEndpoint, oauthChanged);
    TESSARY_ACCOUNT_FIELD(QString, customScopes, setCustomScopes, oauthChanged) = QStringLiteral("offline_access");
    TESSARY_ACCOUNT_FIELD(std::optional<OAuthTokenBundle>, oauthTokenBundle, setOauthTokenBundle, oauthChanged);
    TESSARY_ACCOUNT_FIELD(bool, isAuthorizingOAuth, setIsAuthorizingOAuth, oauthChanged) = false;
    TESSARY_ACCOUNT_FIELD(std::optional<QString>, oauthError, setOauthError, oauthChanged);
    TESSARY_ACCOUNT_FIELD(bool, showAdvancedServer, setShowAdvancedServer, changed) = false;
    TESSARY_ACCOUNT_FIELD(bool, showAuthGuide, setShowAuthGuide, changed) = false;
    TESSARY_ACCOUNT_FIELD(bool, isTesting, setIsTesting, testChanged) = false;
    TESSARY_ACCOUNT_FIELD(std::optional<ConnectionTestResult>, testResult, setTestResult, testChanged);
    TESSARY_ACCOUNT_FIELD(bool, isSaving, setIsSaving, savingChanged) = false;
    // A preset was picked by hand, or an account is being edited: the address no longer
    // drives the provider.
    TESSARY_ACCOUNT_FIELD(bool, manualPresetOverride, setManualPresetOverride, changed) = false;

private:
    template <typename T> void assignField(T& field, T value, void (AccountSheetForm::*signal)()) {
        if (field == value) return;
        field = std::move(value);
        if (signal != &AccountSheetForm::changed) (this->*signal)();
        emit changed();
    }
    // Ports, security modes, IMAP ID flag and colour of a preset.
    void takeServerSettings(const ProviderPreset& preset);
    // What applying and detecting share once the hosts are set.
    void finishProviderChange(const ProviderPreset& preset);
    // With the custom preset in effect and an address at a domain no preset knows, hosts that no
    // one typed become "imap." and "smtp." plus the domain.
    void deriveHostsFromUnknownDomain(const QString& previousEmail);
    // Empty, a preset's host, or the one derived from the previous address: nobody typed it.
    static bool isGuessedHost(const QString& host, bool imap, const QString& previousEmail);
};

#undef TESSARY_ACCOUNT_FIELD

} // namespace tessary
