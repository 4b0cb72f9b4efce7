// The message list's intents in place of the setters the list's controls used to call: starting
// multi-selection from a card, closing the attachment banner, and the attachment centre taking the
// filter it comes back with.
#include "QtTestSupport.h"
#include "TestAreaContext.h"
#include "ViewModels/MessageListArea.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::ListAreas;
using testing::TestAreaContext;

const AttachmentReturnContext kDocuments{AttachmentCategory::documents, QStringLiteral("plan"), std::nullopt};
const AttachmentReturnContext kImages{AttachmentCategory::images, QStringLiteral("photo"), std::nullopt};

struct StartCase {
    const char* name;
    bool selectionModeBefore;
    // The rows checked, one after the other, through the same intent before the step.
    std::vector<std::string> checkedBefore;
    std::unordered_set<std::string> checkedAfter;
    int emitted;
};

class StartingSelection : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartingSelection, ChecksTheRowAndKeepsTheOthers) {
    const StartCase& c = GetParam();
    TestAreaContext context;
    ListAreas areas(context);
    MessageListArea& list = areas.list;
    for (const std::string& id : c.checkedBefore) list.startSelectionWith(id);
    ASSERT_EQ(list.isSelectionMode(), c.selectionModeBefore);
    QSignalSpy changed(&list, &MessageListArea::changed);

    list.startSelectionWith("F::2");

    EXPECT_TRUE(list.isSelectionMode());
    EXPECT_EQ(list.checkedMessageIds(), c.checkedAfter);
    EXPECT_EQ(changed.count(), c.emitted);
}

INSTANTIATE_TEST_SUITE_P(
    MessageListArea, StartingSelection,
    ::testing::Values(StartCase{"FromASingleSelection", false, {}, {"F::2"}, 2},
                      StartCase{"AddsToTheCheckedRows", true, {"F::1"}, {"F::1", "F::2"}, 1},
                      StartCase{"ARowAlreadyCheckedStays", true, {"F::2"}, {"F::2"}, 0}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// The centre's search for images, back to the centre (which is to restore that filter), then its
// search for documents, each search's reload run to its end.
void cameBackFromImagesThenSearchedDocuments(TestAreaContext& context, MessageListArea& list) {
    const auto searched = [&](const AttachmentReturnContext& filter) {
        list.searchMessagesWithAttachments(filter.category, filter.search, filter.accountId);
        ASSERT_TRUE(context.finishStoreWork());
    };
    searched(kImages);
    list.returnToAttachmentsFromSearch();
    searched(kDocuments);
    ASSERT_EQ(list.attachmentReturnContext(), kDocuments);
    ASSERT_EQ(list.restoredAttachmentFilter(), kImages);
}

TEST(AttachmentReturn, ClosingTheBannerKeepsTheFilterTheCentreComesBackWith) {
    TestAreaContext context;
    ListAreas areas(context);
    MessageListArea& list = areas.list;
    cameBackFromImagesThenSearchedDocuments(context, list);
    QSignalSpy changed(&list, &MessageListArea::changed);

    list.dismissAttachmentReturn();
    EXPECT_FALSE(list.attachmentReturnContext());
    EXPECT_EQ(list.restoredAttachmentFilter(), kImages);
    EXPECT_EQ(changed.count(), 1);
    list.dismissAttachmentReturn();
    EXPECT_EQ(changed.count(), 1);
}

TEST(AttachmentReturn, TheCentreTakesTheRestoredFilterOnce) {
    TestAreaContext context;
    ListAreas areas(context);
    MessageListArea& list = areas.list;
    cameBackFromImagesThenSearchedDocuments(context, list);
    QSignalSpy changed(&list, &MessageListArea::changed);

    EXPECT_EQ(list.takeRestoredAttachmentFilter(), kImages);
    EXPECT_FALSE(list.restoredAttachmentFilter());
    EXPECT_EQ(list.attachmentReturnContext(), kDocuments);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list.takeRestoredAttachmentFilter(), std::nullopt);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace tessary
