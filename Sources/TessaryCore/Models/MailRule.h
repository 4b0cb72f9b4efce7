// Mail rules: which text of a message to inspect, how keywords combine, what a match does, and
// the result of a dry run over stored mail.
#pragma once

#include "Models/MailMessage.h"
#include "Models/ModelSupport.h"
#include "Platform/Date.h"
#include "Platform/JsonDate.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

enum class MailRuleField { any, from, subject, body };
template <> inline std::span<const MailRuleField> allCases<MailRuleField>() {
    static constexpr MailRuleField cases[] = {MailRuleField::any, MailRuleField::from, MailRuleField::subject,
                                              MailRuleField::body};
    return cases;
}
std::string_view rawValue(MailRuleField field);
std::string_view displayName(MailRuleField field);

enum class MailRuleMatchMode { any, all };
template <> inline std::span<const MailRuleMatchMode> allCases<MailRuleMatchMode>() {
    static constexpr MailRuleMatchMode cases[] = {MailRuleMatchMode::any, MailRuleMatchMode::all};
    return cases;
}
std::string_view rawValue(MailRuleMatchMode mode);
std::string_view displayName(MailRuleMatchMode mode);

// delete_ is the "delete" action (the word is reserved in C++).
enum class MailRuleAction { markRead, star, archive, moveToFolder, delete_ };
template <> inline std::span<const MailRuleAction> allCases<MailRuleAction>() {
    static constexpr MailRuleAction cases[] = {MailRuleAction::markRead, MailRuleAction::star,
                                               MailRuleAction::archive, MailRuleAction::moveToFolder,
                                               MailRuleAction::delete_};
    return cases;
}
std::string_view rawValue(MailRuleAction action);
std::string_view displayName(MailRuleAction action);
// Name of the system symbol shown beside the action.
std::string_view systemImage(MailRuleAction action);

struct MailRule {
    Uuid id;
    std::string name;
    bool isEnabled = true;
    std::optional<Uuid> accountId;
    MailRuleField matchField = MailRuleField::any;
    MailRuleMatchMode matchMode = MailRuleMatchMode::any;
    std::string matchKeyword;
    MailRuleAction action = MailRuleAction::markRead;
    std::optional<std::string> targetFolderId;
    Date createdAt;

    // The keywords of matchKeyword, split at ASCII or full-width commas and semicolons, trimmed,
    // empty ones dropped, in order.
    std::vector<std::string> parsedKeywords() const;
    // Whether the rule applies to the message; ignoreEnabled lets a switched-off rule be previewed.
    bool matches(const MailMessage& message, bool ignoreEnabled = false) const;

    Json toJson(JsonDateForm dateForm = JsonDateForm::referenceDateSeconds) const;
    static MailRule fromJson(const Json& json, JsonDateForm dateForm = JsonDateForm::referenceDateSeconds);

    bool operator==(const MailRule&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MailRule& rule);

struct MailRulePreviewResult {
    std::int64_t matchCount = 0;
    std::vector<Uuid> matchedAccountIds;
    std::vector<MailMessage> sampleMessages;
    std::vector<std::string> keywords;
    MailRuleMatchMode matchMode = MailRuleMatchMode::any;
};

} // namespace tessary

template <> struct std::hash<tessary::MailRule> {
    std::size_t operator()(const tessary::MailRule& rule) const noexcept;
};
