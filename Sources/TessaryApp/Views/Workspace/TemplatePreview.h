// What the template page's preview shows for a template: the account and sender it renders with,
// the sample recipient and project, the rendered subject and body, and the placeholders it uses.
#pragma once

#include "Localization/AppLanguage.h"
#include "Models/MailAccount.h"
#include "Models/MailTemplate.h"
#include "Platform/Date.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tessary {

// The preview's sample fields start with these and fall back to them when left blank.
inline QString defaultSampleRecipient() { return QStringLiteral("李经理"); }
inline QString defaultSampleProject() { return QStringLiteral("Q4 战略合作项目"); }
inline QString defaultSampleProjectInEnglish() { return QStringLiteral("Q4 Partnership"); }

struct TemplatePreview {
    std::optional<MailAccount> account; // none when there is no account at all
    std::string senderName;
    std::string recipientName;
    RenderedTemplate rendered;
    std::vector<std::string> placeholders; // subject first, then body; distinct, trimmed
};

// The template's default account when it still exists, else the first account. Unlike a compose
// window, the preview does not follow the current mailbox.
TemplatePreview templatePreview(const MailTemplate& mailTemplate, const std::vector<MailAccount>& accounts,
                                const QString& sampleRecipient, const QString& sampleProject,
                                ResolvedLanguage language, Date now = Date::now());

} // namespace tessary
