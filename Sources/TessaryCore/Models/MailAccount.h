// Accounts and their connection settings: security mode, sign-in method, colour tag, the account
// record itself and the outcome of a connection test.
#pragma once

#include "Models/ModelSupport.h"
#include "Platform/Date.h"
#include "Platform/JsonDate.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessary {

// Transport security of one server connection.
enum class SecurityMode { implicitTLS, startTLS, none };
template <> inline std::span<const SecurityMode> allCases<SecurityMode>() {
    static constexpr SecurityMode cases[] = {SecurityMode::implicitTLS, SecurityMode::startTLS,
                                             SecurityMode::none};
    return cases;
}
std::string_view rawValue(SecurityMode value);
std::string_view displayName(SecurityMode value);

enum class AuthMethod { password, oauth2 };
template <> inline std::span<const AuthMethod> allCases<AuthMethod>() {
    static constexpr AuthMethod cases[] = {AuthMethod::password, AuthMethod::oauth2};
    return cases;
}
std::string_view rawValue(AuthMethod value);
std::string_view displayName(AuthMethod value);

enum class AccountColor { blue, green, orange, purple, red, teal, pink, indigo };
template <> inline std::span<const AccountColor> allCases<AccountColor>() {
    static constexpr AccountColor cases[] = {AccountColor::blue,   AccountColor::green, AccountColor::orange,
                                             AccountColor::purple, AccountColor::red,   AccountColor::teal,
                                             AccountColor::pink,   AccountColor::indigo};
    return cases;
}
std::string_view rawValue(AccountColor value);
std::string_view displayName(AccountColor value);
// "#" and six upper-case hexadecimal digits.
std::string_view hex(AccountColor value);

struct MailAccount {
    Uuid id;
    std::string displayName;
    std::string emailAddress;
    std::string username;
    std::string providerId;
    AuthMethod authMethod = AuthMethod::password;
    std::optional<std::string> oauthProviderId;
    std::optional<std::string> oauthClientId;
    std::string imapHost;
    std::int64_t imapPort = 0;
    SecurityMode imapSecurity = SecurityMode::implicitTLS;
    std::string smtpHost;
    std::int64_t smtpPort = 0;
    SecurityMode smtpSecurity = SecurityMode::implicitTLS;
    bool requiresIMAPID = false;
    AccountColor color = AccountColor::blue;
    bool isEnabled = true;
    bool isDemo = false;
    std::optional<Date> lastSyncDate;
    std::optional<std::string> lastError;
    std::optional<std::string> replyToAddress;
    std::vector<std::string> senderAliases;
    Date createdAt;

    // An empty username becomes the address, the Reply-To address is trimmed (blank becomes
    // absent), aliases are trimmed and only those holding "@" remain.
    MailAccount normalized() const& { return MailAccount(*this).normalized(); }
    MailAccount normalized() &&;

    // The trimmed address up to its first "@" (all of it when there is none).
    std::string emailLocalPart() const;
    // The trimmed display name unless it is blank or holds "@"; otherwise emailLocalPart().
    std::string preferredSignOffName() const;
    // "Name <address>", or the bare address when the name is blank or equals it (ignoring case).
    std::string formattedSenderIdentity() const;

    // Short labels that stay unique where accounts share a display name.
    static std::unordered_map<Uuid, std::string>
    disambiguatedLabels(const std::vector<MailAccount>& accounts);

    Json toJson(JsonDateForm dateForm = JsonDateForm::referenceDateSeconds) const;
    // Strict: JsonDecodeError on a missing, null or mistyped required key. Nothing is normalised.
    static MailAccount fromJson(const Json& json, JsonDateForm dateForm = JsonDateForm::referenceDateSeconds);

    bool operator==(const MailAccount&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MailAccount& account);

struct ConnectionTestResult {
    bool imapSuccess = false;
    std::string imapDetail;
    std::int64_t imapFolderCount = 0;
    bool smtpSuccess = false;
    std::string smtpDetail;

    bool allPassed() const { return imapSuccess && smtpSuccess; }

    bool operator==(const ConnectionTestResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ConnectionTestResult& result);

} // namespace tessary

template <> struct std::hash<tessary::MailAccount> {
    std::size_t operator()(const tessary::MailAccount& account) const noexcept;
};
