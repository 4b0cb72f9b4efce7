// The list, reading and action operations over a real store holding the demo workspace (its
// accounts never reach a server): selection, read and star changes, removals with undo, batches,
// drops, receipts, the standalone reader, the .eml preview and blocking senders (read by the real
// address parser, the stored rule checked with the real rule matcher).
#include "Demo/DemoDataSeeder.h"
#include "Localization/L10n.h"
#include "LockIntents.h"
#include "MIME/MIMEHeaderDecoding.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/MailStore.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/StorageLocationManager.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/Windows.h"
#include "ViewModels/WorkspaceArea.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tessary {
namespace {

using testing::RecordingDesktop;
using testing::waitUntil;

// Runs one of the view model's coroutines to its end on the event loop.
template <typename Task> void finish(Task task) {
    bool done = false;
    // A captureless lambda takes the task and the flag as parameters because parameters are kept
    // in the coroutine's frame, while captures would go away with the lambda object at the end of
    // this statement. The flag may already be set when the wait begins, if the task did not have
    // to suspend.
    [](Task task, bool& done) -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    }(std::move(task), done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

// Opens its own store on the database file, so the answer is what was written and not what the
// view model holds in memory. It is empty when the message is gone, so a test that dereferences it
// needs the row to exist.
std::optional<MailMessage> stored(const std::string& id) {
    MailStore store(StorageLocationManager::activeDatabaseURL());
    return store.fetchMessageDetail(id);
}

// A copy of `like` whose sender is what the real address parser reads from this From header
// (no sender when it reads none).
MailMessage sentBy(const MailMessage& like, const std::string& header) {
    // Everything but the sender stays, above all the id, so an action on the copy still refers to
    // the real row.
    MailMessage message = like;
    const auto senders = MIMEParser::parseAddressList(header);
    message.from = senders.empty() ? EmailAddress{} : senders.front();
    return message;
}

QString bannerText(const MailViewModel& model) {
    return model.presentation().bannerNotice() ? model.presentation().bannerNotice()->message : QString();
}

const QString blockRefusal = QStringLiteral("无法屏蔽此地址：包含分隔符或空白");

// Each test runs a view model over an SQLite file seeded with the demo accounts. Tests act through
// the model, then compare its lists, reader, counts and banner with what the user should see, and
// the file, through stored(), with what should have been written. The desktop is declared before
// the model because the model uses its services, so it is destroyed after it.
class DemoWorkspaceActions : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        // The banners these tests read are the Chinese texts unless a test sets another language.
        L10n::shared().setPreference(AppLanguage::zhHans);
        const auto database = StorageLocationManager::activeDatabaseURL();
        // SQLite creates a missing file but not its missing directories.
        std::filesystem::create_directories(database.parent_path());
        {
            // The inner scope closes the seeding store before the view model opens the same file.
            MailStore store(database);
            DemoDataSeeder::seedDemoAccounts(store);
        }
        // Built here and not as a member initializer, since the cleared settings, the language and
        // the seeded file must be in place first.
        model = std::make_unique<MailViewModel>(desktop.services());
        finish(model->bootstrap());
        ASSERT_TRUE(waitUntil([&] { return model->accountsArea().hasBootstrapped() && !model->list().visibleMessages().empty(); }));
    }

    // Makes the store refuse to delete messages, the way a full or damaged disk would.
    static void refuseDeletes(bool refuse) {
        // The trigger becomes part of the database file's schema, so setting it over this separate
        // connection also binds the connection the view model is using.
        sqlite::Database db;
        db.open(StorageLocationManager::activeDatabaseURL().string());
        // If another connection holds the lock, this one waits up to five seconds instead of
        // failing at once.
        db.exec("PRAGMA busy_timeout = 5000;");
        // RAISE(ABORT) backs out the statement and hands its text to the caller as the error.
        // Updates still go through, so a test can refuse deletes alone. Passing false needs the
        // trigger to exist, or the DROP fails.
        db.exec(refuse ? "CREATE TRIGGER refuse_delete BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'disk refused'); END;"
                       : "DROP TRIGGER refuse_delete;");
    }

    // Reads the list as it is now: after a removal row(0) is another message. Copy the message
    // before an action that may change the list, because this is a reference to what the list
    // holds. at() throws when the index is past the end.
    const MailMessage& row(std::size_t i) const { return model->list().visibleMessages().at(i); }

    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
};

