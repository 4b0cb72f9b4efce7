// Mail rules carried out: each matching action first in the store, then on the server, one message
// and one rule after another.
#include "Sync/MailSyncEngine.h"

#include "Storage/MailStore.h"

#include <algorithm>

namespace tessary {

// For each message the rules run in list order until one ends its turn: with star, archive,
// markRead all matching, the message is starred and archived, and markRead is not reached. The
// result holds the ids whose action was markRead, archive, a move to another folder, or delete; a
// star alone adds none. If something throws, the ids gathered so far are still returned.
std::unordered_set<std::string> MailSyncEngine::applyRules(const std::vector<MailRule>& rules,
                                                           const std::vector<MailMessage>& messages,
                                                           const MailAccount& account,
                                                           const std::vector<MailFolder>& accountFolders,
                                                           bool callerHoldsGate) noexcept {
    std::unordered_set<std::string> handled;
    try {
        // Points into `rules`, which must stay unchanged during the run. A rule without an account
        // id applies to every account.
        std::vector<const MailRule*> applicable;
        for (const auto& rule : rules)
            if (rule.isEnabled && (!rule.accountId || *rule.accountId == account.id))
                applicable.push_back(&rule);
        if (applicable.empty() || messages.empty())
            return handled;

        FoldersById folders;
        for (const auto& folder : accountFolders)
            folders.emplace(folder.id, folder); // the first of a repeated id wins
        // The archive functions look accounts up in a map, so this single account is wrapped in
        // one.
        const AccountsById accounts{{account.id, account}};
        auto folderOf = [&](const MailMessage& message) -> std::optional<MailFolder> {
            auto found = folders.find(message.folderId);
            return found == folders.end() ? std::nullopt : std::optional<MailFolder>(found->second);
        };

        for (const auto& message : messages) {
            for (const MailRule* rule : applicable) {
                // Rules are tested against the message as it was passed in: a change made by an
                // earlier rule, such as marking it read, is not visible to later ones.
                if (!rule->matches(message, false))
                    continue;
                if (applyRuleAction(*rule, message, account, accounts, folders, folderOf(message), callerHoldsGate, handled))
                    break; // the message has left its folder, or the move had nowhere to go
            }
        }
    } catch (...) {
    }
    return handled;
}

// Returns true when no further rule may run on this message. `handled` is filled as the work
// proceeds, so entries survive a later exception.
bool MailSyncEngine::applyRuleAction(const MailRule& rule, const MailMessage& message, const MailAccount& account,
                                     const AccountsById& accounts, const FoldersById& folders,
                                     const std::optional<MailFolder>& folder, bool callerHoldsGate,
                                     std::unordered_set<std::string>& handled) {
    // Local errors are dropped: the server step still runs, except for an archive that has no
    // local target to name.
    auto local = [](auto&& step) {
        try {
            step();
            return true;
        } catch (...) {
            return false;
        }
    };
    // A sync that holds the account's gate runs its rules under that hold: taking the gate again
    // would wait for the sync itself.
    switch (rule.action) {
    case MailRuleAction::markRead:
        local([&] { m_store.setMessageRead(message.id, true); });
        pushSingle(ServerChange::read, true, message, account, folder, callerHoldsGate);
        handled.insert(message.id);
        return false;
    // Leaves the message in its folder and out of `handled`, so later rules still get their turn.
    case MailRuleAction::star:
        local([&] { m_store.setMessageStarred(message.id, true); });
        pushSingle(ServerChange::star, true, message, account, folder, callerHoldsGate);
        return false;
    case MailRuleAction::archive: {
        ArchiveFoldersByAccount archives;
        // The local commit fills `archives`, which the push needs as its target. The message
        // counts as handled even when the commit fails.
        if (local([&] { archives = commitLocalBatchArchive({message}, accounts); }))
            pushArchive({message}, accounts, folders, archives, callerHoldsGate);
        handled.insert(message.id);
        return true;
    }
    case MailRuleAction::moveToFolder: {
        // Only folders of this account are found here. A missing or unknown target, or the folder
        // the message is already in, ends its rules without adding it to `handled`: a star rule
        // after such a move does not run.
        auto target = rule.targetFolderId ? folders.find(*rule.targetFolderId) : folders.end();
        if (target == folders.end() || target->second.id == message.folderId)
            return true;
        local([&] { commitLocalMove({message}, target->second); });
        // `message` still names its old folder after the local move, and that is where the server
        // step looks for it.
        pushMove({message}, target->second, account, folders, callerHoldsGate);
        handled.insert(message.id);
        return true;
    }
    case MailRuleAction::delete_:
        local([&] { m_store.deleteMessage(message.id); });
        pushSingle(ServerChange::remove, true, message, account, folder, callerHoldsGate);
        handled.insert(message.id);
        return true;
    }
    // Reached only by an action value outside the cases above; the next rule then goes on.
    return false;
}

// Returns how many inbox messages matched, not how many changes succeeded: 30 in one account and
// 12 in another give 42. Store errors from the fetches propagate, while those inside applyRules
// are swallowed.
int MailSyncEngine::runRulesNow(const std::vector<MailRule>& rules, const std::vector<MailAccount>& accounts) {
    std::vector<MailRule> enabled;
    // Filtering first lets a run without enabled rules return before the store is read.
    std::copy_if(rules.begin(), rules.end(), std::back_inserter(enabled),
                 [](const MailRule& rule) { return rule.isEnabled; });
    if (enabled.empty())
        return 0;
    int total = 0;
    for (const auto& account : accounts) {
        if (!account.isEnabled)
            continue;
        auto folders = m_store.fetchFolders(account.id);
        // At most 200 inbox messages per account are looked at, and they are fetched without their
        // bodies.
        auto inbox = m_store.fetchMessages(MailStore::MessageQuery{
            .folderRole = FolderRole::inbox, .accountId = account.id, .limit = 200, .includeBodies = false});
        std::vector<MailMessage> matched;
        for (auto& message : inbox)
            if (std::any_of(enabled.begin(), enabled.end(),
                            [&](const MailRule& rule) { return rule.matches(message, false); }))
                matched.push_back(std::move(message));
        // Passes false because no gate is held here, unlike in a sync that runs its rules under
        // its own hold.
        if (!matched.empty())
            applyRules(enabled, matched, account, folders, false);
        total += static_cast<int>(matched.size());
    }
    return total;
}

} // namespace tessary
