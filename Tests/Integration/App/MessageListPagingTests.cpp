// The list's load-older button against the Dovecot rig: an inbox of 80 messages of which the first
// on-demand sync brought the newest 35 pages in 35 at a time, then reports the folder's start; and
// an inbox whose store holds more than a page is paged from the store before the server; and saving
// the account ends the connection its pages kept.
#include "DovecotRig.h"
#include "Localization/L10n.h"
#include "MailSyncEngineProbe.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"
#include "SyncRig.h"
#include "ViewAreas.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/MessageListModel.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SyncArea.h"
#include "Views/MessageList/MessageCardDelegate.h"
#include "Views/MessageList/MessageCardList.h"
#include "Views/MessageList/MessageListBody.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::DovecotRig;

constexpr const char* user = "u130";
constexpr int serverMessages = 80;

template <typename T> T finish(QCoro::Task<T> task) {
    EXPECT_TRUE(testing::waitUntil([&] { return task.isReady(); }, 120s));
    return QCoro::waitFor(task);
}

// A started view model that records its banners, and the user's account with its inbox stored
// as a first visit leaves them, without a full sync.
struct PagingWorkspace {
    testing::RecordingDesktop desktop;
    MailViewModel model{desktop.services()};
    std::vector<QString> banners;
    MailAccount account;
    MailFolder inbox;

    explicit PagingWorkspace(const std::string& user) {
        QObject::connect(&model.presentation(), &PresentationArea::bannerChanged, &model, [this] {
            if (const auto& notice = model.presentation().bannerNotice())
                banners.push_back(notice->message);
        });
        finish(model.bootstrap());
        EXPECT_TRUE(model.accountsArea().hasBootstrapped());
        account = testing::dovecotAccount(user);
        MailViewModelProbe::secretStore(model)->savePassword(DovecotRig::password(user), account.id);
        inbox = MailFolder{.id = MailFolder::identifier(account.id, "INBOX"),
                           .accountId = account.id,
                           .imapName = "INBOX",
                           .displayName = "INBOX",
                           .delimiter = "/",
                           .role = FolderRole::inbox};
        MailStore seed(StorageLocationManager::activeDatabaseURL());
        seed.upsertAccount(account);
        seed.upsertFolders({inbox});
    }
};

TEST(MessageListPagingOnDovecot, LoadOlderPagesThirtyFiveAtATime) {
    DovecotRig::doveadm({"expunge", "-u", user, "mailbox", "INBOX", "all"});
    for (int i = 1; i <= serverMessages; ++i)
        DovecotRig::deliver(user, "Paging " + std::to_string(i));

    // The banners in English here, in Chinese in the next test.
    L10n::shared().setPreference(AppLanguage::en);
    PagingWorkspace workspace(user);
    MailViewModel& model = workspace.model;
    std::vector<QString>& banners = workspace.banners;
    const MailFolder& inbox = workspace.inbox;
    finish(model.reloadAll());
    finish(model.navigation().show(SidebarSelection::folder(inbox.id)));
    finish(model.sync().syncFolderOnDemand(inbox.id));
    finish(model.list().reloadMessages());
    ASSERT_EQ(model.list().messages().size(), 35u);

    MessageListBody body(testing::listAreas(model));
    body.resize(380, 700);
    body.show();
    body.refreshNow();
    MessageCardList& list = *body.list();
    const auto loadOlder = [&] {
        body.refreshNow();
        const auto& items = body.model()->items();
        for (std::size_t row = 0; row < items.size(); ++row) {
            if (items[row].kind != MessageListItem::Kind::loadOlder)
                continue;
            list.scrollTo(body.model()->index(int(row)));
            QCoreApplication::processEvents();
            const QRect rect = list.visualRect(body.model()->index(int(row)));
            const QPoint at = MessageCardDelegate::loadOlderButtonRect(rect).center().toPoint();
            QTest::mouseMove(list.viewport(), at);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
            return true;
        }
        return false;
    };

    ASSERT_TRUE(loadOlder());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.list().isLoadingOlderMessages() && model.list().messages().size() == 70u; }, 60s));
    EXPECT_EQ(banners.back(), QStringLiteral("Loaded 35 older messages"));
    ASSERT_TRUE(loadOlder());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.list().isLoadingOlderMessages() && model.list().messages().size() == 80u; }, 60s));
    EXPECT_EQ(banners.back(), QStringLiteral("Loaded 10 older messages"));
    ASSERT_TRUE(loadOlder());
    ASSERT_TRUE(testing::waitUntil([&] { return banners.back() == QStringLiteral("Reached the oldest message in \"INBOX\""); }, 60s));
    EXPECT_EQ(model.list().messages().size(), 80u);
    // The list shows every one of them.
    body.refreshNow();
    int rows = 0;
    for (const MessageListItem& item : body.model()->items())
        rows += item.kind == MessageListItem::Kind::message ? 1 : 0;
    EXPECT_EQ(rows, serverMessages);
}