TEST_F(DemoWorkspaceActions, SelectingReadsTheBodyFromTheStoreAndMarksItReadAtOnce) {
    // With no delay the reader must show the message as read by the time the selection ends; no
    // timer has to run out first.
    model->preferences().setAutoMarkReadDelay(AutoMarkReadDelay::immediate);
    const auto unread = std::find_if(model->list().visibleMessages().begin(), model->list().visibleMessages().end(),
                                     [](const MailMessage& m) { return !m.isRead; });
    ASSERT_NE(unread, model->list().visibleMessages().end());
    // A copy, because marking the message read changes the list the iterator points into.
    const MailMessage target = *unread;
    finish(model->list().selectMessage(target.id, true));
    ASSERT_TRUE(model->reader().selectedMessageDetail());
    EXPECT_EQ(model->reader().selectedMessageDetail()->id, target.id);
    EXPECT_TRUE(model->reader().selectedMessageDetail()->textBody || model->reader().selectedMessageDetail()->htmlBody);
    EXPECT_TRUE(model->reader().selectedMessageDetail()->isRead);
    ASSERT_TRUE(waitUntil([&] { return stored(target.id)->isRead; }));
    EXPECT_EQ(model->list().messageMutationPatches().at(target.id).isRead, std::optional<bool>(true));

    // A hidden main window reads nothing: the next unread message stays unread.
    desktop.mainWindowVisible = false;
    const auto another = std::find_if(model->list().visibleMessages().begin(), model->list().visibleMessages().end(),
                                      [&](const MailMessage& m) { return !m.isRead && m.id != target.id; });
    if (another != model->list().visibleMessages().end()) {
        const std::string id = (*another)->id;
        finish(model->list().selectMessage(id, true));
        // That something does not happen cannot be waited for, so a late mark gets 100 ms to reach
        // the file before the check.
        testing::spinFor(std::chrono::milliseconds(100));
        EXPECT_FALSE(stored(id)->isRead);
    }
}

TEST_F(DemoWorkspaceActions, ReadAndStarTogglesWriteTheStoreAndTheRow) {
    const MailMessage target = row(0);
    finish(model->actions().toggleStarred(target));
    EXPECT_EQ(stored(target.id)->isStarred, !target.isStarred);
    EXPECT_EQ(model->list().visibleMessages().front()->isStarred, !target.isStarred);
    // Takes the row from the list again, since target still holds the star value from before the
    // first toggle.
    finish(model->actions().toggleRead(model->list().visibleMessages().front()));
    EXPECT_EQ(stored(target.id)->isRead, !target.isRead);
    // The sidebar's number is compared with a count taken afresh from the file, so a model that
    // adjusted its own number wrongly would be caught.
    const auto counts = MailStore(StorageLocationManager::activeDatabaseURL()).unreadCounts();
    EXPECT_EQ(model->accountsArea().unifiedInboxUnread(), counts.inbox);
}

TEST_F(DemoWorkspaceActions, DeletingMovesTheSelectionOnAndUndoBringsItBack) {
    // The ids are copied first, because after the delete row(0) is no longer this message.
    const std::string first = row(0).id, second = row(1).id;
    finish(model->list().selectMessage(first, false));
    finish(model->actions().deleteMessage(row(0)));
    EXPECT_FALSE(stored(first));
    ASSERT_TRUE(model->presentation().bannerNotice());
    EXPECT_TRUE(model->presentation().bannerNotice()->canUndoDelete);
    EXPECT_EQ(model->reader().selectedMessageId(), std::optional<std::string>(second));
    ASSERT_TRUE(model->actions().canUndoLastDelete());

    finish(model->actions().undoLastDelete());
    EXPECT_TRUE(stored(first));
    EXPECT_EQ(model->reader().selectedMessageId(), std::optional<std::string>(first));
    EXPECT_FALSE(model->actions().canUndoLastDelete());
}

