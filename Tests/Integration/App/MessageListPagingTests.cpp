// The list's load-older button against the Dovecot rig: an inbox of 80 messages of which the first
// on-demand sync brought the newest 35 pages in 35 at a time, then reports the folder's start.
#include "DovecotRig.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"
#include "SyncRig.h"
#include "ViewModels/MailViewModel.h"
#include "Views/MessageList/MessageCardDelegate.h"
#include "Views/MessageList/MessageCardList.h"
#include "Views/MessageList/MessageListBody.h"
#include "Views/MessageList/MessageListModel.h"

#include <QTest>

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

TEST(MessageListPagingOnDovecot, LoadOlderPagesThirtyFiveAtATime) {
    DovecotRig::doveadm({"expunge", "-u", user, "mailbox", "INBOX", "all"});
    for (int i = 1; i <= serverMessages; ++i)
        DovecotRig::deliver(user, "Paging " + std::to_string(i));

    testing::RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    std::vector<QString> banners;
    QObject::connect(&model, &MailViewModel::bannerChanged, &model, [&] {
        if (const auto& notice = model.bannerNotice())
            banners.push_back(notice->message);
    });
    finish(model.bootstrap());
    ASSERT_TRUE(model.hasBootstrapped());

    // The account and its inbox as a first visit leaves them, without a full sync.
    const MailAccount account = testing::dovecotAccount(user);
    MailViewModelProbe::secretStore(model)->savePassword(DovecotRig::password(user), account.id);
    const MailFolder inbox{.id = MailFolder::identifier(account.id, "INBOX"),
                           .accountId = account.id,
                           .imapName = "INBOX",
                           .displayName = "INBOX",
                           .delimiter = "/",
                           .role = FolderRole::inbox};
    {
        MailStore seed(StorageLocationManager::activeDatabaseURL());
        seed.upsertAccount(account);
        seed.upsertFolders({inbox});
    }
    finish(model.reloadAll());
    model.setSelection(SidebarSelection::folder(inbox.id));
    finish(model.syncFolderOnDemand(inbox.id));
    finish(model.reloadMessages());
    ASSERT_EQ(model.messages().size(), 35u);

    MessageListBody body(model);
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
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isLoadingOlderMessages() && model.messages().size() == 70u; }, 60s));
    EXPECT_EQ(banners.back(), QStringLiteral("已加载 35 封更早的历史邮件"));
    ASSERT_TRUE(loadOlder());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isLoadingOlderMessages() && model.messages().size() == 80u; }, 60s));
    EXPECT_EQ(banners.back(), QStringLiteral("已加载 10 封更早的历史邮件"));
    ASSERT_TRUE(loadOlder());
    ASSERT_TRUE(testing::waitUntil([&] { return banners.back() == QStringLiteral("已到达「INBOX」最早的邮件"); }, 60s));
    EXPECT_EQ(model.messages().size(), 80u);
    // The list shows every one of them.
    body.refreshNow();
    int rows = 0;
    for (const MessageListItem& item : body.model()->items())
        rows += item.kind == MessageListItem::Kind::message ? 1 : 0;
    EXPECT_EQ(rows, serverMessages);
}

} // namespace
} // namespace tessary
