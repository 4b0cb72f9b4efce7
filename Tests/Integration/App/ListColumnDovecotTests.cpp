// The list column's Empty Trash bar against the Dovecot rig: confirming it in the unified Trash
// under an account filter empties that account's Trash on its server and leaves the other
// account's Trash alone; without a filter every account's Trash is emptied.
#include "DovecotRig.h"
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "SyncRig.h"
#include "ViewAreas.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "Views/MessageList/ListBanners.h"
#include "Views/MessageList/MessageListView.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::DovecotRig;

// The task is taken by value, so it stays alive while the wait polls it by reference. If 120 s
// pass, a failure is recorded and waitFor still waits for the end.
template <typename T> T finish(QCoro::Task<T> task) {
    EXPECT_TRUE(testing::waitUntil([&] { return task.isReady(); }, 120s));
    return QCoro::waitFor(task);
}

// Asks the server through a login of its own, so the count does not depend on what the model has
// stored.
std::uint32_t serverCount(const std::string& user, const std::string& mailbox) {
    auto client = DovecotRig::loggedIn(user);
    const std::uint32_t exists = client->select(mailbox).exists;
    client->logout();
    return exists;
}

void emptyServerMailbox(const std::string& user, const std::string& mailbox) {
    auto client = DovecotRig::loggedIn(user);
    // The emptying acts on the selected mailbox, so the select has to come first; it also tells
    // whether there is anything to delete.
    if (client->select(mailbox).exists >= 1) client->emptySelectedMailbox(UINT32_MAX);
    client->logout();
}

// SetUp gives two accounts three messages each in Trash, and emptyFromTheBar then works the real
// widgets by mouse clicks. The tests compare the resulting banner with the counts on the server.
class ListColumnOnDovecot : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setPreference(AppLanguage::zhHans);
        finish(model.bootstrap());
        ASSERT_TRUE(model.accountsArea().hasBootstrapped());
        for (const std::string& user : {std::string("u125"), std::string("u126")}) {
            // The server's Trash is cleared and filled before the account is saved, so the first
            // sync finds exactly three messages whatever an earlier run left.
            emptyServerMailbox(user, "Trash");
            testing::appendMessages(user, "Trash", "thrown-away-" + user, 3);
            MailAccount account = testing::dovecotAccount(user);
            account.displayName = "Rig " + user;
            finish(model.accountsArea().saveAccount(account, QString::fromStdString(DovecotRig::password(user))));
            // The first sync goes on after the save returns.
            EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                           std::chrono::seconds(60)));
            // Kept in the order of the loop: accounts[0] is u125 and accounts[1] is u126.
            accounts.push_back(account);
        }
    }

    // Shows the unified Trash (under the filter, when given) and confirms its Empty Trash bar.
    void emptyFromTheBar(std::optional<Uuid> filter, std::size_t shown) {
        MessageListView column(testing::listAreas(model));
        column.resize(360, 700);
        column.show();
        // Set on each call, so that an empty filter also lifts the one a previous call left.
        model.navigation().filterByAccount(filter);
        finish(model.navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedTrash)));
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(model.list().messages().size(), shown);
        column.refresh();
        ASSERT_TRUE(column.emptyTrashBar()->isVisible());
        QTest::mouseClick(column.emptyTrashBar()->emptyButton(), Qt::LeftButton);
        EXPECT_TRUE(testing::waitUntil([&] { return column.emptyTrashAlert() != nullptr; }));
        QAbstractButton* confirm = nullptr;
        // The button is found by its Chinese label, so this relies on the language chosen in
        // SetUp.
        for (QAbstractButton* button : column.emptyTrashAlert()->buttons())
            if (button->text() == QStringLiteral("永久清空")) confirm = button;
        ASSERT_NE(confirm, nullptr);
        // Any earlier banner is removed before the click, so that the next notice to appear is
        // taken as the result of the emptying and not a leftover.
        model.presentation().dismissBanner();
        QTest::mouseClick(confirm, Qt::LeftButton);
        EXPECT_TRUE(testing::waitUntil([&] { return model.presentation().bannerNotice().has_value(); }, 60s));
        EXPECT_FALSE(model.presentation().bannerNotice()->isError)
            << model.presentation().bannerNotice()->message.toStdString();
    }

    testing::RecordingDesktop desktop;
    MailViewModel model{desktop.services()};
    std::vector<MailAccount> accounts;
};

TEST_F(ListColumnOnDovecot, TheBarUnderAnAccountFilterEmptiesOnlyThatAccountsTrashOnItsServer) {
    ASSERT_EQ(serverCount("u125", "Trash"), 3u);
    ASSERT_EQ(serverCount("u126", "Trash"), 3u);
    emptyFromTheBar(accounts[0].id, 3);
    EXPECT_EQ(model.presentation().bannerNotice()->message, QStringLiteral("已清空「Rig u125 · Trash」"));
    EXPECT_EQ(serverCount("u125", "Trash"), 0u);
    EXPECT_EQ(serverCount("u126", "Trash"), 3u);

    // Three messages are shown again, now without a filter: none from u125, whose Trash was just
    // emptied, and the three still in that of u126.
    emptyFromTheBar(std::nullopt, 3);
    EXPECT_EQ(model.presentation().bannerNotice()->message, QStringLiteral("已清空全部废纸篓"));
    EXPECT_EQ(serverCount("u126", "Trash"), 0u);
}

} // namespace
} // namespace tessary
