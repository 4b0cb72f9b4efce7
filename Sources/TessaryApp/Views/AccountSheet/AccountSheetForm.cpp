/*
 * Holds the state of an account being added or edited and turns it into a mail account plus the
 * secret to store. Picking a preset and typing an address both lead to server settings, sign-in
 * method and remembered OAuth client, but a manual pick sets an override flag that stops later
 * typing from switching the provider. For an existing account, loadInitialState copies the stored
 * values in and sets that same flag. On saving, canSubmit gates the form, while buildAccountModel
 * and serializedSecretToSave read it without changing it.
 */
#include "Views/AccountSheet/AccountSheetForm.h"

#include "Localization/L10n.h"

#include <QRegularExpression>
#include <QStringList>

namespace tessary {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string utf8(const QString& text) { return text.toStdString(); }
// A preset's name as the person reads it; it becomes the account's name when none is typed.
QString presetName(const ProviderPreset& preset) { return L10n::shared().t(qs(preset.name)); }

} // namespace

// A fresh form starts with the hosts of the "qq" preset. They count as guessed in isGuessedHost,
// so a later preset or derived domain may replace them. The account passed in is only kept here;
// its values reach the fields through loadInitialState.
AccountSheetForm::AccountSheetForm(std::optional<MailAccount> editingAccount, QObject* parent)
    : QObject(parent), m_editingAccount(std::move(editingAccount)) {
    const auto& qq = ProviderCatalog::preset("qq");
    m_imapHost = qs(qq.imapHost);
    m_smtpHost = qs(qq.smtpHost);
}

// The ids must exist in ProviderCatalog. The table is built on the first call and lives until the
// program ends, so callers may keep the reference.
const std::vector<AccountSheetForm::ProviderGroup>& AccountSheetForm::providerGroups() {
    static const std::vector<ProviderGroup> groups{
        {QStringLiteral("国内邮箱"), {"qq", "netease-163", "netease-126", "sina", "sohu"}},
        {QStringLiteral("企业邮"), {"aliyun-enterprise", "tencent-exmail", "feishu"}},
        {QStringLiteral("海外邮箱"), {"outlook", "gmail", "icloud", "fastmail", "zoho"}},
        {QStringLiteral("其他"), {"custom"}},
    };
    return groups;
}

// Only these two ids start with browser sign-in; any other id, "custom" included, starts with a
// password. An existing account uses its stored method instead.
AuthMethod AccountSheetForm::authMethodForPreset(const std::string& presetId) {
    return presetId == "outlook" || presetId == "gmail" ? AuthMethod::oauth2 : AuthMethod::password;
}

// The old value is kept because handleEmailChange compares it with the user name and the hosts.
// Both signals go out before detection runs, so listeners then see the new address beside the
// previous provider and servers.
void AccountSheetForm::setEmailAddress(QString value) {
    if (m_emailAddress == value) return;
    QString old = std::exchange(m_emailAddress, std::move(value));
    emit emailAddressChanged();
    emit changed();
    handleEmailChange(old, m_emailAddress);
}

void AccountSheetForm::loadRememberedOAuthClient(const std::string& presetId) {
    if (m_loadRemembered) m_loadRemembered(*this, presetId);
}

// Leaves the hosts alone because the callers fill them differently: applyPreset keeps typed hosts
// when the preset has none, handleEmailChange takes the detected ones.
void AccountSheetForm::takeServerSettings(const ProviderPreset& preset) {
    setImapPort(static_cast<int>(preset.imapPort));
    setImapSecurity(preset.imapSecurity);
    setSmtpPort(static_cast<int>(preset.smtpPort));
    setSmtpSecurity(preset.smtpSecurity);
    setRequiresIMAPID(preset.requiresIMAPID);
    setColor(preset.defaultColor);
}

void AccountSheetForm::finishProviderChange(const ProviderPreset& preset) {
    loadRememberedOAuthClient(preset.id);
    // Filled only while empty: a name the user typed, or the first preset's, stays.
    if (m_displayName.isEmpty()) setDisplayName(presetName(preset));
    // The server fields are opened for a custom provider, but going back to a known one does not
    // close them.
    if (preset.id == "custom") setShowAdvancedServer(true);
}

