// Reusable subject and body with {{placeholders}}, their rendering, and the built-in templates.
#pragma once

#include "Models/ModelSupport.h"
#include "Platform/Date.h"
#include "Platform/JsonDate.h"
#include "Platform/Uuid.h"

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct RenderedTemplate {
    std::string subject;
    std::string body;

    bool operator==(const RenderedTemplate&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RenderedTemplate& rendered);

struct MailTemplate {
    Uuid id;
    std::string name;
    std::string category;
    std::string subject;
    std::string body;
    bool isBuiltIn = false;
    std::optional<Uuid> defaultAccountId;
    std::optional<std::string> defaultSenderName;
    Date createdAt;
    Date updatedAt;

    // defaultSenderName trimmed (blank becomes absent); everything else unchanged.
    MailTemplate normalized() const& { return MailTemplate(*this).normalized(); }
    MailTemplate normalized() &&;

    // The distinct placeholder names of the texts, in order of first appearance.
    static std::vector<std::string> extractPlaceholders(const std::vector<std::string>& texts);
    // Replaces {{ name }} by its value, inserted literally; entries with an empty value are skipped.
    static std::string applyVariables(const std::map<std::string, std::string>& variables,
                                      std::string_view text);

    // Fills the date, sender and recipient variables, then the extra ones (which win).
    RenderedTemplate rendered(std::string_view senderName, const std::optional<std::string>& recipientName,
                              const std::map<std::string, std::string>& extraVariables = {},
                              Date now = Date::now()) const;
    // Rendering with sample values for a preview.
    RenderedTemplate samplePreviewRendered(std::string_view senderName, Date now = Date::now()) const;

    Json toJson(JsonDateForm dateForm = JsonDateForm::referenceDateSeconds) const;
    static MailTemplate fromJson(const Json& json,
                                 JsonDateForm dateForm = JsonDateForm::referenceDateSeconds);

    bool operator==(const MailTemplate&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MailTemplate& mailTemplate);

struct BuiltInTemplates {
    // The six templates that ship with the system, with fixed ids. Built once, never changes.
    static const std::vector<MailTemplate>& all();
};

} // namespace tessary

template <> struct std::hash<tessary::MailTemplate> {
    std::size_t operator()(const tessary::MailTemplate& mailTemplate) const noexcept;
};