// A delete removes the message from the server with no copy in the trash: no language says "moved".
TEST_F(DemoWorkspaceActions, TheDeleteBannerSaysTheMessageWasDeleted) {
    // The words stand before and after the subject because the languages order them differently:
    // for a subject Plan, English gives Deleted "Plan" while Japanese puts its verb behind 「Plan」.
    const struct {
        AppLanguage language;
        const char* opening;
        const char* closing;
    } cases[] = {
        {AppLanguage::zhHans, "已移出「", "」"},
        {AppLanguage::en, "Deleted \"", "\""},
        {AppLanguage::ja, "「", "」を削除しました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.language));
        L10n::shared().setPreference(c.language);
        // Read anew for each language, as each pass deletes the message at the front; three passes
        // remove three messages.
        const MailMessage target = row(0);
        finish(model->actions().deleteMessage(target));
        ASSERT_TRUE(model->presentation().bannerNotice());
        EXPECT_EQ(model->presentation().bannerNotice()->message, QString::fromUtf8(c.opening) +
                                                      QString::fromStdString(target.subject) +
                                                      QString::fromUtf8(c.closing));
    }
    // The language is shared by the whole process, so it is put back for tests that do not set it
    // themselves.
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST_F(DemoWorkspaceActions, OnlyTheNewestRemovalIsUndone) {
    const MailMessage a = row(0), b = row(1);
    finish(model->actions().deleteMessage(a));
    finish(model->actions().deleteMessage(b));
    // One undo is kept. Deleting b replaced the undo of a, so b returns and a stays gone.
    finish(model->actions().undoLastDelete());
    EXPECT_FALSE(stored(a.id));
    EXPECT_TRUE(stored(b.id));
}

TEST_F(DemoWorkspaceActions, AFailedRemovalKeepsTheEarlierUndo) {
    const MailMessage a = row(0), b = row(1);
    // An archive leaves an undo just as a delete does, and this is the one that must survive the
    // two failures below.
    finish(model->actions().archiveMessage(a));
    ASSERT_TRUE(model->actions().canUndoLastDelete());
    refuseDeletes(true);
    finish(model->actions().deleteMessage(b));
    ASSERT_TRUE(model->presentation().bannerNotice());
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    EXPECT_TRUE(stored(b.id));
    // The same message now goes through the batch path, which must fail in the same way and keep
    // its row checked, so the user can try again.
    model->list().startSelectionWith(b.id);
    finish(model->actions().batchDeleteChecked());
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    EXPECT_EQ(model->list().checkedMessageIds().size(), 1u);

    // Undo still restores the archived message to where it was.
    refuseDeletes(false);
    finish(model->actions().undoLastDelete());
    EXPECT_EQ(stored(a.id)->folderId, a.folderId);
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("已撤销归档，邮件已移回原文件夹"));
}

// Makes the store refuse every change to a message row, the way a full or damaged disk would.
void refuseMessageChanges() {
    sqlite::Database db;
    db.open(StorageLocationManager::activeDatabaseURL().string());
    db.exec("PRAGMA busy_timeout = 5000;");
    // After this call updates and deletes of messages fail, so a test must finish its own setup
    // first; reads still work. The text in RAISE is what the tests look for in the error banner.
    db.exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON messages BEGIN SELECT RAISE(ABORT, 'disk refused'); END;"
            "CREATE TRIGGER refuse_delete BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'disk refused'); END;");
}