// Tells whether a host may be overwritten. Empty, equal to some preset's host, or equal to what
// detection gives for the previous address means guessed; anything else was typed by the person
// and stays. The comparison is case-sensitive after trimming.
bool AccountSheetForm::isGuessedHost(const QString& host, bool imap, const QString& previousEmail) {
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty()) return true;
    for (const ProviderPreset& preset : ProviderCatalog::all()) {
        if (trimmed == qs(imap ? preset.imapHost : preset.smtpHost)) return true;
    }
    if (!previousEmail.contains(QLatin1Char('@'))) return false;
    // Detection is run again on the old address, since the form keeps no record of which hosts it
    // derived.
    const ProviderDetection before = ProviderCatalog::detect(utf8(previousEmail));
    return trimmed == qs(imap ? before.imapHost : before.smtpHost);
}

// Acts only while the custom preset is selected and the address has an '@'. previousEmail is the
// address the present hosts may have been derived from.
void AccountSheetForm::deriveHostsFromUnknownDomain(const QString& previousEmail) {
    if (m_selectedPresetId != "custom" || !m_emailAddress.contains(QLatin1Char('@'))) return;
    const ProviderDetection detection = ProviderCatalog::detect(utf8(m_emailAddress));
    // A domain some preset knows keeps what was picked; so do hosts the person typed.
    if (detection.preset.id != "custom" || detection.imapHost.empty()) return;
    // Each host is judged alone: a typed IMAP host stays while a guessed SMTP host still follows
    // the new domain.
    if (isGuessedHost(m_imapHost, true, previousEmail)) setImapHost(qs(detection.imapHost));
    if (isGuessedHost(m_smtpHost, false, previousEmail)) setSmtpHost(qs(detection.smtpHost));
}

// With overrideHosts false both hosts stay, while ports, security and the rest still come from the
// preset. The preset id is set first, because activeOAuthSpec and deriveHostsFromUnknownDomain
// read it.
void AccountSheetForm::applyPreset(const ProviderPreset& preset, bool overrideHosts) {
    setSelectedPresetId(preset.id);
    if (overrideHosts) {
        // The custom preset has no hosts: it keeps those already typed.
        if (!preset.imapHost.empty()) setImapHost(qs(preset.imapHost));
        if (!preset.smtpHost.empty()) setSmtpHost(qs(preset.smtpHost));
    }
    takeServerSettings(preset);
    setAuthMethod(authMethodForPreset(preset.id));
    setUseCustomOAuthClient(false);
    // Tokens belong to the provider that issued them, so switching presets drops them and the last
    // sign-in error.
    setOauthTokenBundle(std::nullopt);
    setOauthError(std::nullopt);
    finishProviderChange(preset);
    // The custom preset has no hosts of its own: for an address no preset knows they come from its
    // domain, not from the preset picked before.
    if (overrideHosts) deriveHostsFromUnknownDomain(m_emailAddress);
}

void AccountSheetForm::pickPreset(const ProviderPreset& preset) {
    // Set before the preset is applied, so that typing an address afterwards keeps this choice.
    setManualPresetOverride(true);
    applyPreset(preset, true);
}

void AccountSheetForm::handleEmailChange(const QString& oldEmail, const QString& newEmail) {
    if (m_username.isEmpty() || m_username == oldEmail) setUsername(newEmail);
    if (m_manualPresetOverride) {
        deriveHostsFromUnknownDomain(oldEmail);
        return;
    }
    // Without an '@' there is no domain to detect, so the provider and servers stay as they were.
    if (!newEmail.contains(QLatin1Char('@'))) return;
    const ProviderDetection detection = ProviderCatalog::detect(newEmail.toStdString());
    const ProviderPreset& preset = detection.preset;
    setSelectedPresetId(preset.id);
    setImapHost(qs(detection.imapHost));
    setSmtpHost(qs(detection.smtpHost));
    takeServerSettings(preset);
    setAuthMethod(authMethodForPreset(preset.id));
    setUseCustomOAuthClient(false);
    // A completed sign-in survives: the sign-in itself writes the address.
    finishProviderChange(preset);
}

