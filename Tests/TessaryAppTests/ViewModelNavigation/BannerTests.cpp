// The transient banner: one at a time, each removed by its own timer, translated on the way in.
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PresentationArea.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <vector>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::RecordingDesktop;
using testing::waitUntil;

// The two flags handed to `showBanner`. They also set how long a banner stays: plain is shortest,
// undo longer and error longest, with the error flag deciding when both are set.
struct BannerKind {
    bool isError;
    bool canUndoDelete;
};
constexpr BannerKind plain{false, false};
constexpr BannerKind undo{false, true};
constexpr BannerKind error{true, false};
constexpr BannerKind errorWithUndo{true, true};

// Every value `bannerNotice` took, in order.
struct BannerHistory {
    // The lambda holds `this`, so the history must stay at its address while the model can still
    // emit.
    explicit BannerHistory(MailViewModel& model) {
        QObject::connect(&model.presentation(), &PresentationArea::bannerChanged, &model,
                         [this, &model] { values.push_back(model.presentation().bannerNotice()); });
    }
    // An empty entry marks a moment when the banner was taken away, so the list shows removals as
    // well as texts.
    std::vector<std::optional<BannerNotice>> values;
};

class Banners : public ::testing::Test {
protected:
    // Language and settings are shared by the whole process. The expected texts depend on the
    // language, so it is fixed before each test and handed back in `TearDown`.
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
    }
    void TearDown() override {
        L10n::shared().setPreference(AppLanguage::system);
        QSettings().clear();
    }
};

struct ReplacementCase {
    const char* name;
    BannerKind first;
    const char* firstText;
    BannerKind second;
    const char* secondText;
    // A moment after the first banner's own timer and before the second's, counted from the first.
    std::chrono::milliseconds probe;
};

// Through `Banners`, the parameterized tests get the same setup and cleanup as the plain ones.
class BannerReplacement : public Banners, public ::testing::WithParamInterface<ReplacementCase> {};

// The second banner comes a second after the first; the first one's timer runs out while the
// second still shows, and must leave it there.
TEST_P(BannerReplacement, TheReplacedBannersTimerLeavesTheNewerOne) {
    const ReplacementCase& c = GetParam();
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    BannerHistory history(model);

    // The outer optional says whether the probe has fired, the inner one what it saw. With a
    // single level, a probe still waiting would look like a banner already gone.
    std::optional<std::optional<BannerNotice>> atProbe;
    QTimer probe;
    probe.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, about 185 ms at 3700 ms. The window for
    // two banners of the same kind is just one second wide.
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] { atProbe = model.presentation().bannerNotice(); });

    model.presentation().showBanner(QString::fromUtf8(c.firstText), c.first.isError, c.first.canUndoDelete);
    // Started right after the first banner, so that the probe and that banner's timer count from
    // the same moment.
    probe.start(c.probe);
    // A copy, because the comparisons below still need the first notice after the second has
    // replaced it.
    const BannerNotice first = *model.presentation().bannerNotice();
    testing::spinFor(1s);
    ASSERT_EQ(model.presentation().bannerNotice(), first);

    model.presentation().showBanner(QString::fromUtf8(c.secondText), c.second.isError,
                                    c.second.canUndoDelete);
    const BannerNotice second = *model.presentation().bannerNotice();
    // Two banners with the same text still differ by id, which is what the case showing one text
    // twice depends on.
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(second.message, QString::fromUtf8(c.secondText));
    EXPECT_EQ(second.isError, c.second.isError);
    EXPECT_EQ(second.canUndoDelete, c.second.canUndoDelete);

    ASSERT_TRUE(waitUntil([&] { return atProbe.has_value(); }, 15s));
    // Had the first timer removed whatever was showing, the probe would have found no banner here.
    EXPECT_EQ(*atProbe, second);
    ASSERT_TRUE(waitUntil([&] { return !model.presentation().bannerNotice().has_value(); }, 15s));
    // The exact sequence also rules out an empty value between the two banners: the second
    // replaces the first in one step.
    const std::vector<std::optional<BannerNotice>> expected{first, second, std::nullopt};
    EXPECT_EQ(history.values, expected);
}

// The second banner starts at 1 s, so a probe at 3700 ms sees it 2700 ms old. For two plain
// banners this works while a plain banner lasts more than 2.7 s and less than 3.7 s; a changed
// display time needs new probe values. The lambda gives test names, which must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Banners, BannerReplacement,
    ::testing::Values(
        ReplacementCase{"SameTextTwice", plain, "已复制", plain, "已复制", 3700ms},
        ReplacementCase{"PlainThenErrorWithUndo", plain, "已复制", errorWithUndo, "删除失败：网络", 3700ms},
        ReplacementCase{"UndoThenError", undo, "已删除 1 封邮件", error, "撤销失败：网络", 6200ms},
        ReplacementCase{"ErrorThenError", error, "同步失败：超时", error, "同步失败：拒绝", 6500ms}),
    [](const ::testing::TestParamInfo<ReplacementCase>& info) { return std::string(info.param.name); });