// Whatever the change, a write the store refused shows its error banner and leaves the rows, the
// counts, the patches, the checked rows and the earlier removal's undo as they were.
TEST_F(DemoWorkspaceActions, AChangeTheStoreRefusesShowsItsErrorAndChangesNothingElse) {
    L10n::shared().setPreference(AppLanguage::zhHans);
    // Leaves an undo for the refused changes to preserve.
    finish(model->actions().archiveMessage(row(0)));
    ASSERT_TRUE(model->actions().canUndoLastDelete());
    // Copied after the archive, so both are rows still in the list, and both stay usable as
    // arguments through all the runs below.
    const MailMessage first = row(0), second = row(1);
    const auto unread = std::find_if(model->list().messages().begin(), model->list().messages().end(),
                                     [](const MailMessage& m) { return !m.isRead; });
    ASSERT_NE(unread, model->list().messages().end());
    // The account is taken from an unread message, so marking the whole account read has something
    // to write. Otherwise there might be no row for the store to refuse.
    const MailAccount owner = *model->accountsArea().account((*unread)->accountId);
    // Ends as the last folder of the same account other than the message's own; moving a message
    // to where it already lies would not test a refused change.
    std::optional<MailFolder> elsewhere;
    for (const MailFolder& candidate : model->accountsArea().foldersByAccount().at(first.accountId))
        if (candidate.id != first.folderId) elsewhere = candidate;
    ASSERT_TRUE(elsewhere);
    refuseMessageChanges();

    // The banner in each language: the row's own words, then the store's description of the refusal.
    struct Case {
        const char* name;
        // A function that makes the task, not a task, because each case runs once per language and
        // a finished task cannot be run again.
        std::function<QCoro::Task<>()> run;
        const char* zhHans;
        const char* en;
        const char* ja;
    };
    MailViewModel& m = *model;
    // Sixteen changes in three languages make 48 runs. The read and star cases have empty
    // openings: any text starts with an empty string, so for them the prefix check always holds
    // and the store's own words are what counts. The batch read and batch star cases ask for the
    // opposite of the first row's state, so there is something to change.
    const Case cases[] = {
        {"read", [&] { return m.actions().toggleRead(first); }, "", "", ""},
        {"star", [&] { return m.actions().toggleStarred(first); }, "", "", ""},
        {"label", [&] { return m.actions().setLabel(MailLabelColor::green, first); }, "设置标签失败：", "Could not set the label: ",
         "ラベルを設定できませんでした："},
        {"snooze", [&] { return m.actions().snoozeMessage(first, Date::now()); }, "设置稍后提醒失败：",
         "Could not set the reminder: ", "リマインダーを設定できませんでした："},
        {"note", [&] { return m.actions().saveNote(QStringLiteral("call back"), first); }, "保存备注失败：",
         "Could not save the note: ", "メモを保存できませんでした："},
        {"delete", [&] { return m.actions().deleteMessage(first); }, "删除失败：", "Could not delete: ", "削除に失敗しました："},
        {"archive", [&] { return m.actions().archiveMessage(first); }, "归档失败：", "Could not archive: ", "アーカイブに失敗しました："},
        {"move", [&] { return m.actions().moveMessage(first, *elsewhere); }, "移动邮件失败：", "Could not move the message: ",
         "メールを移動できませんでした："},
        {"batch read", [&] { return m.actions().batchMarkChecked(!first.isRead); }, "批量操作失败：", "Batch action failed: ",
         "一括操作に失敗しました："},
        {"batch star", [&] { return m.actions().batchStarChecked(!first.isStarred); }, "批量操作失败：", "Batch action failed: ",
         "一括操作に失敗しました："},
        {"batch label", [&] { return m.actions().batchSetLabelChecked(MailLabelColor::blue); }, "批量标记标签失败：",
         "Could not label the messages: ", "ラベルを一括設定できませんでした："},
        {"batch delete", [&] { return m.actions().batchDeleteChecked(); }, "批量删除失败：", "Could not delete the messages: ",
         "一括削除に失敗しました："},
        {"batch archive", [&] { return m.actions().batchArchiveChecked(); }, "批量归档失败：", "Could not archive the messages: ",
         "一括アーカイブに失敗しました："},
        {"all read", [&] { return m.actions().markAllVisibleUnreadAsRead(); }, "批量已读失败：", "Failed to mark read: ",
         "既読設定に失敗："},
        {"account read", [&] { return m.actions().markAccountAllRead(owner); }, "操作失败：", "Action failed: ", "操作に失敗しました："},
        {"ignore receipt", [&] { return m.actions().dismissReadReceipt(first); }, "忽略已读回执请求失败：",
         "Could not ignore the read receipt request: ", "開封確認の要求を無視できませんでした："},
    };
    model->list().startSelectionWith(first.id);
    model->list().startSelectionWith(second.id);
    // The state before the refusals, compared again after each run. Nothing but the banner is set
    // anew between runs, so a change let through by one case would also show in the cases after
    // it.
    const auto rows = model->list().messages();
    const auto visible = model->list().visibleMessages();
    const auto patches = model->list().messageMutationPatches();
    const auto checked = model->list().checkedMessageIds();
    const std::int64_t inboxUnread = model->accountsArea().unifiedInboxUnread(), unreadTotal = model->accountsArea().totalUnread(),
                       starred = model->accountsArea().totalStarred(), todo = model->accountsArea().todoReminderCount();
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en, AppLanguage::ja})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(rawValue(language));
        L10n::shared().setPreference(language);
        const char* prefix = language == AppLanguage::zhHans ? c.zhHans : language == AppLanguage::en ? c.en : c.ja;
        // Puts a plain banner up first. Without it the error left by the previous run could
        // satisfy the checks although the current change said nothing.
        model->presentation().showBanner(QStringLiteral("before"));
        finish(c.run());
        ASSERT_TRUE(model->presentation().bannerNotice());
        EXPECT_TRUE(model->presentation().bannerNotice()->isError);
        EXPECT_TRUE(bannerText(*model).startsWith(QString::fromUtf8(prefix))) << bannerText(*model).toStdString();
        EXPECT_TRUE(bannerText(*model).contains(QStringLiteral("disk refused"))) << bannerText(*model).toStdString();
        // The error banner offers no undo, although the earlier archive can still be undone, as
        // the last check of the loop shows.
        EXPECT_FALSE(model->presentation().bannerNotice()->canUndoDelete);
        EXPECT_EQ(model->list().messages(), rows);
        EXPECT_EQ(model->list().visibleMessages(), visible);
        EXPECT_EQ(model->list().messageMutationPatches(), patches);
        EXPECT_EQ(model->list().checkedMessageIds(), checked);
        // A batch that succeeds leaves selection mode; a refused one must stay in it with the rows
        // still checked.
        EXPECT_TRUE(model->list().isSelectionMode());
        EXPECT_EQ(model->accountsArea().unifiedInboxUnread(), inboxUnread);
        EXPECT_EQ(model->accountsArea().totalUnread(), unreadTotal);
        EXPECT_EQ(model->accountsArea().totalStarred(), starred);
        EXPECT_EQ(model->accountsArea().todoReminderCount(), todo);
        EXPECT_TRUE(model->actions().canUndoLastDelete());
    }
    L10n::shared().setPreference(AppLanguage::zhHans);
    EXPECT_TRUE(stored(first.id));
}

