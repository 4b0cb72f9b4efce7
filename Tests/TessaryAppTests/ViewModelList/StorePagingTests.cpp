// Loading older mail pages the store first: a list of more than one page of stored rows reaches
// them 200 at a time, in the store's order, before anything asks a server.
#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "StoredWorkspace.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tessary {
namespace {

using testing::finish;
using testing::makeAccount;
using testing::makeFolder;

// Of stored messages or of listed rows.
template <class Messages> std::vector<std::string> ids(const Messages& messages) {
    std::vector<std::string> result;
    for (const MailMessage& message : messages) result.push_back(message.id);
    return result;
}

class StorePaging : public testing::StoredWorkspace {
protected:
    void SetUp() override {
        testing::StoredWorkspace::SetUp();
        // The banners these tests read are the Chinese texts.
        L10n::shared().setPreference(AppLanguage::zhHans);
    }
    // Account n and its inbox, stored.
    MailFolder seedInbox(int n) {
        const MailAccount account = makeAccount(n, 1000.0 * n);
        seed->upsertAccount(account);
        const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        seed->upsertFolders({inbox});
        return inbox;
    }
    // The folder's messages with UIDs 1...count, the higher UID the newer; `step` and `offset`
    // interleave the dates of two folders.
    std::vector<MailMessage> seedFolder(const MailFolder& folder, std::uint32_t count, double step = 1, double offset = 0) {
        std::vector<MailMessage> rows;
        for (std::uint32_t uid = 1; uid <= count; ++uid) {
            MailMessage message = testing::makeMessage(folder, uid, folder.imapName + " " + std::to_string(uid));
            message.date = Date::fromSecondsSince1970(1'700'000'000 + uid * step + offset);
            rows.push_back(message);
        }
        seed->upsertMessages(rows);
        return rows;
    }
    // The rows in the store's order, newest first.
    static std::vector<std::string> newestFirst(std::vector<MailMessage> rows) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const MailMessage& a, const MailMessage& b) { return a.date > b.date; });
        return ids(rows);
    }
    static std::vector<std::string> first(const std::vector<std::string>& all, std::size_t count) {
        return {all.begin(), all.begin() + std::ptrdiff_t(std::min(count, all.size()))};
    }
    MailViewModel& startRecording() {
        MailViewModel& m = started();
        QObject::connect(&m.presentation(), &PresentationArea::bannerChanged, &m, [this, &m] {
            if (m.presentation().bannerNotice()) banners.push_back(m.presentation().bannerNotice()->message);
        });
        return m;
    }
    void show(const SidebarSelection& selection) {
        ASSERT_TRUE(finish([&] { return model->navigation().show(selection); }));
    }
    // The list header's filters, each with the reload it starts run to its end.
    void filterBy(MessageQuickFilter filter) {
        model->navigation().filterBy(filter);
        ASSERT_TRUE(reloadEnded());
    }
    void filterByAccount(std::optional<Uuid> accountId) {
        model->navigation().filterByAccount(accountId);
        ASSERT_TRUE(reloadEnded());
    }
    bool reloadEnded() {
        return testing::waitUntil([&] { return MailViewModelProbe::storeWork(*model).inFlight() == 0; });
    }
    void loadOlder() {
        ASSERT_TRUE(finish([&] { return model->list().loadOlderMessagesInCurrentFolder(); }));
        EXPECT_FALSE(model->list().isLoadingOlderMessages());
    }

    std::vector<QString> banners;
};

TEST_F(StorePaging, AFolderOfFourHundredFiftyStoredMessagesPagesTheStoreTwoHundredAtATime) {
    const MailFolder inbox = seedInbox(1);
    const std::vector<std::string> order = newestFirst(seedFolder(inbox, 450));
    MailViewModel& model = startRecording();

    show(SidebarSelection::folder(inbox.id));
    EXPECT_EQ(ids(model.list().messages()), first(order, 200));
    EXPECT_TRUE(model.list().hasOlderStoredMessages());

    loadOlder();
    EXPECT_EQ(ids(model.list().messages()), first(order, 400)); // the next 200 below the oldest row shown
    ASSERT_FALSE(banners.empty());
    EXPECT_EQ(banners.back(), QStringLiteral("已加载 200 封更早的历史邮件"));
    EXPECT_TRUE(model.list().hasOlderStoredMessages());

    loadOlder();
    EXPECT_EQ(ids(model.list().messages()), order);
    EXPECT_EQ(banners.back(), QStringLiteral("已加载 50 封更早的历史邮件"));
    // The store has no more: the next request would go to the server.
    EXPECT_FALSE(model.list().hasOlderStoredMessages());

    // A reload of the same list keeps the pages; another list starts at one page again.
    ASSERT_TRUE(finish([&] { return model.list().reloadMessages(); }));
    EXPECT_EQ(model.list().messages().size(), 450u);
    filterBy(MessageQuickFilter::unread);
    EXPECT_EQ(ids(model.list().messages()), first(order, 200));
    EXPECT_TRUE(model.list().hasOlderStoredMessages());
    filterBy(MessageQuickFilter::all);
    EXPECT_EQ(model.list().messages().size(), 200u);
}

TEST_F(StorePaging, TheUnifiedInboxOverTwoAccountsPagesTheStoreAndStopsWhereItEnds) {
    const MailFolder firstInbox = seedInbox(1);
    const MailFolder secondInbox = seedInbox(2);
    std::vector<MailMessage> all = seedFolder(firstInbox, 300, 2, 0);
    const std::vector<MailMessage> others = seedFolder(secondInbox, 150, 2, 1);
    const std::vector<std::string> firstOnly = newestFirst(all);
    all.insert(all.end(), others.begin(), others.end());
    const std::vector<std::string> order = newestFirst(all);
    MailViewModel& model = startRecording();

    show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    EXPECT_EQ(ids(model.list().messages()), StorePaging::first(order, 200));
    EXPECT_TRUE(model.list().hasOlderStoredMessages());
    loadOlder();
    EXPECT_EQ(ids(model.list().messages()), StorePaging::first(order, 400));
    loadOlder();
    EXPECT_EQ(ids(model.list().messages()), order);
    EXPECT_EQ(banners.back(), QStringLiteral("已加载 50 封更早的历史邮件"));
    EXPECT_FALSE(model.list().hasOlderStoredMessages());
    // A unified view has no server to ask: past the store's end nothing happens.
    const std::size_t shownBanners = banners.size();
    loadOlder();
    EXPECT_EQ(model.list().messages().size(), 450u);
    EXPECT_EQ(banners.size(), shownBanners);

    // Narrowed to one account the list starts at one page again and pages that account's rows.
    filterByAccount(firstInbox.accountId);
    EXPECT_EQ(ids(model.list().messages()), StorePaging::first(firstOnly, 200));
    loadOlder();
    EXPECT_EQ(ids(model.list().messages()), firstOnly);
    EXPECT_FALSE(model.list().hasOlderStoredMessages());
}

// The to-do view filters its page in memory; whether the store holds more is judged on the
// store's rows, so a filter that thins the page out still offers the older ones.
TEST_F(StorePaging, TheTodoViewUnderAFilterStillReachesOlderStoredReminders) {
    const MailFolder inbox = seedInbox(1);
    std::vector<MailMessage> rows;
    for (std::uint32_t uid = 1; uid <= 260; ++uid) {
        MailMessage message = testing::makeMessage(inbox, uid, "labelled " + std::to_string(uid));
        message.colorLabel = MailLabelColor::blue;
        message.isStarred = uid <= 10 || uid > 250; // the newest and the oldest few
        rows.push_back(message);
    }
    seed->upsertMessages(rows);
    MailViewModel& model = startRecording();

    filterBy(MessageQuickFilter::starred);
    show(SidebarSelection::mailbox(SidebarSelection::Kind::todoReminders));
    EXPECT_EQ(model.list().messages().size(), 10u);
    EXPECT_TRUE(model.list().hasOlderStoredMessages());
    loadOlder();
    EXPECT_EQ(model.list().messages().size(), 20u);
    EXPECT_FALSE(model.list().hasOlderStoredMessages());
}

// Each quick filter keeps the same rows of the to-do view, which narrows its page itself, as the
// store keeps of a mailbox.
TEST_F(StorePaging, EveryQuickFilterNarrowsTheToDoViewAsItNarrowsAMailbox) {
    const MailFolder inbox = seedInbox(1);
    std::vector<MailMessage> rows;
    for (std::uint32_t uid = 1; uid <= 8; ++uid) {
        MailMessage message = testing::makeMessage(inbox, uid, "labelled " + std::to_string(uid));
        message.colorLabel = MailLabelColor::blue;
        message.isRead = (uid & 1) != 0;
        message.isStarred = (uid & 2) != 0;
        message.hasAttachments = (uid & 4) != 0;
        rows.push_back(message);
    }
    seed->upsertMessages(rows);
    MailViewModel& model = startRecording();

    const auto sorted = [](std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    for (const MessageQuickFilter filter : allCases<MessageQuickFilter>()) {
        SCOPED_TRACE(std::string(rawValue(filter)));
        std::vector<std::string> expected;
        for (const MailMessage& message : rows) {
            const bool keeps = filter == MessageQuickFilter::all || (filter == MessageQuickFilter::unread && !message.isRead) ||
                               (filter == MessageQuickFilter::starred && message.isStarred) ||
                               (filter == MessageQuickFilter::attachments && message.hasAttachments);
            if (keeps) expected.push_back(message.id);
        }
        model.navigation().filterBy(filter);
        show(SidebarSelection::folder(inbox.id));
        EXPECT_EQ(sorted(ids(model.list().messages())), sorted(expected));
        show(SidebarSelection::mailbox(SidebarSelection::Kind::todoReminders));
        EXPECT_EQ(sorted(ids(model.list().messages())), sorted(expected));
    }
}

} // namespace
} // namespace tessary
