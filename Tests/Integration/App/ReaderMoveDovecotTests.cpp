// Moves and removals against the Dovecot rig: the reader's move menu never offers the message's own
// folder and the chosen folder receives the message; the server hears of a removal only once its
// undo window is over, and never of one taken back inside it.
#include "DovecotRig.h"
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "ReaderAreasOf.h"
#include "RecordingDesktopServices.h"
#include "Storage/StorageLocationManager.h"
#include "SyncRig.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/Reader/ReaderContext.h"
#include "Views/Reader/ReaderMoreMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testing::DovecotRig;

// Waits up to 120 seconds, then takes the result. QCoro::waitFor rethrows an exception from the
// task, so a failed operation fails the test. If the time runs out, the failure is recorded and
// waitFor goes on waiting.
template <typename T> T finish(QCoro::Task<T> task) {
    EXPECT_TRUE(testing::waitUntil([&] { return task.isReady(); }, 120s));
    return QCoro::waitFor(task);
}

// Whether the mailbox on the server holds a message with that subject.
bool serverHolds(const std::string& user, const std::string& mailbox, const std::string& subject) {
    auto client = DovecotRig::loggedIn(user);
    client->select(mailbox);
    // The search text ends with the line break, so "local-1" would not match a subject "local-10".
    // The loop runs through without returning early, so the logout below is reached after a match
    // too.
    bool found = false;
    for (const IMAPFetchedMessage& fetched : client->fetchHeaders(client->searchAllUIDs(0)))
        found = found || stringViewFromBytes(fetched.rawData).find("Subject: " + subject + "\r\n") != std::string_view::npos;
    client->logout();
    return found;
}

// Matches the whole visible text and returns null when there is no such entry, so callers check
// the result before they trigger it.
QAction* entry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

TEST(ReaderMoveOnDovecot, TheChosenFolderReceivesTheMessage) {
    const std::string user = "u147";
    // Menu entries are found by their Chinese text, so the language has to be set before the menu
    // is built.
    L10n::shared().setPreference(AppLanguage::zhHans);
    {
        auto client = DovecotRig::loggedIn(user);
        // Created before the account's first sync, so that the folder is already on the server
        // when the folder list is read.
        client->createMailbox("Projects");
        client->logout();
    }
    testing::appendMessages(user, "INBOX", "move-me", 1);

    testing::RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    finish(model.bootstrap());
    MailAccount account = testing::dovecotAccount(user);
    finish(model.accountsArea().saveAccount(account, QString::fromStdString(DovecotRig::password(user))));
    // The first sync goes on after the save returns.
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    std::optional<MailMessage> moving;
    for (const MailMessage& row : model.list().messages())
        if (row.subject == "move-me-1") moving = row;
    ASSERT_TRUE(moving);
    // The reader's menu acts on the selected message, so the selection and its detail have to be
    // in place before the context is made.
    finish(model.list().selectMessage(moving->id, false));
    ASSERT_TRUE(model.reader().selectedMessageDetail());

    // Declared before the context that receives its address, so it is destroyed after it.
    QWidget host;
    ReaderContext context(readerAreasOf(model), std::nullopt, &host);
    context.refreshNow();
    QMenu menu;
    ReaderMoreMenu::populate(menu, context);
    QAction* move = entry(menu, u"移动到文件夹"_s);
    ASSERT_TRUE(move && move->menu());
    QStringList targets;
    for (QAction* action : move->menu()->actions()) targets << action->text();
    // The inbox could appear under its server name or its translated one, so both must be absent.
    EXPECT_FALSE(targets.contains(u"INBOX"_s) || targets.contains(u"收件箱"_s)) << targets.join(u", "_s).toStdString();
    QAction* projects = entry(*move->menu(), u"Projects"_s);
    ASSERT_NE(projects, nullptr) << targets.join(u", "_s).toStdString();
    // Triggering the action does what a click on it would, without opening the menu.
    projects->trigger();

    // The move reaches the server some time after the trigger, so the server is polled, with a new
    // login on each try.
    EXPECT_TRUE(testing::waitUntil([&] { return serverHolds(user, "Projects", "move-me-1"); }, 60s));
    EXPECT_FALSE(serverHolds(user, "INBOX", "move-me-1"));
}

// Returns a copy, so the message stays usable after a deletion has taken its row out of the list.
std::optional<MailMessage> rowWithSubject(const MailViewModel& model, const std::string& subject) {
    for (const MailMessage& row : model.list().messages())
        if (row.subject == subject) return row;
    return std::nullopt;
}

TEST(LocalChangesOnDovecot, ARemovalReachesTheServerAfterItsUndoWindowAndAnUndoneOneNever) {
    const std::string user = "u148";
    L10n::shared().setPreference(AppLanguage::zhHans);
    // The two messages get the subjects local-1 and local-2: one deletion is undone, the other
    // left to take effect.
    testing::appendMessages(user, "INBOX", "local", 2);

    testing::RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    finish(model.bootstrap());
    finish(model.accountsArea().saveAccount(testing::dovecotAccount(user), QString::fromStdString(DovecotRig::password(user))));
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    // Both are taken before anything is deleted, because the lookups return nothing once a row is
    // gone.
    const auto kept = rowWithSubject(model, "local-1");
    const auto removed = rowWithSubject(model, "local-2");
    ASSERT_TRUE(kept && removed);

    // Taken back inside the window: the server never hears of it.
    finish(model.actions().deleteMessage(*kept));
    EXPECT_FALSE(rowWithSubject(model, "local-1"));
    ASSERT_TRUE(model.actions().canUndoLastDelete());
    // Undone before the second deletion starts, so the offer to undo that follows belongs to
    // local-2.
    finish(model.actions().undoLastDelete());
    ASSERT_TRUE(rowWithSubject(model, "local-1"));

    // Not taken back: the list changes at once, the server once the window is over.
    finish(model.actions().deleteMessage(*removed));
    EXPECT_FALSE(rowWithSubject(model, "local-2"));
    EXPECT_TRUE(model.actions().canUndoLastDelete());
    // Shows the gap between the two sides: the row has already left the list while the server
    // still has the message.
    EXPECT_TRUE(serverHolds(user, "INBOX", "local-2"));
    EXPECT_TRUE(testing::waitUntil([&] { return !serverHolds(user, "INBOX", "local-2"); }, 60s));
    EXPECT_FALSE(model.actions().canUndoLastDelete());
    // Checked last, after the removal of local-2 has reached the server, so a removal of local-1
    // that was still pending would have had its chance to show.
    EXPECT_TRUE(serverHolds(user, "INBOX", "local-1"));
}

} // namespace
} // namespace tessary
