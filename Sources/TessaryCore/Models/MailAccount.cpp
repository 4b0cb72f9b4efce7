// Account records: enumeration texts, normalisation, sender identity and labels.
#include "Models/MailAccount.h"

#include "Platform/Text.h"

#include <map>

namespace tessary {

// Supplies the texts and colours of the account enumerations, tidies account records, derives the
// names shown for an account, and converts accounts to and from JSON. toJson and fromJson spell
// out the same keys separately, so a renamed or added field has to change in both. Neither calls
// normalized(), so a caller that wants tidy values has to do so itself. The name helpers trim on
// their own and also work on records that were not normalised.
std::string_view rawValue(SecurityMode value) {
    switch (value) {
    case SecurityMode::implicitTLS:
        return "ssl_tls";
    case SecurityMode::startTLS:
        return "starttls";
    case SecurityMode::none:
        return "none";
    }
    return {};
}

// The text shown to people, separate from the ASCII identifier that rawValue returns.
std::string_view displayName(SecurityMode value) {
    switch (value) {
    case SecurityMode::implicitTLS:
        return "SSL / TLS（推荐）";
    case SecurityMode::startTLS:
        return "STARTTLS";
    case SecurityMode::none:
        return "无加密（不推荐）";
    }
    return {};
}

std::string_view rawValue(AuthMethod value) {
    switch (value) {
    case AuthMethod::password:
        return "password";
    case AuthMethod::oauth2:
        return "oauth2";
    }
    return {};
}

std::string_view displayName(AuthMethod value) {
    switch (value) {
    case AuthMethod::password:
        return "授权码 / 密码";
    case AuthMethod::oauth2:
        return "OAuth 2.0 浏览器授权";
    }
    return {};
}

std::string_view rawValue(AccountColor value) {
    switch (value) {
    case AccountColor::blue:
        return "blue";
    case AccountColor::green:
        return "green";
    case AccountColor::orange:
        return "orange";
    case AccountColor::purple:
        return "purple";
    case AccountColor::red:
        return "red";
    case AccountColor::teal:
        return "teal";
    case AccountColor::pink:
        return "pink";
    case AccountColor::indigo:
        return "indigo";
    }
    return {};
}

std::string_view displayName(AccountColor value) {
    switch (value) {
    case AccountColor::blue:
        return "海蓝";
    case AccountColor::green:
        return "翠绿";
    case AccountColor::orange:
        return "暖橙";
    case AccountColor::purple:
        return "丁香紫";
    case AccountColor::red:
        return "绯红";
    case AccountColor::teal:
        return "青碧";
    case AccountColor::pink:
        return "樱粉";
    case AccountColor::indigo:
        return "靛蓝";
    }
    return {};
}

// The switch has no default, so a compiler that warns about unhandled enumerators will point out a
// colour added without a value. The empty result after it is reached only by a value outside the
// enumerators.
std::string_view hex(AccountColor value) {
    switch (value) {
    case AccountColor::blue:
        return "#0A84FF";
    case AccountColor::green:
        return "#30D158";
    case AccountColor::orange:
        return "#FF9F0A";
    case AccountColor::purple:
        return "#BF5AF2";
    case AccountColor::red:
        return "#FF453A";
    case AccountColor::teal:
        return "#64D2FF";
    case AccountColor::pink:
        return "#FF375F";
    case AccountColor::indigo:
        return "#5E5CE6";
    }
    return {};
}

// Changes the record in place and moves it out, while the const& overload works on a copy. An
// empty username takes emailAddress exactly as stored, since the address itself is not trimmed
// here.
MailAccount MailAccount::normalized() && {
    if (username.empty())
        username = emailAddress;
    if (replyToAddress) {
        std::string trimmed = text::trimmed(*replyToAddress);
        if (trimmed.empty())
            replyToAddress.reset();
        else
            replyToAddress = std::move(trimmed);
    }
    std::vector<std::string> aliases;
    // The surviving aliases keep their order, and duplicates are not merged.
    for (const std::string& alias : senderAliases) {
        std::string trimmed = text::trimmed(alias);
        if (trimmed.find('@') != std::string::npos)
            aliases.push_back(std::move(trimmed));
    }
    senderAliases = std::move(aliases);
    return std::move(*this);
}

// Expects trimmed input. Without an "@", find returns npos and substr then yields the whole
// string; an address that starts with "@" yields an empty one.
static std::string localPartOf(std::string_view trimmedAddress) {
    return std::string(trimmedAddress.substr(0, trimmedAddress.find('@')));
}

std::string MailAccount::emailLocalPart() const {
    return localPartOf(text::trimmed(emailAddress));
}

// A display name that is really an address would make a poor signature, so any name with an "@"
// gives way to the part before the "@" of emailAddress.
std::string MailAccount::preferredSignOffName() const {
    std::string name = text::trimmed(displayName);
    if (!name.empty() && name.find('@') == std::string::npos)
        return name;
    return emailLocalPart();
}

// Unlike preferredSignOffName, this keeps a name containing "@" as long as it differs from the
// address.
std::string MailAccount::formattedSenderIdentity() const {
    std::string name = text::trimmed(displayName);
    std::string address = text::trimmed(emailAddress);
    if (!name.empty() && !text::caseInsensitiveEquals(name, address))
        return name + " <" + address + ">";
    return address;
}

// Runs in two passes, because whether a name is shared is known only after all accounts have been
// counted. Each label uses the shortest form that tells the accounts apart: the name, the name
// with the local part, then the name with the full address.
std::unordered_map<Uuid, std::string>
MailAccount::disambiguatedLabels(const std::vector<MailAccount>& accounts) {
    struct Keys {
        // The name keeps its original case for display. The two keys are lower-case, so "Work" and
        // "work" count as the same name.
        std::string name;
        std::string nameKey;
        std::string pairKey;
        std::string trimmedAddress;
    };
    std::vector<Keys> keys;
    keys.reserve(accounts.size());
    std::map<std::string, int> nameCounts;
    std::map<std::string, int> pairCounts;
    for (const MailAccount& account : accounts) {
        Keys k;
        k.name = text::trimmed(account.displayName);
        k.nameKey = text::lowercased(k.name);
        k.trimmedAddress = text::trimmed(account.emailAddress);
        // The "::" keeps the two parts distinct; without it, "ab" with "c" and "a" with "bc" would
        // share a key.
        k.pairKey = k.nameKey + "::" + text::lowercased(localPartOf(k.trimmedAddress));
        ++nameCounts[k.nameKey];
        ++pairCounts[k.pairKey];
        keys.push_back(std::move(k));
    }

    std::unordered_map<Uuid, std::string> labels;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const MailAccount& account = accounts[i];
        // keys was filled in account order, so index i refers to the same account in both vectors.
        const Keys& k = keys[i];
        std::string label;
        // Take three accounts named Work with local parts sales, sales and ann. The name count is
        // 3, and the pair count is 2 for sales and 1 for ann, so ann becomes "Work (ann)" and the
        // other two show their full addresses. A name used once stays bare. Blank names, and names
        // equal to the address, are settled first and show the address whatever the counts.
        if (k.name.empty() || k.nameKey == text::lowercased(k.trimmedAddress))
            label = account.emailAddress;
        else if (nameCounts[k.nameKey] > 1 && pairCounts[k.pairKey] <= 1)
            label = k.name + " (" + localPartOf(k.trimmedAddress) + ")";
        else if (nameCounts[k.nameKey] > 1)
            label = k.name + " (" + account.emailAddress + ")";
        else
            label = k.name;
        // If two accounts have the same id, the later one's label replaces the earlier.
        labels[account.id] = std::move(label);
    }
    return labels;
}

