// The list column's main states kept as screenshots under build/screenshots/messagelist for a
// look by eye: the header with pills, the focused search with chips, an active search with the
// match count, the trash bar, multi-select mode, the celebration and the display options, in
// light and dark and two themes.
#include "ListColumnTestSupport.h"

#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/MessageList/ListToolbar.h"
#include "Views/MessageList/MessageListDisplayOptionsPopover.h"
#include "Views/MessageList/QuickFilterRow.h"

namespace tessary::testing {
namespace {

using Kind = SidebarSelection::Kind;

// One run of the screenshot test. The name serves twice: as the prefix of each file it saves and,
// without its dashes, as the name of the test instance, so two looks must not share one.
struct Look {
    const char* name;
    VisualVibe vibe;
    AppAppearance appearance;
    AppLanguage language;
};

class ListScreenshots : public ListColumnTest, public ::testing::WithParamInterface<Look> {};

// One window passes through all the states in turn, so each block starts from what the block
// before it left behind. Search, filter, sort order, account filter and selection mode have to be
// put back by hand before a later state that should not show them.
TEST_P(ListScreenshots, MainStates) {
    const Look& look = GetParam();
    // Set ahead of open() so that the window is built in the look's language; SetUp chose Chinese,
    // and TearDown goes back to it.
    L10n::shared().setPreference(look.language);
    MessageListView& column = open();
    model->preferences().setVisualVibe(look.vibe);
    model->preferences().setAppearance(look.appearance);
    settle();
    const QString prefix = QString::fromUtf8(look.name) + QLatin1Char('-');

    model->navigation().raiseFocusSearchTrigger();
    ASSERT_TRUE(waitUntil([&] { return column.chipsRow()->isVisible(); }));
    spinFor(std::chrono::milliseconds(400)); // the fade
    saveListScreenshot(column, prefix + QStringLiteral("chips"));

    model->navigation().search(QStringLiteral("Inbox"));
    click(column.quickFilterRow()->tab(MessageQuickFilter::unread));
    model->preferences().setSortOrder(MessageSortOrder::senderAsc);
    // Every inbox subject contains "Inbox", so the search alone would keep all 12. Messages with
    // an odd index are unread, two in each inbox, so 6 is reached only once the unread tab has
    // taken effect as well.
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == size_t(kAccounts * kInboxPerAccount / 2); }));
    spinFor(std::chrono::milliseconds(400)); // the underline's slide
    saveListScreenshot(column, prefix + QStringLiteral("search"));

    model->navigation().search(QString());
    model->navigation().filterBy(MessageQuickFilter::all);
    model->preferences().setSortOrder(MessageSortOrder::newest);
    // With one account chosen the unified trash holds 2 messages; without this filter it would
    // list the 6 of all three accounts, and the wait below would not end on them.
    model->navigation().filterByAccount(accounts[0].id);
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::mailbox(Kind::unifiedTrash)); }));
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == size_t(kTrashPerAccount); }));
    // The toolbar's multi-select toggle: the mode with no row checked yet.
    model->list().toggleSelectionMode();
    spinFor(std::chrono::milliseconds(400));
    saveListScreenshot(column, prefix + QStringLiteral("trash-selecting"));

    model->list().toggleSelectionMode();
    model->navigation().filterByAccount(std::nullopt);
    // Read before the mailbox changes, so that the wait below sees the reload this change starts
    // and not an earlier one. A raised generation only says that a reload began, hence
    // settleReload() before the list is judged.
    const std::uint64_t before = generation();
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::mailbox(Kind::unread)); }));
    ASSERT_TRUE(waitUntil([&] { return generation() > before; }));
    settleReload();
    // Marking as read needs something to work on; with no unread mail the celebration would come
    // up without the action having done anything.
    ASSERT_GT(model->list().unreadInCurrentList(), 0);
    ASSERT_TRUE(finish([&] { return model->actions().markAllVisibleUnreadAsRead(); }));
    // The messages just marked no longer belong in the unread mailbox, and this reload takes them
    // off the list. The celebration needs the empty list.
    model->list().reloadMessages();
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().empty(); }));
    spinFor(std::chrono::milliseconds(400));
    saveListScreenshot(column, prefix + QStringLiteral("celebration"));

    click(column.toolbar()->displayOptionsButton());
    MessageListDisplayOptionsPopover* popover = nullptr;
    // The pointer is assigned inside the condition, so the popover is known as soon as the wait
    // succeeds.
    ASSERT_TRUE(waitUntil([&] { return (popover = column.toolbar()->displayOptionsPopover()) != nullptr; }));
    settle();
    saveListScreenshot(*popover, prefix + QStringLiteral("display-options"));
    saveListScreenshot(*window, prefix + QStringLiteral("window"));
}

INSTANTIATE_TEST_SUITE_P(Column, ListScreenshots,
                         ::testing::Values(Look{"aurora-light", VisualVibe::aurora, AppAppearance::light, AppLanguage::zhHans},
                                           Look{"aurora-dark", VisualVibe::aurora, AppAppearance::dark, AppLanguage::en},
                                           Look{"warmpaper-light", VisualVibe::warmPaper, AppAppearance::light, AppLanguage::ja},
                                           Look{"ocean-dark", VisualVibe::oceanMidnight, AppAppearance::dark, AppLanguage::zhHans}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             // GoogleTest accepts only letters, digits and underscores in the name
                             // of an instance, so "aurora-light" becomes "auroralight". The names
                             // must stay distinct without their dashes.
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
} // namespace tessary::testing
