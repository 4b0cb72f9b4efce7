// The focus-mode chevrons beside the reading column and the translation host's answers.
#include "PanelsTestSupport.h"

#include "MailViewModelProbe.h"
#include "ReaderAreasOf.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/FloatingNavChevron.h"
#include "Views/Reader/NativeLatestReplyTranslationHost.h"
#include "Views/Reader/ReaderToggleRow.h"

namespace tessary::testing {
namespace {

using namespace Qt::StringLiterals;

// Drives two features of the reader pane: the chevrons that step through the message list in focus
// mode, and the host that answers translation requests. A click on a chevron moves to a
// neighbouring message, and the pane's analysis tells which one has come up. The host watches
// translationRequestToken in the ReaderContext state and answers through two callbacks, which the
// tests collect in Answers. Widgets follow the state with a delay, so the tests either wait or
// call refreshNow() before they look.
class Chevrons : public PanelsTest {
protected:
    FloatingNavChevron* chevron(ReaderPaneView& pane, const char* name) {
        return pane.findChild<FloatingNavChevron*>(QLatin1String(name));
    }
    // Reads the analysis and not the selection, so the id changes only when the pane has taken up
    // the new message. Before there is an analysis the empty string matches none of the ids waited
    // for.
    std::string shownId(ReaderPaneView& pane) {
        const ReaderAnalysis* a = pane.context().analysis();
        return a ? a->message.id : std::string();
    }
};

TEST_F(Chevrons, AppearInFocusModeAndStepThroughTheList) {
    std::vector<MailMessage> messages;
    for (std::uint32_t uid = 1; uid <= 3; ++uid) {
        MailMessage m = message(uid, "Message " + std::to_string(uid));
        // Each uid is an hour older than the one before: uid 1 lies 3600 seconds before the base
        // and uid 3 lies 10800. The order of the vector is thus the order of the list, and
        // messages[1] is what follows messages[0].
        m.date = Date::fromSecondsSince1970(1'800'000'000 - uid * 3600.0); // newest first: uid 1 on top
        messages.push_back(m);
    }
    ReaderPaneView& pane = open(messages, {1100, 700});
    select(pane, messages[0].id);
    FloatingNavChevron* previous = chevron(pane, "previousMessageChevron");
    FloatingNavChevron* next = chevron(pane, "nextMessageChevron");
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);
    // Both chevrons exist outside focus mode and are only hidden, so they can be found by name
    // before it starts.
    EXPECT_FALSE(previous->isVisibleTo(pane.window()));
    EXPECT_FALSE(next->isVisibleTo(pane.window()));

    model->navigation().setZenFocus(true);
    ASSERT_TRUE(waitUntil([&] { return next->isVisible() && previous->isVisible(); }));
    EXPECT_EQ(previous->toolTip(), u"上一封邮件 (Ctrl+↑)"_s);
    EXPECT_EQ(next->toolTip(), u"下一封邮件 (Ctrl+↓)"_s);
    EXPECT_EQ(previous->systemName(), "chevron.left");
    EXPECT_EQ(next->systemName(), "chevron.right");
    // geometry() is relative to the parent, so it is moved by the parent's place in the window.
    // The header's edges are mapped to the window too, and only then can the two be compared.
    const QRect left = previous->geometry().translated(previous->parentWidget()->mapTo(pane.window(), QPoint()));
    const QRect right = next->geometry().translated(next->parentWidget()->mapTo(pane.window(), QPoint()));
    EXPECT_LT(left.center().x(), pane.header()->mapTo(pane.window(), QPoint()).x()) << "beside the reading column";
    EXPECT_GT(right.center().x(), pane.header()->mapTo(pane.window(), QPoint(pane.header()->width(), 0)).x());

    // On the first message there is nothing before it.
    EXPECT_FALSE(previous->isEnabled());
    // The expected colours come from the chevron's own palette, so the checks do not depend on
    // fixed colour values.
    EXPECT_EQ(previous->symbolColor(), quaternaryLabel(previous->palette()));
    hover(previous, true);
    EXPECT_EQ(previous->symbolColor(), quaternaryLabel(previous->palette())) << "a disabled chevron stays dim";
    click(previous);
    // A click that must do nothing leaves no change to wait for; the pause gives a wrong step time
    // to appear.
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(shownId(pane), messages[0].id);

    ASSERT_TRUE(next->isEnabled());
    EXPECT_EQ(next->symbolColor(), secondaryLabel(next->palette()));
    hover(next, true);
    // Read straight after hover() without a wait, so the colour has to change in one step and not
    // by an animation.
    EXPECT_EQ(next->symbolColor(), primaryColor(next->palette())) << "brightens at once under the pointer";
    savePanelScreenshot(*pane.window(), u"chevrons-light-zh"_s);
    hover(next, false);
    EXPECT_EQ(next->symbolColor(), secondaryLabel(next->palette()));

    click(next);
    ASSERT_TRUE(waitUntil([&] { return shownId(pane) == messages[1].id; }));
    // The buttons may catch up a little after the message does, and a click on a chevron that is
    // still disabled would be lost.
    ASSERT_TRUE(waitUntil([&] { return previous->isEnabled(); }));
    click(next);
    ASSERT_TRUE(waitUntil([&] { return shownId(pane) == messages[2].id; }));
    EXPECT_TRUE(waitUntil([&] { return !next->isEnabled(); })) << "the last message has nothing after it";
    click(previous);
    EXPECT_TRUE(waitUntil([&] { return shownId(pane) == messages[1].id; }));

    useDark(true);
    spinFor(std::chrono::milliseconds(300));
    savePanelScreenshot(*pane.window(), u"chevrons-dark-zh"_s);

    model->navigation().setZenFocus(false);
    EXPECT_TRUE(waitUntil([&] { return !next->isVisible() && !previous->isVisible(); }));
}

TEST_F(Chevrons, StandaloneReaderHasNoneEvenInFocusMode) {
    const MailMessage shown = message(1, "Standalone");
    seed->upsertMessages({shown});
    started();
    // Focus mode is on before the pane is built, so the chevrons stay away because the reader
    // stands alone and not because the mode is off.
    model->navigation().setZenFocus(true);
    StandaloneReaderInputs inputs;
    inputs.windowId = Uuid::random();
    inputs.message = shown;
    inputs.onClose = [] {};
    ReaderPaneView* pane = newWindow(
        {900, 600}, [&](QWidget* host) { return new ReaderPaneView(readerAreasOf(*model), inputs, host); });
    // Brings the pane up to date first; otherwise the chevrons might be hidden only because no
    // refresh had run yet.
    pane->context().refreshNow();
    for (const char* name : {"previousMessageChevron", "nextMessageChevron"})
        EXPECT_FALSE(chevron(*pane, name)->isVisibleTo(pane->window())) << name;
}

// The host's two callbacks, counted.
struct Answers {
    std::vector<QString> results;
    std::vector<QString> failures;
};

class TranslationHost : public PanelsTest {
protected:
    // The host gets context.host() as its parent, which owns it, so the tests do not delete it.
    // Its callbacks keep a reference to answers, which therefore has to exist whenever the context
    // refreshes.
    NativeLatestReplyTranslationHost& host(ReaderContext& context, Answers& answers) {
        return *new NativeLatestReplyTranslationHost(
            context, [&answers](const QString& text) { answers.results.push_back(text); },
            [&answers](const QString& message) { answers.failures.push_back(message); }, context.host());
    }
    // Refreshing at once makes the host see the token before this returns, so the tests can count
    // answers without a wait.
    void setToken(ReaderContext& context, int token) {
        context.updateState([token](ReaderViewState& s) { s.translationRequestToken = token; });
        context.refreshNow();
    }
};

TEST_F(TranslationHost, AnswersEachRaisedTokenOnceAndNeverTheFirstOne) {
    const MailMessage shown = message(1, "Hello");
    ReaderPaneView& pane = open({shown});
    select(pane, shown.id);
    ReaderContext& context = pane.context();

    // Raised before the host exists, so 2 is the value it starts from. The steps that follow give:
    // 3 answers once, 0 and -4 answer nothing, 5 answers a second time.
    setToken(context, 2);
    Answers answers;
    host(context, answers);
    context.refreshNow();
    EXPECT_TRUE(answers.failures.empty()) << "the token present at creation is no request";

    setToken(context, 3);
    ASSERT_EQ(answers.failures.size(), 1u);
    EXPECT_EQ(answers.failures.back(), u"当前系统暂不支持离线翻译引擎，可一键复制最新回复原文。"_s);
    context.refreshNow();
    // Covers a refresh that runs later as well as the direct one above; the pause lets it happen
    // before the count is checked.
    context.invalidate();
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(answers.failures.size(), 1u) << "refreshes without a new token ask nothing";

    setToken(context, 0);
    setToken(context, -4);
    EXPECT_EQ(answers.failures.size(), 1u) << "values below 1 are no request";
    // Switched before the next token, because the text is expected in the language in force when
    // the answer is given.
    L10n::shared().setPreference(AppLanguage::en);
    setToken(context, 5);
    ASSERT_EQ(answers.failures.size(), 2u);
    EXPECT_EQ(answers.failures.back(),
              u"On-device translation is not available on this system. You can copy the isolated latest reply instead."_s);
    EXPECT_TRUE(answers.results.empty()) << "nothing translates here";
}

TEST_F(TranslationHost, ReaderTranslateButtonEndsInTheNoticeOncePerPress) {
    MailMessage shown = message(1, "会议");
    shown.textBody = "这是一封关于下周会议安排的邮件";
    ReaderPaneView& pane = open({shown});
    select(pane, shown.id);
    ReaderContext& context = pane.context();
    // 0 is below 1 and so no request, which is why opening a message does not set off a
    // translation.
    EXPECT_EQ(context.state().translationRequestToken, 0);
    EXPECT_FALSE(context.state().translationErrorText.has_value()) << "showing a message translates nothing";
    auto* row = pane.findChild<ReaderToggleRow*>();
    ASSERT_NE(row, nullptr);
    QAbstractButton* translate = row->translateButton();
    ASSERT_NE(translate, nullptr);
    click(translate);
    ASSERT_TRUE(waitUntil([&] { return context.state().translationErrorText.has_value(); }));
    // One press raises the token from 0 to 1, and the pane's own host answers it. The failure also
    // has to end the running state, or the reader would go on showing a translation in progress.
    EXPECT_EQ(context.state().translationRequestToken, 1);
    EXPECT_FALSE(context.state().isTranslatingLatest);
    EXPECT_EQ(*context.state().translationErrorText, unsupportedTranslationText());
}

} // namespace
} // namespace tessary::testing
