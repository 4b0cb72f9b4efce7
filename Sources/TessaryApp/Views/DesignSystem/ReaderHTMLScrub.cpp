// Fixed tables of pattern and replacement, applied in order over the whole text, case-insensitive,
// with "." also matching line breaks; refresh and base tags go through the tag reader the mail
// web view uses.
#include "Views/DesignSystem/ReaderHTMLScrub.h"

#include "Content/HTMLNavigationTags.h"

#include <QRegularExpression>

namespace tessary::ReaderHTMLScrub {
namespace {

using namespace Qt::StringLiterals;

struct Rule {
    QString pattern;
    QString replacement;
};

const Rule activeContentRules[] = {
    {uR"re(<script\b[^>]*>[\s\S]*?</script\s*>)re"_s, uR"re()re"_s},
    {uR"re(<script\b[^>]*>)re"_s, uR"re()re"_s},
    {uR"re(<iframe\b[^>]*>[\s\S]*?</iframe\s*>)re"_s, uR"re()re"_s},
    {uR"re(<iframe\b[^>]*>)re"_s, uR"re()re"_s},
    {uR"re(<object\b[^>]*>[\s\S]*?</object\s*>)re"_s, uR"re()re"_s},
    {uR"re(<embed\b[^>]*>)re"_s, uR"re()re"_s},
    {uR"re(\s+on[a-z]+\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))re"_s, uR"re()re"_s},
    {uR"re((href|src)\s*=\s*(?:"\s*javascript:[^"]*"|'\s*javascript:[^']*'))re"_s, uR"re(\1="#")re"_s},
};

const Rule remoteResourceRules[] = {
    {uR"re(<img\b[^>]*\bsrc\s*=\s*(?:"(?:https?:)?//[^"]*"|'(?:https?:)?//[^']*'|(?:https?:)?//[^\s>]+)[^>]*>)re"_s, uR"re()re"_s},
    {uR"re(<link\b[^>]*\bhref\s*=\s*(?:"(?:https?:)?//[^"]*"|'(?:https?:)?//[^']*'|(?:https?:)?//[^\s>]+)[^>]*>)re"_s, uR"re()re"_s},
    {uR"re(url\(\s*["']?(?:https?:)?//[^)"']+["']?\s*\))re"_s, uR"re(none)re"_s},
    {uR"re(\bbackground\s*=\s*(?:"(?:https?:)?//[^"]*"|'(?:https?:)?//[^']*'))re"_s, uR"re()re"_s},
};

template <std::size_t N> QString applyRules(QString html, const Rule (&rules)[N]) {
    constexpr auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
                             QRegularExpression::UseUnicodePropertiesOption;
    for (const Rule& rule : rules) {
        const QRegularExpression expression(rule.pattern, options);
        if (!expression.isValid()) continue;
        html.replace(expression, rule.replacement);
    }
    return html;
}

} // namespace

QString sanitizeHTMLForExternalOrPrint(const QString& html) {
    // Last, so that nothing a rule removes can join the text around it into a refresh tag.
    const QString scrubbed = applyRules(html, activeContentRules);
    return QString::fromStdString(HTMLNavigationTags::removeRefreshAndBase(scrubbed.toStdString()));
}

QString stripRemoteResourcesForPrint(const QString& html) {
    return applyRules(html, remoteResourceRules);
}

} // namespace tessary::ReaderHTMLScrub