// Reading a message marks it read like any other change: a mark the store refused shows its error
// and leaves the reader, the row, the patches and the counts unread.
TEST_F(DemoWorkspaceActions, AnAutomaticMarkTheStoreRefusesLeavesTheMessageUnread) {
    model->preferences().setAutoMarkReadDelay(AutoMarkReadDelay::immediate);
    const auto unread = std::find_if(model->list().visibleMessages().begin(), model->list().visibleMessages().end(),
                                     [](const MailMessage& m) { return !m.isRead; });
    ASSERT_NE(unread, model->list().visibleMessages().end());
    const std::string id = (*unread)->id;
    const auto patches = model->list().messageMutationPatches();
    const std::int64_t inboxUnread = model->accountsArea().unifiedInboxUnread(),
                       unreadTotal = model->accountsArea().totalUnread(),
                       listUnread = model->list().unreadInCurrentList();
    // The refusal starts before the selection, so the mark that the selection triggers fails.
    // Opening the message still works, because the triggers guard updates and deletes and not
    // reads.
    refuseMessageChanges();

    finish(model->list().selectMessage(id, true));
    ASSERT_TRUE(model->presentation().bannerNotice());
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    EXPECT_TRUE(bannerText(*model).contains(QStringLiteral("disk refused"))) << bannerText(*model).toStdString();
    ASSERT_TRUE(model->reader().selectedMessageDetail());
    EXPECT_EQ(model->reader().selectedMessageDetail()->id, id);
    EXPECT_FALSE(model->reader().selectedMessageDetail()->isRead);
    // Looked up again by id, as the earlier iterator may point into a list that has since been
    // rebuilt. Inside this test the name hides the fixture's row().
    const auto row = std::find_if(model->list().messages().begin(), model->list().messages().end(),
                                  [&](const MailMessage& m) { return m.id == id; });
    ASSERT_NE(row, model->list().messages().end());
    EXPECT_FALSE((*row)->isRead);
    EXPECT_EQ(model->list().messageMutationPatches(), patches);
    EXPECT_EQ(model->list().unreadInCurrentList(), listUnread);
    EXPECT_EQ(model->accountsArea().unifiedInboxUnread(), inboxUnread);
    EXPECT_EQ(model->accountsArea().totalUnread(), unreadTotal);
    EXPECT_FALSE(stored(id)->isRead);
}

