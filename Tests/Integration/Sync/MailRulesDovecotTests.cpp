// Mail rules against Dovecot: the order of the rules decides what happens, the handled set names
// what left the new-mail report, and a rule run inside a sync works under the sync's gate.
// Users u53 to u59.
#include "EngineRig.h"
#include "MailSyncEngineProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace tessary;
using tessary::testing::DovecotRig;
using tessary::testing::EngineRig;

namespace {

MailRule rule(MailRuleAction action, const std::string& keyword, double createdAt,
              std::optional<std::string> target = std::nullopt) {
    return MailRule{.id = Uuid::random(),
                    .name = std::string(rawValue(action)) + " " + keyword,
                    .accountId = std::nullopt,
                    .matchField = MailRuleField::subject,
                    .matchKeyword = keyword,
                    .action = action,
                    .targetFolderId = std::move(target),
                    .createdAt = Date::fromSecondsSince1970(createdAt)};
}

} // namespace

// A mark-read rule and a newer archive rule both match: newest first, the archive ends the walk
// before the older rule; oldest first, the message is read and then archived.
TEST(SyncMailRules, RuleOrderDecidesWhatIsDone) {
    struct Case {
        const char* user;
        bool newestFirst;
        bool archivedAsRead;
    };
    for (const Case& c : {Case{"u53", true, false}, Case{"u54", false, true}}) {
        SCOPED_TRACE(c.newestFirst ? "newest first" : "oldest first");
        EngineRig rig;
        EngineRig::resetUser(c.user);
        MailAccount account = rig.account(c.user);
        MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
        MailFolder archive = rig.folder(account, "Archive", FolderRole::archive);
        MailMessage message = rig.deliver(account, inbox, {"invoice-42"})[0];
        std::vector<MailRule> rules = {rule(MailRuleAction::archive, "invoice", 2000),
                                       rule(MailRuleAction::markRead, "invoice", 1000)};
        if (!c.newestFirst)
            std::reverse(rules.begin(), rules.end());

        auto handled = rig.engine.applyRules(rules, {message}, account, {inbox, archive}, false);

        EXPECT_EQ(handled, std::unordered_set<std::string>{message.id});
        auto row = rig.stored(message.id);
        EXPECT_EQ(row->folderId, archive.id);
        EXPECT_EQ(row->isRead, c.archivedAsRead);
        auto flags = EngineRig::serverFlags(c.user, "Archive");
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(flags.begin()->second.isRead, c.archivedAsRead);
        EXPECT_TRUE(EngineRig::serverUIDs(c.user, "INBOX").empty());
    }
}

// Only mark-read, archive, move and delete put a message into the handled set; a move with no
// usable target does nothing and no later rule looks at the message.
TEST(SyncMailRules, HandledSetLeavesOutStarsAndMovesWithoutATarget) {
    EngineRig rig;
    EngineRig::resetUser("u55");
    MailAccount account = rig.account("u55");
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    MailFolder trash = rig.folder(account, "Trash", FolderRole::trash);
    auto messages = rig.deliver(account, inbox, {"star only", "no-target", "own-folder", "to-trash", "drop-it"});
    std::vector<MailRule> rules = {
        rule(MailRuleAction::star, "star only", 9000),
        rule(MailRuleAction::moveToFolder, "no-target", 8000),
        rule(MailRuleAction::moveToFolder, "own-folder", 7000, inbox.id),
        rule(MailRuleAction::moveToFolder, "to-trash", 6000, trash.id),
        rule(MailRuleAction::delete_, "drop-it", 5000),
        // Older than all: would mark every hyphenated subject read if the walk reached it.
        rule(MailRuleAction::markRead, "-", 1000),
    };
    MailRule otherAccount = rule(MailRuleAction::delete_, "star only", 9500);
    otherAccount.accountId = Uuid::random();
    rules.insert(rules.begin(), otherAccount);

    auto handled = rig.engine.applyRules(rules, messages, account, {inbox, trash}, false);

    EXPECT_EQ(handled, (std::unordered_set<std::string>{messages[3].id, messages[4].id}));
    EXPECT_TRUE(rig.stored(messages[0].id)->isStarred);
    for (int i : {1, 2}) {
        auto row = rig.stored(messages[i].id);
        EXPECT_FALSE(row->isRead) << row->subject;
        EXPECT_EQ(row->folderId, inbox.id) << row->subject;
        EXPECT_EQ(row->uid, messages[i].uid) << row->subject;
    }
    EXPECT_EQ(rig.stored(messages[3].id)->folderId, trash.id);
    EXPECT_FALSE(rig.stored(messages[4].id));
    EXPECT_EQ(EngineRig::serverSubjects("u55", "INBOX"), (std::vector<std::string>{"star only", "no-target", "own-folder"}));
    EXPECT_EQ(EngineRig::serverSubjects("u55", "Trash"), std::vector<std::string>{"to-trash"});
    auto flags = EngineRig::serverFlags("u55", "INBOX");
    EXPECT_EQ(flags[messages[0].uid], (IMAPFlagState{.isRead = false, .isStarred = true}));
    EXPECT_EQ(flags[messages[1].uid], IMAPFlagState{});
}