// An absent optional leaves its key out instead of writing null. senderAliases is written even
// when empty, because fromJson requires that key.
Json MailAccount::toJson(JsonDateForm dateForm) const {
    Json json = Json::object();
    json["id"] = json::encode(id);
    json["displayName"] = displayName;
    json["emailAddress"] = emailAddress;
    json["username"] = username;
    json["providerId"] = providerId;
    json["authMethod"] = json::encode(authMethod);
    if (oauthProviderId)
        json["oauthProviderId"] = *oauthProviderId;
    if (oauthClientId)
        json["oauthClientId"] = *oauthClientId;
    json["imapHost"] = imapHost;
    json["imapPort"] = imapPort;
    json["imapSecurity"] = json::encode(imapSecurity);
    json["smtpHost"] = smtpHost;
    json["smtpPort"] = smtpPort;
    json["smtpSecurity"] = json::encode(smtpSecurity);
    json["requiresIMAPID"] = requiresIMAPID;
    json["color"] = json::encode(color);
    json["isEnabled"] = isEnabled;
    json["isDemo"] = isDemo;
    // Both dates use dateForm, and the same form has to be passed to fromJson to read them back.
    if (lastSyncDate)
        json["lastSyncDate"] = json::encode(*lastSyncDate, dateForm);
    if (lastError)
        json["lastError"] = *lastError;
    if (replyToAddress)
        json["replyToAddress"] = *replyToAddress;
    json["senderAliases"] = senderAliases;
    json["createdAt"] = json::encode(createdAt, dateForm);
    return json;
}

