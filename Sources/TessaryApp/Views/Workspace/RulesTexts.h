// The texts of the rules page built from a rule or a dry run, in the interface language in force
// when they are called: the sentence of a rule row, its action, the name made for an unnamed rule,
// the target-folder entries and the lines of the dry-run panel.
#pragma once

#include "Models/MailFolder.h"
#include "Models/MailRule.h"

#include <QString>

#include <optional>
#include <vector>

namespace tessary {

class AccountsArea;

namespace RulesTexts {

// "When <field> contains ANY of "<keywords>"" and its Chinese and Japanese forms; the keyword text
// as stored.
QString conditionSentence(const MailRule& rule);

// A move names its folder when the folder still exists; every other action (and a move whose folder
// is gone) is the action's own name.
QString actionDescription(const MailRule& rule, const std::optional<MailFolder>& targetFolder);

// The name a rule saved without one gets: the action's name and the keyword text.
QString generatedName(MailRuleAction action, const QString& keywordText);

// A target-folder entry: the folder alone within one account's scope, else prefixed by its
// account's label (empty when that account is gone).
QString folderEntryLabel(const AccountsArea& accounts, const MailFolder& folder, bool scoped);

QString matchModeCaption();
QString matchModeEntry(MailRuleMatchMode mode);

// The dry-run panel: its header, the accounts line for the form's scope, its badge and the sender
// shown beside a sample.
QString dryRunHeader(const MailRulePreviewResult& result);
QString dryRunAccountsLine(const AccountsArea& accounts, const std::optional<Uuid>& scope,
                           const std::vector<Uuid>& matchedAccountIds);
QString dryRunBadge();
QString sampleSender(const MailMessage& message);

// The label of an account in chips, empty when it is gone.
QString accountLabel(const AccountsArea& accounts, const Uuid& accountId);

} // namespace RulesTexts
} // namespace tessary