void AccountSheetForm::loadInitialState() {
    if (!m_editingAccount) return;
    const MailAccount& account = *m_editingAccount;
    setSelectedPresetId(account.providerId);
    setAuthMethod(account.authMethod);
    // Straight into the field: loading is not typing, so detection and the user name stay put.
    if (m_emailAddress != qs(account.emailAddress)) {
        m_emailAddress = qs(account.emailAddress);
        emit emailAddressChanged();
        emit changed();
    }
    setDisplayName(qs(account.displayName));
    setUsername(qs(account.username));
    setImapHost(qs(account.imapHost));
    setImapPort(static_cast<int>(account.imapPort));
    setImapSecurity(account.imapSecurity);
    setSmtpHost(qs(account.smtpHost));
    setSmtpPort(static_cast<int>(account.smtpPort));
    setSmtpSecurity(account.smtpSecurity);
    setRequiresIMAPID(account.requiresIMAPID);
    setColor(account.color);
    setReplyToAddress(qs(account.replyToAddress.value_or(std::string())));
    QStringList aliases;
    for (const auto& alias : account.senderAliases) aliases << qs(alias);
    setSenderAliasesText(aliases.join(QStringLiteral(", ")));
    setOauthClientId(qs(account.oauthClientId.value_or(std::string())));
    const OAuthProviderSpec& spec = OAuthProviderCatalog::spec(account.providerId);
    // The account uses the person's own client only when its stored id is non-empty and differs
    // from the built-in one. With built-in id "A", a stored "B" turns the switch on, while a
    // stored "A" or none leaves it off.
    const bool ownClient = spec.hasBuiltInClient() && account.oauthClientId && !account.oauthClientId->empty() &&
                           *account.oauthClientId != *spec.builtInClientId;
    setUseCustomOAuthClient(ownClient);
    // The remembered client is asked for only when the account brought no id, so it cannot
    // displace the stored one.
    if (m_oauthClientId.isEmpty()) loadRememberedOAuthClient(account.providerId);
    setShowAdvancedServer(true);
    setShowAuthGuide(false);
    // Editing the address later must not swap the stored provider. With the custom preset, hosts
    // that count as guessed can still follow a new domain.
    setManualPresetOverride(true);
}

// Returned by value because the custom description is put together from the form's fields on each
// call; names and guide texts come from the catalogue.
OAuthProviderSpec AccountSheetForm::activeOAuthSpec() const {
    const OAuthProviderSpec& catalogued = OAuthProviderCatalog::spec(m_selectedPresetId);
    if (catalogued.id != "custom") return catalogued;
    const OAuthProviderSpec& custom = OAuthProviderCatalog::custom();
    OAuthProviderSpec spec;
    spec.id = "custom";
    spec.name = custom.name;
    spec.authorizationEndpoint = utf8(m_customAuthEndpoint.trimmed());
    spec.tokenEndpoint = utf8(m_customTokenEndpoint.trimmed());
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Runs of white space separate scopes, so "openid   email" gives two and a blank field gives
    // none.
    for (const QString& scope : m_customScopes.split(whiteSpace, Qt::SkipEmptyParts)) spec.scopes.push_back(utf8(scope));
    spec.redirectHost = "127.0.0.1";
    spec.supportsClientSecret = true;
    spec.setupGuideTitle = custom.setupGuideTitle;
    spec.setupGuideSteps = custom.setupGuideSteps;
    return spec;
}

// Tests the same condition as effectiveOAuthClientSecret. Keep the two alike, or a built-in id
// could be paired with the person's own secret.
QString AccountSheetForm::effectiveOAuthClientId() const {
    const OAuthProviderSpec spec = activeOAuthSpec();
    if (spec.hasBuiltInClient() && !m_useCustomOAuthClient) return qs(spec.builtInClientId.value_or(std::string()));
    return m_oauthClientId.trimmed();
}

QString AccountSheetForm::effectiveOAuthClientSecret() const {
    const OAuthProviderSpec spec = activeOAuthSpec();
    if (spec.hasBuiltInClient() && !m_useCustomOAuthClient) return qs(spec.builtInClientSecret.value_or(std::string()));
    return m_oauthClientSecret.trimmed();
}

// Outer spaces and letter case in a host are no change: " IMAP.x.com" equals "imap.x.com". A
// different port or security is. Always false for a new account.
bool AccountSheetForm::serverChangedSinceStored() const {
    if (!m_editingAccount) return false;
    const MailAccount& stored = *m_editingAccount;
    const auto sameHost = [](const QString& typed, const std::string& kept) {
        return typed.trimmed().compare(qs(kept), Qt::CaseInsensitive) == 0;
    };
    return !sameHost(m_imapHost, stored.imapHost) || m_imapPort != stored.imapPort || m_imapSecurity != stored.imapSecurity ||
           !sameHost(m_smtpHost, stored.smtpHost) || m_smtpPort != stored.smtpPort || m_smtpSecurity != stored.smtpSecurity;
}

