/*
 * Works out what the preview shows for one template: it settles on an account, derives the sender
 * from the template or that account, puts in the sample values and renders subject and body.
 */
#include "Views/Workspace/TemplatePreview.h"

#include "Localization/L10n.h"

#include <algorithm>
#include <map>

namespace tessary {

namespace {

// A field that holds only white space counts as empty; otherwise it is used as typed.
QString typedOr(const QString& typed, const QString& fallback) {
    return typed.trimmed().isEmpty() ? fallback : typed;
}

} // namespace

TemplatePreview templatePreview(const MailTemplate& mailTemplate, const std::vector<MailAccount>& accounts,
                                const QString& sampleRecipient, const QString& sampleProject,
                                ResolvedLanguage language, Date now) {
    TemplatePreview preview;
    if (mailTemplate.defaultAccountId) {
        const auto found = std::find_if(accounts.begin(), accounts.end(),
                                        [&](const MailAccount& each) { return each.id == *mailTemplate.defaultAccountId; });
        if (found != accounts.end()) preview.account = *found;
    }
    if (!preview.account && !accounts.empty()) preview.account = accounts.front();

    // Needs the account chosen above. A name set in the template wins; without any account the
    // word for "me" in the preview's language stands in; otherwise the account's sign-off name is
    // used.
    if (mailTemplate.defaultSenderName && !mailTemplate.defaultSenderName->empty()) preview.senderName = *mailTemplate.defaultSenderName;
    else if (!preview.account)
        preview.senderName = L10n::textIn(language, QStringLiteral("我")).toStdString();
    else preview.senderName = preview.account->preferredSignOffName();

    preview.recipientName = typedOr(sampleRecipient, defaultSampleRecipient()).toStdString();
    // One project under two keys, so that the Chinese and the English placeholder are both filled.
    // A blank sample gives each key a default in its own language, while typed text goes to both.
    const std::map<std::string, std::string> projects{
        {"项目名", typedOr(sampleProject, defaultSampleProject()).toStdString()},
        {"project", typedOr(sampleProject, defaultSampleProjectInEnglish()).toStdString()},
    };
    preview.rendered = mailTemplate.rendered(preview.senderName, preview.recipientName, projects, now);
    preview.placeholders = MailTemplate::extractPlaceholders({mailTemplate.subject, mailTemplate.body});
    return preview;
}

} // namespace tessary
