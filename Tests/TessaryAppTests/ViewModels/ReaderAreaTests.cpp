// The reader's quick-reply drafts: what typing keeps, what a finished send drops, and the signal
// that follows only a change.
#include "ViewModels/ReaderArea.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tessary {
namespace {

const std::string kShown = "F::1";
const std::string kOther = "F::2";

struct DraftCase {
    const char* name;
    // The draft of the shown message before the step; none when it has none.
    std::optional<QString> before;
    // True: the user typed `text`; false: a send of `text` finished.
    bool typed;
    QString text;
    std::optional<QString> after;
};

class QuickReplyDrafts : public ::testing::TestWithParam<DraftCase> {};

TEST_P(QuickReplyDrafts, FollowTypingAndFinishedSendsOfTheirMessageOnly) {
    const DraftCase& c = GetParam();
    ReaderArea reader;
    reader.keepQuickReplyDraft(kOther, QStringLiteral("other draft"));
    if (c.before) reader.keepQuickReplyDraft(kShown, *c.before);
    QSignalSpy drafts(&reader, &ReaderArea::quickReplyDraftsChanged);
    QSignalSpy changed(&reader, &ReaderArea::changed);

    if (c.typed) reader.keepQuickReplyDraft(kShown, c.text);
    else reader.dropSentQuickReplyDraft(kShown, c.text);

    const auto found = reader.quickReplyDrafts().find(kShown);
    EXPECT_EQ(found == reader.quickReplyDrafts().end() ? std::nullopt : std::optional<QString>(found->second), c.after);
    EXPECT_EQ(reader.quickReplyDrafts().at(kOther), QStringLiteral("other draft"));
    EXPECT_EQ(drafts.count(), c.before == c.after ? 0 : 1);
    EXPECT_EQ(changed.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ReaderArea, QuickReplyDrafts,
    ::testing::Values(
        DraftCase{"TypingStartsADraft", std::nullopt, true, QStringLiteral("Thanks"), QStringLiteral("Thanks")},
        DraftCase{"BlanksAreADraft", std::nullopt, true, QStringLiteral("  "), QStringLiteral("  ")},
        DraftCase{"AnEmptyFieldDropsIt", QStringLiteral("Thanks"), true, QString(), std::nullopt},
        DraftCase{"TheSameTextChangesNothing", QStringLiteral("Thanks"), true, QStringLiteral("Thanks"), QStringLiteral("Thanks")},
        DraftCase{"ASentDraftGoes", QStringLiteral("Thanks"), false, QStringLiteral("Thanks"), std::nullopt},
        DraftCase{"TextTypedDuringTheSendStays", QStringLiteral("Thanks, and"), false, QStringLiteral("Thanks"),
                  QStringLiteral("Thanks, and")},
        DraftCase{"ASendWithoutADraftChangesNothing", std::nullopt, false, QStringLiteral("Thanks"), std::nullopt}),
    [](const ::testing::TestParamInfo<DraftCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessary
