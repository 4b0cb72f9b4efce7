// The message list's intents in place of the setters the list's controls used to call: starting
// multi-selection from a card, closing the attachment banner, and the attachment centre taking the
// filter it comes back with.
#include "MailViewModelProbe.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tessary {
namespace {

const AttachmentReturnContext kDocuments{AttachmentCategory::documents, QStringLiteral("plan"), std::nullopt};
const AttachmentReturnContext kImages{AttachmentCategory::images, QStringLiteral("photo"), std::nullopt};

struct StartCase {
    const char* name;
    bool selectionModeBefore;
    std::unordered_set<std::string> checkedBefore;
    std::unordered_set<std::string> checkedAfter;
    int emitted;
};

class StartingSelection : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartingSelection, ChecksTheRowAndKeepsTheOthers) {
    const StartCase& c = GetParam();
    testing::RecordingDesktop desktop;
    MailViewModel model{desktop.services()};
    MailViewModelProbe::setIsSelectionMode(model, c.selectionModeBefore);
    MailViewModelProbe::setCheckedMessageIds(model, c.checkedBefore);
    QSignalSpy changed(&model.list(), &MessageListArea::changed);

    model.list().startSelectionWith("F::2");

    EXPECT_TRUE(model.list().isSelectionMode());
    EXPECT_EQ(model.list().checkedMessageIds(), c.checkedAfter);
    EXPECT_EQ(changed.count(), c.emitted);
}

INSTANTIATE_TEST_SUITE_P(
    MessageListArea, StartingSelection,
    ::testing::Values(StartCase{"FromASingleSelection", false, {}, {"F::2"}, 2},
                      StartCase{"AddsToTheCheckedRows", true, {"F::1"}, {"F::1", "F::2"}, 1},
                      StartCase{"ARowAlreadyCheckedStays", true, {"F::2"}, {"F::2"}, 0}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(AttachmentReturn, ClosingTheBannerKeepsTheFilterTheCentreComesBackWith) {
    testing::RecordingDesktop desktop;
    MailViewModel model{desktop.services()};
    MailViewModelProbe::setAttachmentReturnContext(model, kDocuments);
    MailViewModelProbe::setRestoredAttachmentFilter(model, kImages);
    QSignalSpy changed(&model.list(), &MessageListArea::changed);

    model.list().dismissAttachmentReturn();
    EXPECT_FALSE(model.list().attachmentReturnContext());
    EXPECT_EQ(model.list().restoredAttachmentFilter(), kImages);
    EXPECT_EQ(changed.count(), 1);
    model.list().dismissAttachmentReturn();
    EXPECT_EQ(changed.count(), 1);
}

TEST(AttachmentReturn, TheCentreTakesTheRestoredFilterOnce) {
    testing::RecordingDesktop desktop;
    MailViewModel model{desktop.services()};
    MailViewModelProbe::setAttachmentReturnContext(model, kDocuments);
    MailViewModelProbe::setRestoredAttachmentFilter(model, kImages);
    QSignalSpy changed(&model.list(), &MessageListArea::changed);

    EXPECT_EQ(model.list().takeRestoredAttachmentFilter(), kImages);
    EXPECT_FALSE(model.list().restoredAttachmentFilter());
    EXPECT_EQ(model.list().attachmentReturnContext(), kDocuments);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.list().takeRestoredAttachmentFilter(), std::nullopt);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace tessary