TEST_F(DemoWorkspaceActions, BatchesChangeTheCheckedRowsAndLeaveSelectionMode) {
    const MailMessage a = row(0), b = row(1);
    // The third id belongs to no row. The batch must pass over it, so the banner counts 2 and not
    // 3.
    for (const std::string& id : {a.id, b.id, std::string("not-a-row")}) model->list().startSelectionWith(id);
    finish(model->actions().batchMarkChecked(false));
    EXPECT_FALSE(stored(a.id)->isRead);
    EXPECT_FALSE(stored(b.id)->isRead);
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("已将选中的 2 封邮件标为未读"));
    EXPECT_FALSE(model->list().isSelectionMode());
    EXPECT_TRUE(model->list().checkedMessageIds().empty());
    // The same banners in English.
    L10n::shared().setPreference(AppLanguage::en);
    model->list().startSelectionWith(a.id);
    model->list().startSelectionWith(b.id);
    finish(model->actions().batchMarkChecked(true));
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("Marked 2 selected messages as read"));

    model->list().startSelectionWith(a.id);
    model->list().startSelectionWith(b.id);
    finish(model->actions().batchDeleteChecked());
    EXPECT_FALSE(stored(a.id));
    EXPECT_TRUE(model->presentation().bannerNotice()->canUndoDelete);
    // One undo restores the whole batch, which is why the banner speaks of 2 messages.
    finish(model->actions().undoLastDelete());
    EXPECT_TRUE(stored(a.id));
    EXPECT_TRUE(stored(b.id));
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("Undo delete: restored 2 messages"));
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST_F(DemoWorkspaceActions, DropsOnTheStarredMailboxStarOnlyTheUnstarred) {
    ASSERT_GE(model->list().visibleMessages().size(), 3u);
    std::vector<MailMessage> rows(model->list().visibleMessages().begin(), model->list().visibleMessages().begin() + 3);
    // Makes sure one dropped message is starred already, so the count in the banner must differ
    // from the number dropped.
    if (!rows[0].isStarred) finish(model->actions().toggleStarred(rows[0]));
    int unstarred = 0;
    QString payload = QStringLiteral("tessary-msg:");
    for (const MailMessage& each : rows) {
        payload += QString::fromStdString(each.id) + u'\n';
        // Counts from the file, not from the copies. If the other two are unstarred, three ids are
        // dropped and the banner must say 2.
        if (each.id != rows[0].id && !stored(each.id)->isStarred) ++unstarred;
    }
    L10n::shared().setPreference(AppLanguage::ja);
    finish(model->actions().handleDroppedMessages(payload, SidebarDropTarget{SidebarDropTarget::Kind::starred, std::nullopt}));
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("%1 件のメールにスターを付けました").arg(unstarred));
    L10n::shared().setPreference(AppLanguage::zhHans);
    for (const MailMessage& each : rows) EXPECT_TRUE(stored(each.id)->isStarred);
}

TEST_F(DemoWorkspaceActions, DismissingAReceiptAnswersItEverywhere) {
    const MailMessage target = row(0);
    // Selected first so the reader holds the message; otherwise there would be no open detail to
    // compare below.
    finish(model->list().selectMessage(target.id, false));
    finish(model->actions().dismissReadReceipt(target));
    EXPECT_TRUE(stored(target.id)->readReceiptSent);
    EXPECT_TRUE(model->reader().selectedMessageDetail()->readReceiptSent);
    EXPECT_EQ(model->list().messageMutationPatches().at(target.id).readReceiptSent, std::optional<bool>(true));
}