bool AccountSheetForm::needsPasswordForChangedServer() const {
    return m_authMethod == AuthMethod::password && m_password.isEmpty() && serverChangedSinceStored();
}

bool AccountSheetForm::hasValidSecretForSubmit() const {
    // An account already stored with OAuth can be saved without signing in again; a new one, or
    // one switched over from a password, needs a finished sign-in first.
    if (m_authMethod == AuthMethod::oauth2)
        return m_oauthTokenBundle.has_value() || (m_editingAccount && m_editingAccount->authMethod == AuthMethod::oauth2);
    // A blank field in edit mode keeps the stored secret, but only for the servers it was stored
    // for; a single space is a password.
    if (!m_password.isEmpty()) return true;
    return m_editingAccount.has_value() && !serverChangedSinceStored();
}

bool AccountSheetForm::canSubmit() const {
    // A host of spaces names no server.
    return m_emailAddress.contains(QLatin1Char('@')) && m_emailAddress.contains(QLatin1Char('.')) &&
           !m_imapHost.trimmed().isEmpty() && !m_smtpHost.trimmed().isEmpty() && hasValidSecretForSubmit();
}

std::vector<std::string> AccountSheetForm::parseSenderAliases(const QString& text) {
    QString unified = text;
    unified.replace(QStringLiteral("，"), QStringLiteral(",")).replace(QLatin1Char(';'), QLatin1Char(','));
    std::vector<std::string> aliases;
    for (const QString& piece : unified.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString alias = piece.trimmed();
        if (alias.contains(QLatin1Char('@'))) aliases.push_back(utf8(alias));
    }
    return aliases;
}

MailAccount AccountSheetForm::buildAccountModel() const {
    MailAccount account;
    // One id for the sheet's whole life: saving again after a failure replaces, never adds.
    account.id = m_editingAccount ? m_editingAccount->id : m_newAccountId;
    const QString name = m_displayName.trimmed();
    account.displayName = utf8(name.isEmpty() ? presetName(ProviderCatalog::preset(m_selectedPresetId)) : name);
    const QString address = m_emailAddress.trimmed();
    account.emailAddress = utf8(address);
    const QString login = m_username.trimmed();
    // A password login may be a bare name and falls back to the address only when blank. For OAuth
    // a login without an '@' is replaced by the address.
    if (m_authMethod == AuthMethod::password)
        account.username = utf8(login.isEmpty() ? address : login);
    else
        account.username = utf8(login.contains(QLatin1Char('@')) ? login : address);
    account.providerId = m_selectedPresetId;
    account.authMethod = m_authMethod;
    // Provider and client id are written only for OAuth. The client secret is not put into the
    // account.
    if (m_authMethod == AuthMethod::oauth2) {
        account.oauthProviderId = activeOAuthSpec().id;
        account.oauthClientId = utf8(effectiveOAuthClientId());
    }
    account.imapHost = utf8(m_imapHost.trimmed());
    account.imapPort = m_imapPort;
    account.imapSecurity = m_imapSecurity;
    account.smtpHost = utf8(m_smtpHost.trimmed());
    account.smtpPort = m_smtpPort;
    account.smtpSecurity = m_smtpSecurity;
    account.requiresIMAPID = m_requiresIMAPID;
    account.color = m_color;
    account.isEnabled = true;
    account.isDemo = m_editingAccount ? m_editingAccount->isDemo : false;
    if (m_editingAccount) account.lastSyncDate = m_editingAccount->lastSyncDate;
    account.replyToAddress = utf8(m_replyToAddress);
    account.senderAliases = parseSenderAliases(m_senderAliasesText);
    account.createdAt = m_editingAccount ? m_editingAccount->createdAt : Date::now();
    return std::move(account).normalized();
}

// No value means there is nothing new to store, which hasValidSecretForSubmit permits for some
// existing accounts. The password is returned untrimmed, since spaces may be part of it.
std::optional<QString> AccountSheetForm::serializedSecretToSave() const {
    if (m_authMethod == AuthMethod::oauth2) {
        if (!m_oauthTokenBundle) return std::nullopt;
        return qs(m_oauthTokenBundle->encodedString());
    }
    if (m_password.isEmpty()) return std::nullopt;
    return m_password;
}

} // namespace tessary