// The newest 210 of 215 messages are stored: the list shows 200, the first request pages in the
// other 10 from the store, the second fetches the last 5 from the server.
TEST(MessageListPagingOnDovecot, LoadOlderPagesTheStoreFirstThenTheServer) {
    constexpr const char* pagedUser = "u149";
    constexpr int delivered = 215;
    constexpr int synced = 210;
    DovecotRig::doveadm({"expunge", "-u", pagedUser, "mailbox", "INBOX", "all"});
    // A day apart, so that the newest UIDs are the newest dates.
    for (int i = 1; i <= delivered; ++i) {
        const std::string subject = "Older " + std::to_string(i);
        const QDateTime date = QDateTime(QDate(2024, 1, 1), QTime(10, 0), QTimeZone::utc()).addDays(i);
        DovecotRig::doveadm({"save", "-u", pagedUser, "-m", "INBOX"},
                            "From: Alice <alice@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: " + subject +
                                "\r\nDate: " + date.toString(Qt::RFC2822Date).toStdString() + "\r\nMessage-ID: <older-" +
                                std::to_string(i) + "@example.com>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n");
    }

    L10n::shared().setPreference(AppLanguage::zhHans);
    PagingWorkspace workspace(pagedUser);
    MailViewModel& model = workspace.model;
    std::vector<QString>& banners = workspace.banners;
    const MailFolder& inbox = workspace.inbox;
    ASSERT_EQ(MailViewModelProbe::engine(model)->syncFolder(inbox, workspace.account, synced), synced);
    finish(model.reloadAll());
    finish(model.navigation().show(SidebarSelection::folder(inbox.id)));
    const auto subjects = [&] {
        std::vector<std::string> shown;
        for (const MailMessage& message : model.list().messages())
            shown.push_back(message.subject);
        return shown;
    };
    const auto newestFirst = [](int count) {
        std::vector<std::string> expected;
        for (int i = delivered; i > delivered - count; --i)
            expected.push_back("Older " + std::to_string(i));
        return expected;
    };
    ASSERT_EQ(subjects(), newestFirst(200));

    finish(model.list().loadOlderMessagesInCurrentFolder());
    EXPECT_EQ(subjects(), newestFirst(synced));
    ASSERT_FALSE(banners.empty());
    EXPECT_EQ(banners.back(), QStringLiteral("已加载 10 封更早的历史邮件"));
    finish(model.list().loadOlderMessagesInCurrentFolder());
    EXPECT_EQ(subjects(), newestFirst(delivered));
    EXPECT_EQ(banners.back(), QStringLiteral("已加载 5 封更早的历史邮件"));
    finish(model.list().loadOlderMessagesInCurrentFolder());
    EXPECT_EQ(banners.back(), QStringLiteral("已到达「INBOX」最早的邮件"));
    EXPECT_EQ(model.list().messages().size(), std::size_t(delivered));
}

// A page leaves its connection open for the next; saving the account (its server or secret may have
// changed) closes it at once, not a quiet minute later, and the next page signs in anew.
TEST(MessageListPagingOnDovecot, SavingTheAccountClosesTheConnectionItsPagesKept) {
    constexpr const char* keptUser = "u171";
    DovecotRig::doveadm({"expunge", "-u", keptUser, "mailbox", "INBOX", "all"});
    for (int i = 1; i <= 60; ++i)
        DovecotRig::deliver(keptUser, "Kept " + std::to_string(i));

    L10n::shared().setPreference(AppLanguage::zhHans);
    PagingWorkspace workspace(keptUser);
    MailViewModel& model = workspace.model;
    MailSyncEngine& engine = *MailViewModelProbe::engine(model);
    ASSERT_EQ(engine.syncFolder(workspace.inbox, workspace.account, 10), 10);
    finish(model.reloadAll());
    finish(model.navigation().show(SidebarSelection::folder(workspace.inbox.id)));
    finish(model.list().loadOlderMessagesInCurrentFolder());
    ASSERT_EQ(model.list().messages().size(), 45u);
    EXPECT_TRUE(MailSyncEngineProbe::hasKeptConnection(engine, workspace.account.id));

    EXPECT_TRUE(finish(model.accountsArea().saveAccount(workspace.account, QString::fromStdString(DovecotRig::password(keptUser)))));
    EXPECT_FALSE(MailSyncEngineProbe::hasKeptConnection(engine, workspace.account.id));
    // The saved account's first sync goes on after the save returns.
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); }, 60s));
}

} // namespace
} // namespace tessary