TEST_F(DemoWorkspaceActions, StandaloneWindowsAndEmlPreviews) {
    model->windows().openMessageInStandaloneWindow(row(0));
    EXPECT_EQ(desktop.openedReaders, (std::vector<std::string>{row(0).id}));
    // The lock's intents: unlocking asks the desktop, whose scripted prompt lets the owner in.
    model->lock().lockNow();
    // The request is dropped while locked, so the recorded count stays at 1.
    model->windows().openMessageInStandaloneWindow(row(1));
    EXPECT_EQ(desktop.openedReaders.size(), 1u);
    unlocked(*model);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("note from ann.eml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The empty line ends the headers, and none of them is a Subject, so the preview takes its
    // subject from the file's name.
    file.write("From: Ann <ann@example.com>\r\nTo: bob@example.com\r\n\r\nNo subject here.\r\n");
    file.close();
    // The call below passes no path, so the desktop is asked for a file, and this is its scripted
    // answer.
    desktop.fileToOpen = path;
    model->windows().openLocalEMLFile();
    ASSERT_TRUE(model->presentation().previewingEMLMessage());
    const MailMessage first = *model->presentation().previewingEMLMessage();
    EXPECT_EQ(first.subject, "note from ann.eml");
    // The file did not come from a mailbox, so it has no server uid, and it must not count as
    // unread.
    EXPECT_EQ(first.uid, 0u);
    EXPECT_TRUE(first.isRead);
    model->windows().openLocalEMLFile(path);
    // The same file opened twice gives two previews with different ids.
    EXPECT_NE(model->presentation().previewingEMLMessage()->id, first.id);

    model->windows().openLocalEMLFile(folder.filePath(QStringLiteral("missing.eml")));
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    EXPECT_TRUE(model->presentation().bannerNotice()->message.startsWith(QStringLiteral("打开 .eml 文件失败：")));
    L10n::shared().setPreference(AppLanguage::en);
    model->windows().openLocalEMLFile(folder.filePath(QStringLiteral("missing.eml")));
    EXPECT_TRUE(model->presentation().bannerNotice()->message.startsWith(QStringLiteral("Could not open the .eml file: ")))
        << model->presentation().bannerNotice()->message.toStdString();
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST(DragPayload, DecodesOnlyOurPrefixAndSplitsAtBareLineFeeds) {
    struct Case {
        QString payload;
        std::vector<std::string> ids;
    };
    // The prefix is matched with its case. In "a::1\n\nb::2\n" the empty pieces are dropped, which
    // leaves two ids. A line feed after a carriage return does not split, so "a::1\r\nb::2" stays
    // one id, and spaces around an id are kept.
    const std::vector<Case> cases = {
        {QStringLiteral("tessary-msg:"), {}},
        {QString(), {}},
        {QStringLiteral("a::1\nb::2"), {}},
        {QStringLiteral("Tessary-msg:a::1"), {}},
        {QStringLiteral("tessary-msg:a::1\n\nb::2\n"), {"a::1", "b::2"}},
        {QStringLiteral("tessary-msg:\na::1\r\nb::2"), {"a::1\r\nb::2"}},
        {QStringLiteral("tessary-msg: a::1 \na::1"), {" a::1 ", "a::1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageActions::decodeDragPayload(c.payload), c.ids) << c.payload.toStdString();
}

TEST_F(DemoWorkspaceActions, BlockingAnAddressThatWouldMatchEverySenderIsRefused) {
    L10n::shared().setPreference(AppLanguage::zhHans);
    // Two literals are written in two parts because a hex escape takes in every hex digit that
    // follows it: without the break, \x8C followed by b would be read as one longer escape.
    const struct {
        const char* header;
        bool entireDomain;
    } cases[] = {
        {"foo@", true},                           // the keyword would be "@"
        {"\"Spam\" <spam@>", true},               // the same through a display name
        {"\"Team\" <a,b@example.com>", false},    // "a" and "b@example.com"
        {"\"Team\" <a;b@example.com>", false},
        {"<a\xEF\xBC\x8C" "b@example.com>", false}, // full-width comma
        {"<a\xEF\xBC\x9B" "b@example.com>", false}, // full-width semicolon
        {"<x@exa;mple.com>", true},               // a separator in the domain
        {"<spam me@example.com>", false},         // white space inside the address
        {"<spam\xE3\x80\x80me@example.com>", false}, // ideographic space
        {"root@localhost", true},                 // a domain without a dot
        {"<>", false},                            // no address at all
        {"@", false},
        {"\"Shop\" <a>", true},                   // no "@": "a" is in nearly every name
        {"\"Shop\" <a>", false},
        {"<ab>", true},
        {"<ab>", false},
    };
    const std::size_t rulesBefore = model->workspace().rules().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        ASSERT_FALSE(model->list().visibleMessages().empty());
        // Clears the refusal of the previous case, so each case has to show its own.
        model->presentation().dismissBanner();
        // The copy keeps the id of a row in the list, which lets the last check of the loop find
        // out whether the refused block moved it.
        const MailMessage message = sentBy(model->list().visibleMessages().front(), c.header);
        finish(model->actions().blockSender(message, c.entireDomain));
        EXPECT_EQ(bannerText(*model), blockRefusal);
        EXPECT_TRUE(model->presentation().bannerNotice() && model->presentation().bannerNotice()->isError);
        EXPECT_EQ(model->workspace().rules().size(), rulesBefore);
        EXPECT_TRUE(std::any_of(model->list().visibleMessages().begin(), model->list().visibleMessages().end(),
                                [&](const MailMessage& row) { return row.id == message.id; }))
            << "the message was moved away";
    }
    // The file is read too, since a rule written there but not shown by the model would pass the
    // checks in the loop.
    MailStore store(StorageLocationManager::activeDatabaseURL());
    EXPECT_EQ(store.fetchRules().size(), rulesBefore);
}

TEST_F(DemoWorkspaceActions, BlockingAPlainAddressOrDomainMakesARuleThatCatchesOnlyThatSender) {
    L10n::shared().setPreference(AppLanguage::zhHans);
    const struct {
        const char* header;
        bool entireDomain;
        const char* keyword;
        const char* caught;  // another sender the rule catches
    } cases[] = {
        {"\"Spam\" <Spam@Example.com >", false, "spam@example.com", "SPAM@example.com"},
        {"\"Spam\" <spam@example.com>", true, "@example.com", "Other <other@example.com>"},
        {"root@localhost", false, "root@localhost", "<root@localhost>"},
        {"news@mail.shop.example.org", true, "@mail.shop.example.org", "deals@mail.shop.example.org"},
        // Only the address holds a separator: its domain is blocked as any other.
        {"\"Team\" <a,b@example.com>", true, "@example.com", "x@example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        ASSERT_FALSE(model->list().visibleMessages().empty());
        const MailMessage message = sentBy(model->list().visibleMessages().front(), c.header);
        finish(model->actions().blockSender(message, c.entireDomain));
        ASSERT_FALSE(model->workspace().rules().empty());
        // The newest rule comes first. The reference is used within this pass, before the next
        // block changes the list.
        const MailRule& rule = model->workspace().rules().front();
        EXPECT_EQ(rule.matchKeyword, c.keyword);
        const std::string label = c.entireDomain ? std::string("域名 ") + c.keyword : std::string(c.keyword);
        EXPECT_EQ(bannerText(*model).toStdString(), "已将「" + label + "」加入拒收黑名单，后续新邮件将自动拦截");
        EXPECT_TRUE(rule.matches(message));
        // Only the sender differs between these messages, so a match or a miss comes from the
        // address.
        EXPECT_TRUE(rule.matches(sentBy(message, c.caught)));
        // A keyword that is too broad would catch one of these; none of them shares a domain with
        // the cases.
        for (const char* bystander : {"Ann <ann@other.org>", "b@example.net", "\"Team\" <team@corp.test>"})
            EXPECT_FALSE(rule.matches(sentBy(message, bystander))) << bystander;
    }
    // The banner names the blocked domain in the language in effect; the rule's name is stored as written.
    L10n::shared().setPreference(AppLanguage::en);
    finish(model->actions().blockSender(sentBy(model->list().visibleMessages().front(), "ads@promo.example.com"), true));
    EXPECT_EQ(bannerText(*model).toStdString(),
              "Blocked \"domain @promo.example.com\"; new mail from it will be filtered automatically");
    EXPECT_EQ(model->workspace().rules().front().name, "拒收黑名单：域名 @promo.example.com");
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST_F(DemoWorkspaceActions, BlockingRefusalIsTranslated) {
    const struct {
        AppLanguage language;
        const char* text;
    } cases[] = {
        {AppLanguage::en, "Cannot block this address: it contains a separator or white space"},
        {AppLanguage::ja, "このアドレスはブロックできません：区切り文字または空白が含まれています"},
    };
    for (const auto& c : cases) {
        L10n::shared().setPreference(c.language);
        finish(model->actions().blockSender(sentBy(model->list().visibleMessages().front(), "foo@"), true));
        EXPECT_EQ(bannerText(*model).toStdString(), c.text);
    }
    L10n::shared().setPreference(AppLanguage::zhHans);
}

} // namespace
} // namespace tessary