// Shown at the same moment on four view models: the plain banner goes first, the one offering
// undo next, the two errors last (an error stays as long whether or not it offers undo).
TEST_F(Banners, DisplayTimesFollowErrorThenUndo) {
    RecordingDesktop desktop;
    // Listed from longest to shortest display time, so the expected removal order is the reverse
    // of the creation order and can't come about by plain iteration.
    const std::vector<BannerKind> kinds{errorWithUndo, error, undo, plain};
    std::vector<std::unique_ptr<MailViewModel>> models;
    std::vector<size_t> removalOrder;
    for (size_t i = 0; i < kinds.size(); ++i) {
        models.push_back(std::make_unique<MailViewModel>(desktop.services()));
        // The slot runs long after this loop iteration, so it takes the pointer and the index by
        // value. The pointer stays good while the vector grows because the models themselves are
        // on the heap.
        MailViewModel* model = models.back().get();
        QObject::connect(&model->presentation(), &PresentationArea::bannerChanged, model,
                         [model, i, &removalOrder] {
                             if (!model->presentation().bannerNotice()) removalOrder.push_back(i);
                         });
    }
    // A loop of its own, so that constructing the models does not spread out the moments at which
    // the timers start.
    for (size_t i = 0; i < kinds.size(); ++i) {
        models[i]->presentation().showBanner(QStringLiteral("提示"), kinds[i].isError, kinds[i].canUndoDelete);
    }
    ASSERT_TRUE(waitUntil([&] { return removalOrder.size() == kinds.size(); }, 15s));
    ASSERT_EQ(removalOrder.size(), 4u);
    EXPECT_EQ(removalOrder[0], 3u); // plain
    EXPECT_EQ(removalOrder[1], 2u); // offers undo
    // Indices 0 and 1 are the two errors. They stay equally long, so either may go first, and a
    // set leaves their order open.
    EXPECT_EQ(std::set<size_t>(removalOrder.begin() + 2, removalOrder.end()), (std::set<size_t>{0, 1}));
}

struct LanguageCase {
    const char* name;
    AppLanguage language;
    const char* input;
    const char* shown;
};

class BannerLanguage : public Banners, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(BannerLanguage, AKeyOfTheTableIsTranslatedAndOtherTextIsShownAsGiven) {
    const LanguageCase& c = GetParam();
    // Has to come before `showBanner`, since the text is translated when the banner is shown.
    L10n::shared().setPreference(c.language);
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    // The error flag is set to show that the lookup changes the text and leaves the flags alone.
    model.presentation().showBanner(QString::fromUtf8(c.input), true, false);
    ASSERT_TRUE(model.presentation().bannerNotice());
    EXPECT_EQ(model.presentation().bannerNotice()->message, QString::fromUtf8(c.shown));
    EXPECT_TRUE(model.presentation().bannerNotice()->isError);
    EXPECT_FALSE(model.presentation().bannerNotice()->canUndoDelete);
}

// The same key gives a different text in each of three languages. A text with no key, such as the
// sync failure under Japanese, comes out as it went in.
INSTANTIATE_TEST_SUITE_P(
    Banners, BannerLanguage,
    ::testing::Values(LanguageCase{"ChineseKeyForChinese", AppLanguage::zhHans, "已复制", "已复制"},
                      LanguageCase{"ChineseKeyForEnglish", AppLanguage::en, "已复制", "Copied"},
                      LanguageCase{"ChineseKeyForJapanese", AppLanguage::ja, "已复制", "コピーしました"},
                      LanguageCase{"EnglishTextForEnglish", AppLanguage::en, "Sync failed: timeout",
                                   "Sync failed: timeout"},
                      LanguageCase{"NoKeyForJapanese", AppLanguage::ja, "同步失败：超时", "同步失败：超时"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

struct CopyCase {
    const char* name;
    AppLanguage language;
    const char* shown;
};

class CopyConfirmation : public Banners, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyConfirmation, TheTextIsOnTheClipboardAndTheBannerNamesTheLabel) {
    const CopyCase& c = GetParam();
    L10n::shared().setPreference(c.language);
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    // A known other value, so the check below can't pass on something left on the clipboard
    // earlier.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The first argument goes to the clipboard and the second is the label named in the banner;
    // the address itself does not appear there.
    model.presentation().copyToClipboard(QStringLiteral("alice@example.com"), QStringLiteral("地址 address"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alice@example.com"));
    ASSERT_TRUE(model.presentation().bannerNotice());
    EXPECT_EQ(model.presentation().bannerNotice()->message, QString::fromUtf8(c.shown));
    EXPECT_FALSE(model.presentation().bannerNotice()->isError);
    EXPECT_FALSE(model.presentation().bannerNotice()->canUndoDelete);
}

// The label is inserted as given in all three languages, while its place follows the sentence:
// after the verb in Chinese and English, at the start in Japanese.
INSTANTIATE_TEST_SUITE_P(
    Banners, CopyConfirmation,
    ::testing::Values(CopyCase{"Chinese", AppLanguage::zhHans, "已复制 地址 address 到剪贴板"},
                      CopyCase{"English", AppLanguage::en, "Copied 地址 address to clipboard"},
                      CopyCase{"Japanese", AppLanguage::ja, "地址 address をクリップボードにコピーしました"}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessary
