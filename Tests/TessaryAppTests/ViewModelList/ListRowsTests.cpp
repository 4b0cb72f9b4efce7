// The rows of the message list are held once: the loaded list, the visible list, its sections and
// the list model's rows share one object per message, and a changed mark makes a new object for
// that message alone, which the list model then reports as its one changed row.
#include "MailViewModelProbe.h"
#include "StoredWorkspace.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/MessageListModel.h"
#include "ViewModels/PreferencesArea.h"

#include <functional>
#include <map>

namespace tessary::testing {
namespace {

class ListRows : public StoredWorkspace {
protected:
    // One account whose inbox holds four messages, listed in the unified inbox.
    MailViewModel& startWithInbox() {
        const MailAccount account = makeAccount(1);
        seed->upsertAccount(account);
        const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox, "Inbox");
        seed->upsertFolders({inbox});
        std::vector<MailMessage> messages;
        for (std::uint32_t uid = 1; uid <= 4; ++uid)
            messages.push_back(makeMessage(inbox, uid, "Message " + std::to_string(uid)));
        messages[2].isRead = false;
        seed->upsertMessages(messages);
        MailViewModel& m = started();
        EXPECT_TRUE(waitUntil([&] { return m.list().messages().size() == 4; }));
        return m;
    }

    // The object the loaded list holds for each message.
    static std::map<std::string, const MailMessage*> loadedObjects(const MailViewModel& m) {
        std::map<std::string, const MailMessage*> objects;
        for (const MessageRow& row : m.list().messages()) objects[row->id] = row.get();
        return objects;
    }

    // Every row of the visible list, of the sections and of the list model is the loaded list's
    // object for its message.
    static void expectHeldOnce(const MailViewModel& m) {
        const auto loaded = loadedObjects(m);
        const auto expectLoaded = [&](const MessageRow& row, const char* where) {
            ASSERT_TRUE(loaded.contains(row->id)) << where;
            EXPECT_EQ(row.get(), loaded.at(row->id)) << where << " " << row->id;
        };
        EXPECT_EQ(m.list().visibleMessages().size(), loaded.size());
        for (const MessageRow& row : m.list().visibleMessages()) expectLoaded(row, "visible list");
        std::size_t inSections = 0;
        for (const MessageSection& section : m.list().groupedMessages()) {
            inSections += section.items.size();
            for (const MessageRow& row : section.items) expectLoaded(row, "section");
        }
        EXPECT_EQ(inSections, loaded.size());
        std::size_t inModel = 0;
        for (const MessageListItem& item : m.list().model().items()) {
            if (item.kind != MessageListItem::Kind::message) continue;
            ++inModel;
            expectLoaded(item.row.message, "list model");
        }
        EXPECT_EQ(inModel, loaded.size());
    }
};

TEST_F(ListRows, EachMessageIsOneObjectInTheListTheVisibleListTheSectionsAndTheListModel) {
    MailViewModel& m = startWithInbox();
    for (const MessageSortOrder order :
         {MessageSortOrder::newest, MessageSortOrder::oldest, MessageSortOrder::unreadFirst,
          MessageSortOrder::senderAsc, MessageSortOrder::largestFirst}) {
        for (const bool grouped : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "order " << int(order) << (grouped ? ", by date" : ", flat"));
            m.preferences().setSortOrder(order);
            m.preferences().setGroupListByDate(grouped);
            m.list().rebuildMessageDerivedCaches();
            m.list().refreshModel();
            expectHeldOnce(m);
        }
    }

    // A reload keeps the object of every message the store still holds as listed; one changed
    // behind the list's back is a new row, which the list model then holds.
    const auto before = loadedObjects(m);
    MailMessage changed = *m.list().messages().at(1);
    changed.subject = "Renamed";
    seed->upsertMessages({changed});
    ASSERT_TRUE(finish([&] { return m.list().reloadMessages(); }));
    const auto after = loadedObjects(m);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [id, object] : after) {
        if (id == changed.id)
            EXPECT_NE(object, before.at(id));
        else
            EXPECT_EQ(object, before.at(id)) << id;
    }
    m.list().refreshModel();
    expectHeldOnce(m);
}

TEST_F(ListRows, AChangedMarkMakesANewObjectForThatRowAloneAndTheModelChangesThatRowOnly) {
    MailViewModel& m = startWithInbox();
    using Change = std::function<QCoro::Task<>(MailViewModel&, MailMessage)>;
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"read", [](MailViewModel& vm, MailMessage row) { return vm.actions().toggleRead(std::move(row)); }},
        {"star", [](MailViewModel& vm, MailMessage row) { return vm.actions().toggleStarred(std::move(row)); }},
        {"label",
         [](MailViewModel& vm, MailMessage row) { return vm.actions().setLabel(MailLabelColor::red, std::move(row)); }},
        {"snooze",
         [](MailViewModel& vm, MailMessage row) {
             return vm.actions().snoozeMessage(std::move(row), Date::fromSecondsSince1970(4'000'000'000));
         }},
        {"note", [](MailViewModel& vm,
                    MailMessage row) { return vm.actions().saveNote(QStringLiteral("call back"), std::move(row)); }},
        {"receipt", [](MailViewModel& vm, MailMessage row) { return vm.actions().dismissReadReceipt(std::move(row)); }},
    };
    std::size_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.list().refreshModel();
        const auto before = loadedObjects(m);
        const MailMessage target = m.list().messages().at(index++ % m.list().messages().size());
        ASSERT_TRUE(finish([&] { return c.change(m, target); }));

        const auto after = loadedObjects(m);
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [id, object] : after) {
            if (id == target.id) {
                EXPECT_NE(object, before.at(id)) << "the changed row";
                EXPECT_NE(MessageLocalState::of(*object), MessageLocalState::of(target));
            } else {
                EXPECT_EQ(object, before.at(id)) << id;
            }
        }
        ASSERT_TRUE(m.list().refreshModel());
        const MessageListModel::ApplyStats& stats = m.list().model().lastApplyStats();
        EXPECT_EQ(stats.changed, 1);
        EXPECT_EQ(stats.inserted + stats.removed + stats.moved, 0);
        expectHeldOnce(m);
    }
}

// A row equal to the one shown but made anew (a conversation's first row is, on every rebuild)
// changes nothing on screen, and the model holds the new object from then on.
TEST(ListModelRows, AnEqualRowMadeAnewTakesItsPlaceWithoutAChange) {
    const MailFolder inbox = makeFolder(makeAccount(1), "INBOX", FolderRole::inbox);
    MessageListItem shown;
    shown.kind = MessageListItem::Kind::message;
    shown.key = QStringLiteral("message:1");
    shown.row.message = MessageRow(makeMessage(inbox, 1, "Quarterly report"));
    MessageListModel model;
    model.apply({shown});
    MessageListItem again = shown;
    again.row.message = MessageRow(*shown.row.message);
    EXPECT_FALSE(model.apply({again}));
    EXPECT_EQ(model.lastApplyStats().changed, 0);
    EXPECT_TRUE(model.item(0).row.message.isSameRowAs(again.row.message));
}

} // namespace
} // namespace tessary::testing
