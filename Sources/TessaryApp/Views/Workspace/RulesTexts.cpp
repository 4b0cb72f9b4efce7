// Texts of the rules page, composed per language by concatenation.
#include "Views/Workspace/RulesTexts.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LocalizedNames.h"

#include <QStringList>

namespace tessary::RulesTexts {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QString pick(const QString& chinese, const QString& english, const QString& japanese) {
    return L10n::shared().pick(chinese, english, japanese);
}

bool all(MailRuleMatchMode mode) { return mode == MailRuleMatchMode::all; }

} // namespace

QString conditionSentence(const MailRule& rule) {
    const QString field = localizedName(rule.matchField);
    const QString keywords = text(rule.matchKeyword);
    const bool every = all(rule.matchMode);
    return pick(QStringLiteral("当「") + field + QStringLiteral("」") +
                    (every ? QStringLiteral("包含全部") : QStringLiteral("包含任一")) + QStringLiteral("「") +
                    keywords + QStringLiteral("」"),
                QStringLiteral("When ") + field + QStringLiteral(" contains ") +
                    (every ? QStringLiteral("ALL") : QStringLiteral("ANY")) + QStringLiteral(" of \"") + keywords +
                    QStringLiteral("\""),
                QStringLiteral("「") + field + QStringLiteral("」に「") + keywords + QStringLiteral("」を") +
                    (every ? QStringLiteral("すべて") : QStringLiteral("いずれか")) + QStringLiteral("含むとき"));
}

QString actionDescription(const MailRule& rule, const std::optional<MailFolder>& targetFolder) {
    if (rule.action != MailRuleAction::moveToFolder || !rule.targetFolderId || !targetFolder)
        return localizedName(rule.action);
    const QString name = text(targetFolder->displayName);
    return L10n::shared().t(QStringLiteral("移动到「%1」"), name);
}

QString generatedName(MailRuleAction action, const QString& keywordText) {
    return localizedName(action) + pick(QStringLiteral("："), QStringLiteral(": "), QStringLiteral("：")) + keywordText;
}

QString accountLabel(const AccountsArea& accounts, const Uuid& accountId) {
    const std::optional<MailAccount> account = accounts.account(accountId);
    return account ? accounts.disambiguatedLabel(*account) : QString();
}

QString folderEntryLabel(const AccountsArea& accounts, const MailFolder& folder, bool scoped) {
    const QString name = text(folder.displayName);
    if (scoped) return name;
    return accountLabel(accounts, folder.accountId) + QStringLiteral(" / ") + name;
}

QString matchModeCaption() {
    return pick(QStringLiteral("多词逻辑"), QStringLiteral("Match Mode"), QStringLiteral("一致条件"));
}

QString matchModeEntry(MailRuleMatchMode mode) {
    if (all(mode)) return pick(QStringLiteral("匹配全部关键词"), QStringLiteral("Match All"), QStringLiteral("すべてに一致"));
    return pick(QStringLiteral("匹配任一关键词"), QStringLiteral("Match Any"), QStringLiteral("いずれかに一致"));
}

QString dryRunHeader(const MailRulePreviewResult& result) {
    const QString count = QString::number(result.matchCount);
    QStringList keywords;
    for (const std::string& keyword : result.keywords) keywords << text(keyword);
    const QString joined = keywords.join(QStringLiteral(" / "));
    const bool every = all(result.matchMode);
    return pick(QStringLiteral("命中预览：当前收件箱命中 ") + count + QStringLiteral(" 封（") +
                    (every ? QStringLiteral("匹配全部") : QStringLiteral("匹配任一")) + QStringLiteral("：") + joined +
                    QStringLiteral("）"),
                QStringLiteral("Dry-Run Preview: ") + count + QStringLiteral(" inbox email(s) matched (") +
                    (every ? QStringLiteral("ALL") : QStringLiteral("ANY")) + QStringLiteral(": ") + joined +
                    QStringLiteral(")"),
                QStringLiteral("一致プレビュー：受信トレイで ") + count + QStringLiteral(" 件一致"));
}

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
    return pick(QStringLiteral("涉及账号："), QStringLiteral("Affected accounts: "), QStringLiteral("対象アカウント：")) +
           accounts;
}

QString dryRunBadge() {
    return pick(QStringLiteral("仅预览，邮件状态保持原样"), QStringLiteral("Read-only preview"), QStringLiteral("プレビューのみ"));
}

QString sampleSender(const MailMessage& message) {
    if (message.from.name && !message.from.name->empty()) return text(*message.from.name);
    return text(message.from.address);
}

} // namespace tessary::RulesTexts
