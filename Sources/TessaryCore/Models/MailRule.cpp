// Mail rules: keyword parsing, matching and the JSON form.
#include "Models/MailRule.h"

#include "Platform/Text.h"

namespace tessary {

// Decides whether a mail rule applies to a message and converts rules to and from JSON. matches()
// filters first on the enabled flag and the account, then splits the rule's keyword text with
// parsedKeywords() and searches the part of the message that matchField selects. It only answers
// yes or no: the rule's action and target folder are data here, and nothing in matches() carries
// them out. The enum functions return an empty view for a value outside the listed enumerators, so
// a new enumerator needs a case in each switch for its enum.
std::string_view rawValue(MailRuleField value) {
    switch (value) {
    case MailRuleField::any:
        return "any";
    case MailRuleField::from:
        return "from";
    case MailRuleField::subject:
        return "subject";
    case MailRuleField::body:
        return "body";
    }
    return {};
}
std::string_view displayName(MailRuleField value) {
    switch (value) {
    case MailRuleField::any:
        return "发件人 / 主题 / 正文";
    case MailRuleField::from:
        return "发件人包含";
    case MailRuleField::subject:
        return "主题包含";
    case MailRuleField::body:
        return "正文 / 摘要包含";
    }
    return {};
}
std::string_view rawValue(MailRuleMatchMode value) {
    switch (value) {
    case MailRuleMatchMode::any:
        return "any";
    case MailRuleMatchMode::all:
        return "all";
    }
    return {};
}
std::string_view displayName(MailRuleMatchMode value) {
    switch (value) {
    case MailRuleMatchMode::any:
        return "匹配任一关键词";
    case MailRuleMatchMode::all:
        return "匹配全部关键词";
    }
    return {};
}
std::string_view rawValue(MailRuleAction value) {
    switch (value) {
    case MailRuleAction::markRead:
        return "mark_read";
    case MailRuleAction::star:
        return "star";
    case MailRuleAction::archive:
        return "archive";
    case MailRuleAction::moveToFolder:
        return "move_to_folder";
    case MailRuleAction::delete_:
        return "delete";
    }
    return {};
}
std::string_view displayName(MailRuleAction value) {
    switch (value) {
    case MailRuleAction::markRead:
        return "自动标为已读";
    case MailRuleAction::star:
        return "自动添加星标";
    case MailRuleAction::archive:
        return "自动归档";
    case MailRuleAction::moveToFolder:
        return "移动到指定文件夹";
    case MailRuleAction::delete_:
        return "自动删除";
    }
    return {};
}
std::string_view systemImage(MailRuleAction value) {
    switch (value) {
    case MailRuleAction::markRead:
        return "envelope.open";
    case MailRuleAction::star:
        return "star.fill";
    case MailRuleAction::archive:
        return "archivebox";
    case MailRuleAction::moveToFolder:
        return "folder";
    case MailRuleAction::delete_:
        return "trash";
    }
    return {};
}

// Folds the separators into an ASCII comma first, because the split takes a single char while the
// full-width marks are three bytes each in UTF-8. For example "发票， invoice ；;账单" becomes "发票,
// invoice ,,账单" and yields "发票", "invoice" and "账单". Duplicates are kept.
std::vector<std::string> MailRule::parsedKeywords() const {
    std::string normalised = text::replacingAll(matchKeyword, "\xEF\xBC\x8C", ","); // U+FF0C full-width comma
    normalised = text::replacingAll(normalised, "\xEF\xBC\x9B", ",");              // U+FF1B full-width semicolon
    normalised = text::replacingAll(normalised, ";", ",");
    std::vector<std::string> keywords;
    for (std::string_view piece : text::split(normalised, ',')) {
        std::string keyword = text::trimmed(piece);
        if (!keyword.empty())
            keywords.push_back(std::move(keyword));
    }
    return keywords;
}

bool MailRule::matches(const MailMessage& message, bool ignoreEnabled) const {
    if (!isEnabled && !ignoreEnabled)
        return false;
    // A rule without an accountId applies to messages of every account. ignoreEnabled lifts only
    // the enabled check above, so a preview is still limited to the rule's account.
    if (accountId && *accountId != message.accountId)
        return false;
    std::vector<std::string> keywords = parsedKeywords();
    // Needed for the all mode: its loop would run zero times on an empty list and return true, so
    // a rule holding only blanks or separators would match every message.
    if (keywords.empty())
        return false;

    std::string sender = message.from.name.value_or("") + " " + message.from.address;
    std::string body = message.snippet + " " + message.textBody.value_or("");
    std::string haystack;
    switch (matchField) {
    case MailRuleField::from:
        haystack = std::move(sender);
        break;
    case MailRuleField::subject:
        haystack = message.subject;
        break;
    case MailRuleField::body:
        haystack = std::move(body);
        break;
    // The newlines keep a keyword from matching across two fields: a subject ending in "re" and a
    // body starting with "port" do not produce "report".
    case MailRuleField::any:
        haystack = sender + "\n" + message.subject + "\n" + body;
        break;
    }

    auto hits = [&](const std::string& keyword) {
        return text::localizedCaseInsensitiveContains(haystack, keyword);
    };
    if (matchMode == MailRuleMatchMode::any) {
        for (const std::string& keyword : keywords) {
            if (hits(keyword))
                return true;
        }
        return false;
    }
    // Keywords are tested independently against the whole haystack, in any order. With matchField
    // any, "ann" may hit the sender and "invoice" the subject, and the message still matches.
    for (const std::string& keyword : keywords) {
        if (!hits(keyword))
            return false;
    }
    return true;
}

// An absent accountId or targetFolderId is left out of the object instead of being written as
// null.
Json MailRule::toJson(JsonDateForm dateForm) const {
    Json json = Json::object();
    json["id"] = json::encode(id);
    json["name"] = name;
    json["isEnabled"] = isEnabled;
    if (accountId)
        json["accountId"] = json::encode(*accountId);
    json["matchField"] = json::encode(matchField);
    json["matchMode"] = json::encode(matchMode);
    json["matchKeyword"] = matchKeyword;
    json["action"] = json::encode(action);
    if (targetFolderId)
        json["targetFolderId"] = *targetFolderId;
    json["createdAt"] = json::encode(createdAt, dateForm);
    return json;
}

// Keys that toJson() may omit are read with optionalValue, the others with the require functions.
// Pass the dateForm that was used for writing, since createdAt is read in that form.
MailRule MailRule::fromJson(const Json& value, JsonDateForm dateForm) {
    const Json& object = json::requireObject(value);
    MailRule rule;
    rule.id = json::require<Uuid>(object, "id");
    rule.name = json::require<std::string>(object, "name");
    rule.isEnabled = json::require<bool>(object, "isEnabled");
    rule.accountId = json::optionalValue<Uuid>(object, "accountId");
    rule.matchField = json::requireEnum<MailRuleField>(object, "matchField");
    rule.matchMode = json::requireEnum<MailRuleMatchMode>(object, "matchMode");
    rule.matchKeyword = json::require<std::string>(object, "matchKeyword");
    rule.action = json::requireEnum<MailRuleAction>(object, "action");
    rule.targetFolderId = json::optionalValue<std::string>(object, "targetFolderId");
    rule.createdAt = json::requireDate(object, "createdAt", dateForm);
    return rule;
}

std::ostream& operator<<(std::ostream& out, const MailRule& rule) {
    return out << "MailRule" << json::writeCompact(rule.toJson(JsonDateForm::iso8601));
}

} // namespace tessary

// Covers the same ten fields that the defaulted operator== compares, so equal rules hash equally.
// Editing any of them changes the hash input, so a rule kept in an unordered container must be
// taken out before it is changed and then reinserted.
std::size_t std::hash<tessary::MailRule>::operator()(const tessary::MailRule& r) const noexcept {
    std::size_t seed = 0;
    using tessary::hashCombine;
    hashCombine(seed, r.id);
    hashCombine(seed, r.name);
    hashCombine(seed, r.isEnabled);
    hashCombine(seed, r.accountId);
    hashCombine(seed, r.matchField);
    hashCombine(seed, r.matchMode);
    hashCombine(seed, r.matchKeyword);
    hashCombine(seed, r.action);
    hashCombine(seed, r.targetFolderId);
    hashCombine(seed, r.createdAt);
    return seed;
}