// The optional reads match the keys that toJson may leave out; the others are required. A failure
// throws before the return, so no half-filled account reaches the caller.
MailAccount MailAccount::fromJson(const Json& value, JsonDateForm dateForm) {
    const Json& object = json::requireObject(value);
    MailAccount account;
    account.id = json::require<Uuid>(object, "id");
    account.displayName = json::require<std::string>(object, "displayName");
    account.emailAddress = json::require<std::string>(object, "emailAddress");
    account.username = json::require<std::string>(object, "username");
    account.providerId = json::require<std::string>(object, "providerId");
    account.authMethod = json::requireEnum<AuthMethod>(object, "authMethod");
    account.oauthProviderId = json::optionalValue<std::string>(object, "oauthProviderId");
    account.oauthClientId = json::optionalValue<std::string>(object, "oauthClientId");
    account.imapHost = json::require<std::string>(object, "imapHost");
    account.imapPort = json::require<std::int64_t>(object, "imapPort");
    account.imapSecurity = json::requireEnum<SecurityMode>(object, "imapSecurity");
    account.smtpHost = json::require<std::string>(object, "smtpHost");
    account.smtpPort = json::require<std::int64_t>(object, "smtpPort");
    account.smtpSecurity = json::requireEnum<SecurityMode>(object, "smtpSecurity");
    account.requiresIMAPID = json::require<bool>(object, "requiresIMAPID");
    account.color = json::requireEnum<AccountColor>(object, "color");
    account.isEnabled = json::require<bool>(object, "isEnabled");
    account.isDemo = json::require<bool>(object, "isDemo");
    account.lastSyncDate = json::optionalDate(object, "lastSyncDate", dateForm);
    account.lastError = json::optionalValue<std::string>(object, "lastError");
    account.replyToAddress = json::optionalValue<std::string>(object, "replyToAddress");
    account.senderAliases = json::requireStrings(object, "senderAliases");
    account.createdAt = json::requireDate(object, "createdAt", dateForm);
    return account;
}

// Prints the same fields as toJson, but with ISO 8601 dates instead of the default seconds, so
// that the output is readable.
std::ostream& operator<<(std::ostream& out, const MailAccount& account) {
    return out << "MailAccount" << json::writeCompact(account.toJson(JsonDateForm::iso8601));
}

// The folder count is printed even when the IMAP check failed.
std::ostream& operator<<(std::ostream& out, const ConnectionTestResult& result) {
    return out << "ConnectionTestResult(imap " << (result.imapSuccess ? "ok" : "failed") << ": "
               << result.imapDetail << ", " << result.imapFolderCount << " folders; smtp "
               << (result.smtpSuccess ? "ok" : "failed") << ": " << result.smtpDetail << ")";
}

} // namespace tessary

// Combines the same fields as the defaulted operator==, including changeable ones such as
// lastSyncDate and lastError. Updating either normally changes the hash, so an account used as a
// key stops matching its earlier copy; disambiguatedLabels keys its map by id instead.
std::size_t std::hash<tessary::MailAccount>::operator()(const tessary::MailAccount& a) const noexcept {
    std::size_t seed = 0;
    using tessary::hashCombine;
    hashCombine(seed, a.id);
    hashCombine(seed, a.displayName);
    hashCombine(seed, a.emailAddress);
    hashCombine(seed, a.username);
    hashCombine(seed, a.providerId);
    hashCombine(seed, a.authMethod);
    hashCombine(seed, a.oauthProviderId);
    hashCombine(seed, a.oauthClientId);
    hashCombine(seed, a.imapHost);
    hashCombine(seed, a.imapPort);
    hashCombine(seed, a.imapSecurity);
    hashCombine(seed, a.smtpHost);
    hashCombine(seed, a.smtpPort);
    hashCombine(seed, a.smtpSecurity);
    hashCombine(seed, a.requiresIMAPID);
    hashCombine(seed, a.color);
    hashCombine(seed, a.isEnabled);
    hashCombine(seed, a.isDemo);
    hashCombine(seed, a.lastSyncDate);
    hashCombine(seed, a.lastError);
    hashCombine(seed, a.replyToAddress);
    hashCombine(seed, a.senderAliases);
    hashCombine(seed, a.createdAt);
    return seed;
}
