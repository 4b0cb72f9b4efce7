// Texts of the rules page, composed per language by concatenation.
#include "Views/Workspace/RulesTexts.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LocalizedNames.h"

#include <QStringList>

namespace tessary::RulesTexts {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

bool all(MailRuleMatchMode mode) { return mode == MailRuleMatchMode::all; }

} // namespace

// Each match mode has a whole sentence of its own as the translation key, so a translation can
// place the field (%1) and the keywords (%2) in its own order.
QString conditionSentence(const MailRule& rule) {
    const QString field = localizedName(rule.matchField);
    const QString keywords = text(rule.matchKeyword);
    const bool every = all(rule.matchMode);
    return every ? L10n::shared().t(QStringLiteral("当「%1」包含全部「%2」"), field, keywords)
                 : L10n::shared().t(QStringLiteral("当「%1」包含任一「%2」"), field, keywords);
}

QString actionDescription(const MailRule& rule, const std::optional<MailFolder>& targetFolder) {
    // All three must hold for the folder to be named: the action is a move, the rule has a folder
    // id, and the caller found that folder. A folder id left on a rule with another action is
    // therefore ignored.
    if (rule.action != MailRuleAction::moveToFolder || !rule.targetFolderId || !targetFolder)
        return localizedName(rule.action);
    const QString name = text(targetFolder->displayName);
    return L10n::shared().t(QStringLiteral("移动到「%1」"), name);
}

QString generatedName(MailRuleAction action, const QString& keywordText) {
    return L10n::shared().t(QStringLiteral("%1：%2"), localizedName(action), keywordText);
}

QString accountLabel(const AccountsArea& accounts, const Uuid& accountId) {
    const std::optional<MailAccount> account = accounts.account(accountId);
    return account ? accounts.disambiguatedLabel(*account) : QString();
}

QString folderEntryLabel(const AccountsArea& accounts, const MailFolder& folder, bool scoped) {
    const QString name = text(folder.displayName);
    if (scoped) return name;
    // With the account gone the prefix is empty but the separator stays, so a folder "Bills" reads
    // " / Bills".
    return accountLabel(accounts, folder.accountId) + QStringLiteral(" / ") + name;
}

QString matchModeCaption() {
    return L10n::shared().t(QStringLiteral("多词逻辑"));
}

QString matchModeEntry(MailRuleMatchMode mode) {
    if (all(mode))
        return L10n::shared().t(QStringLiteral("匹配全部关键词"));
    return L10n::shared().t(QStringLiteral("匹配任一关键词"));
}

// The keywords come from the result, not from the form, so the header names what was really
// searched. Keywords "invoice" and "tax" are joined as "invoice / tax"; the count is written
// without digit grouping, 1200 as "1200".
QString dryRunHeader(const MailRulePreviewResult& result) {
    const QString count = QString::number(result.matchCount);
    QStringList keywords;
    for (const std::string& keyword : result.keywords) keywords << text(keyword);
    const QString joined = keywords.join(QStringLiteral(" / "));
    const bool every = all(result.matchMode);
    return every ? L10n::shared().t(QStringLiteral("命中预览：当前收件箱命中 %1 封（匹配全部：%2）"), count,
                                    joined)
                 : L10n::shared().t(QStringLiteral("命中预览：当前收件箱命中 %1 封（匹配任一：%2）"), count,
                                    joined);
}

// A scope wins over the matches: its account is named even when nothing matched. Without a scope,
// an empty match list gives the text for all mailboxes with no hits, and otherwise the labels are
// listed in the order of the ids, two accounts as "A、B".
QString dryRunAccountsLine(const AccountsArea& accountsArea, const std::optional<Uuid>& scope,
                           const std::vector<Uuid>& matchedAccountIds) {
    QString accounts;
    if (scope) {
        accounts = accountLabel(accountsArea, *scope);
    } else if (matchedAccountIds.empty()) {
        accounts = L10n::shared().t(QStringLiteral("全部邮箱（当前无命中）"));
    } else {
        QStringList labels;
        for (const Uuid& id : matchedAccountIds) labels << accountLabel(accountsArea, id);
        accounts = labels.join(QStringLiteral("、"));
    }
    return L10n::shared().t(QStringLiteral("涉及账号：%1"), accounts);
}

QString dryRunBadge() {
    return L10n::shared().t(QStringLiteral("仅预览，邮件状态保持原样"));
}

QString sampleSender(const MailMessage& message) {
    // A name that is present but empty counts as missing, so the line falls back to the address
    // and does not stay blank.
    if (message.from.name && !message.from.name->empty()) return text(*message.from.name);
    return text(message.from.address);
}

} // namespace tessary::RulesTexts