// Enabled accounts only (a demo one included, locally); the count is of matching messages, a
// star-only match included.
TEST(SyncMailRules, RunRulesNowCountsMatchingInboxMailOfEnabledAccounts) {
    EngineRig rig;
    for (const char* user : {"u56", "u57", "u58"})
        EngineRig::resetUser(user);
    MailAccount first = rig.account("u56");
    MailAccount demo = rig.account("u57", "custom", true);
    MailAccount disabled = rig.account("u58");
    disabled.isEnabled = false;
    auto firstMail = rig.deliver(first, rig.folder(first, "INBOX", FolderRole::inbox), {"report-a", "news", "report-b"});
    auto demoMail = rig.deliver(demo, rig.folder(demo, "INBOX", FolderRole::inbox), {"report-c"});
    auto offMail = rig.deliver(disabled, rig.folder(disabled, "INBOX", FolderRole::inbox), {"report-d"});
    std::vector<MailRule> rules = {rule(MailRuleAction::star, "report", 2000)};
    MailRule off = rule(MailRuleAction::delete_, "news", 3000);
    off.isEnabled = false;
    rules.push_back(off);

    EXPECT_EQ(rig.engine.runRulesNow({off}, {first, demo, disabled}), 0);
    EXPECT_EQ(rig.engine.runRulesNow(rules, {first, demo, disabled}), 3);

    EXPECT_TRUE(rig.stored(firstMail[0].id)->isStarred);
    EXPECT_TRUE(rig.stored(firstMail[1].id)); // the disabled rule deleted nothing
    EXPECT_TRUE(rig.stored(demoMail[0].id)->isStarred);
    EXPECT_FALSE(rig.stored(offMail[0].id)->isStarred);
    EXPECT_TRUE(EngineRig::serverFlags("u56", "INBOX")[firstMail[2].uid].isStarred);
    EXPECT_FALSE(EngineRig::serverFlags("u57", "INBOX").begin()->second.isStarred);
    EXPECT_FALSE(EngineRig::serverFlags("u58", "INBOX").begin()->second.isStarred);
}

// On a Microsoft-hosted account a sync holds the gate while its rules run: with callerHoldsGate
// they work under that hold; without it each server step queues at the gate.
TEST(SyncMailRules, ASyncRunRuleTakesNoGateOfItsOwn) {
    EngineRig rig;
    EngineRig::resetUser("u59");
    MailAccount account = rig.account("u59", "outlook");
    ASSERT_TRUE(MailSyncEngine::isMicrosoftIMAPAccount(account));
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    MailFolder trash = rig.folder(account, "Trash", FolderRole::trash);
    auto messages = rig.deliver(account, inbox, {"under-hold", "queued"});
    std::vector<MailRule> rules = {rule(MailRuleAction::moveToFolder, "under-hold", 2000, trash.id),
                                   rule(MailRuleAction::markRead, "queued", 1000)};
    AccountGate& gate = MailSyncEngineProbe::gate(rig.engine);

    gate.acquire(account.id); // as the sync does
    auto underHold = std::async(std::launch::async, [&] {
        return rig.engine.applyRules(rules, {messages[0]}, account, {inbox, trash}, true);
    });
    bool finished = underHold.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    auto queued = std::async(std::launch::async, [&] {
        return rig.engine.applyRules(rules, {messages[1]}, account, {inbox, trash}, false);
    });
    for (int i = 0; i < 3000 && gate.waiterCount(account.id) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(gate.waiterCount(account.id), 1u); // the rule without the hold waits its turn
    gate.release(account.id);

    ASSERT_TRUE(finished);
    EXPECT_EQ(underHold.get(), std::unordered_set<std::string>{messages[0].id});
    EXPECT_EQ(queued.get(), std::unordered_set<std::string>{messages[1].id});
    EXPECT_FALSE(gate.hasState(account.id));
    EXPECT_EQ(EngineRig::serverSubjects("u59", "Trash"), std::vector<std::string>{"under-hold"});
    EXPECT_TRUE(EngineRig::serverFlags("u59", "INBOX")[messages[1].uid].isRead);
}

// A push on a Microsoft-hosted account whose sign-in fails still gives the gate back.
TEST(SyncMailRules, FailedSignInLeavesTheGateFree) {
    EngineRig rig;
    MailAccount account = rig.account("u59", "outlook");
    rig.secrets.savePassword("wrong", account.id); // no mailbox is touched
    MailFolder inbox = tessary::testing::makeFolder(account, "INBOX", FolderRole::inbox);
    MailMessage message = tessary::testing::makeMessage(inbox, 1, "never-sent");

    rig.engine.pushRemoteRead(message, true, account, inbox);
    rig.engine.pushRemoteBatchDelete({message}, {{account.id, account}}, {{inbox.id, inbox}});
    rig.engine.pushRemoteMove({message}, inbox, account, {{inbox.id, inbox}});

    EXPECT_FALSE(MailSyncEngineProbe::gate(rig.engine).hasState(account.id));
}
