// The privacy lock: locking on demand, unlocking and switching the preference after the owner
// authenticated, with what the lock screen, the banners and the standalone windows see.
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using Outcome = PrivacyLockService::Outcome;
using testing::RecordingDesktop;
using testing::waitUntil;

// Runs one of the view model's operations to its end.
bool finish(QCoro::Task<> task) {
    // The flag is shared with the coroutine because the wait can give up first. A task that
    // completes later then still writes to a live bool instead of a dead local.
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing. Its parameters are moved into the coroutine frame and live as
    // long as the coroutine, whereas captures would sit in the closure, which is gone at the end
    // of this statement.
    [](QCoro::Task<> running, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(running);
        *flag = true;
    }(std::move(task), done);
    return waitUntil([&] { return *done; });
}

// An empty result stands for no banner as well as for an empty text, so a test that must tell them
// apart checks `bannerNotice` itself.
QString bannerText(const MailViewModel& model) {
    return model.presentation().bannerNotice() ? model.presentation().bannerNotice()->message : QString();
}

// Records what the lock screen showed while the prompt was open.
struct ObservingLock final : PrivacyLockService {
    // Has to be set before the first prompt, since `authenticate` reads through it. It can't be
    // given at construction because the model is built from services that already hold this lock.
    MailViewModel* model = nullptr;
    std::vector<std::optional<QString>> errorWhilePrompting;
    std::vector<Outcome> answers;
    QCoro::Task<Outcome> authenticate(QString) override {
        // The message is noted before the answer is given, so it shows what `unlock` had done by
        // the time it asked.
        errorWhilePrompting.push_back(model->lock().lockErrorMessage());
        // Answers are used up from the front, one for each prompt. There must be at least as many
        // as the test causes prompts, because `front` on an empty vector is undefined.
        Outcome next = answers.front();
        answers.erase(answers.begin());
        co_return next;
    }
    QString biometryLabel() const override { return {}; }
};

TEST(PrivacyLock, LockingNowIgnoresThePreferenceAndLockingAgainOnlyClearsTheText) {
    RecordingDesktop desktop;
    desktop.lock->answers = {Outcome{false, QStringLiteral("密码错误")}};
    MailViewModel model(desktop.services());
    // Locking proves that the preference is ignored just when the preference is off, so this is a
    // precondition of the test.
    ASSERT_FALSE(model.preferences().isAppLockEnabled());

    model.lock().lockNow();
    EXPECT_TRUE(model.lock().isLocked());
    // The recorder keeps one bool per call, true for hiding and false for showing. A single true
    // means the windows were hidden once.
    EXPECT_EQ(desktop.readers->privacyLockCalls, std::vector<bool>{true});
    EXPECT_EQ(desktop.composers->privacyLockCalls, std::vector<bool>{true});

    // A refused unlock leaves its text on the lock screen, which gives the second `lockNow`
    // something to clear.
    ASSERT_TRUE(finish(model.lock().unlock()));
    ASSERT_EQ(model.lock().lockErrorMessage(), QStringLiteral("密码错误"));

    model.lock().lockNow();
    EXPECT_TRUE(model.lock().isLocked());
    EXPECT_EQ(model.lock().lockErrorMessage(), std::nullopt);
    // No window is hidden twice.
    EXPECT_EQ(desktop.readers->privacyLockCalls, std::vector<bool>{true});
    EXPECT_EQ(desktop.composers->privacyLockCalls, std::vector<bool>{true});
}

TEST(PrivacyLock, UnlockOutcomes) {
    L10n::shared().setPreference(AppLanguage::zhHans);
    // `staysLocked` also decides the window calls expected below, and an empty `shownText` means
    // the lock screen must show no message.
    struct Case {
        const char* name;
        Outcome answer;
        bool staysLocked;
        std::optional<QString> shownText;
    };
    // A cancelled prompt and a failure are both refusals. They differ in whether the outcome
    // carries a text, and that text is shown unchanged.
    const Case cases[] = {
        {"success", Outcome{true, std::nullopt}, false, std::nullopt},
        {"cancelled prompt", Outcome{false, std::nullopt}, true, std::nullopt},
        {"failure with the system's text", Outcome{false, QStringLiteral("Authentication failed")}, true,
         QStringLiteral("Authentication failed")},
        {"device without owner authentication", Outcome{false, QStringLiteral("当前设备不支持系统解锁认证")}, true,
         QStringLiteral("当前设备不支持系统解锁认证")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desktop and model for each case, so the recorded reasons and window calls start
        // empty and the comparisons can be exact.
        RecordingDesktop desktop;
        desktop.lock->answers = {c.answer};
        MailViewModel model(desktop.services());
        model.lock().lockNow();
        ASSERT_TRUE(finish(model.lock().unlock()));
        EXPECT_EQ(desktop.lock->reasons, std::vector<QString>{QStringLiteral("解锁 Tessary 以查看您的邮件")});
        EXPECT_EQ(model.lock().isLocked(), c.staysLocked);
        EXPECT_EQ(model.lock().lockErrorMessage(), c.shownText);
        // Unlocking shows again exactly the windows the lock hid.
        const std::vector<bool> windowCalls = c.staysLocked ? std::vector<bool>{true} : std::vector<bool>{true, false};
        // A refused unlock leaves the one hiding call, giving true; a successful one adds the
        // showing call, giving true, false.
        EXPECT_EQ(desktop.readers->privacyLockCalls, windowCalls);
        EXPECT_EQ(desktop.composers->privacyLockCalls, windowCalls);
        // The outcome of an unlock is reported on the lock screen, so even a failure with a text
        // raises no banner.
        EXPECT_FALSE(model.presentation().bannerNotice());
    }
}

TEST(PrivacyLock, EachUnlockAttemptClearsThePreviousFailureFirst) {
    auto lock = std::make_shared<ObservingLock>();
    // A failure with a text, then a cancellation without one: the second prompt brings no message
    // of its own that could cover up the first.
    lock->answers = {Outcome{false, QStringLiteral("第一次失败")}, Outcome{false, std::nullopt}};
    DesktopServices services;
    services.privacyLock = lock;
    MailViewModel model(services);
    // The model exists from the line above on, and no prompt has been opened yet.
    lock->model = &model;
    model.lock().lockNow();

    ASSERT_TRUE(finish(model.lock().unlock()));
    ASSERT_EQ(model.lock().lockErrorMessage(), QStringLiteral("第一次失败"));
    ASSERT_TRUE(finish(model.lock().unlock()));
    // Stops the test before index 1 is read if the second attempt did not reach the prompt.
    ASSERT_EQ(lock->errorWhilePrompting.size(), 2u);
    // This is the proof that clearing comes first. The final message is also empty after a mere
    // cancellation, but a late clearing would have left the first failure's text visible here.
    EXPECT_EQ(lock->errorWhilePrompting[1], std::nullopt);
    // A cancelled second prompt leaves the lock screen without a message.
    EXPECT_EQ(model.lock().lockErrorMessage(), std::nullopt);
    EXPECT_TRUE(model.lock().isLocked());
}

TEST(PrivacyLock, SwitchingThePreference) {
    L10n::shared().setPreference(AppLanguage::zhHans);
    // The before fields set up the state, `answer` is the prompt's reply, and the after fields
    // with `banner` are what must hold once the toggle ends.
    struct Case {
        const char* name;
        bool enabledBefore;
        bool lockedBefore;
        Outcome answer;
        QString reason;
        bool enabledAfter;
        bool lockedAfter;
        std::optional<QString> banner;
        bool bannerIsError;
    };
    const QString turnOn = QStringLiteral("开启 Tessary 隐私锁（需要验证身份）");
    const QString turnOff = QStringLiteral("关闭 Tessary 隐私锁（需要验证身份）");
    const Case cases[] = {
        {"switching on does not lock", false, false, Outcome{true, std::nullopt}, turnOn, true, false,
         QStringLiteral("已开启系统密码应用隐私锁（Ctrl+Meta+L 立即锁定）"), false},
        {"switching off also unlocks", true, true, Outcome{true, std::nullopt}, turnOff, false, false,
         QStringLiteral("已关闭应用隐私锁"), false},
        {"failed authentication keeps both", true, true, Outcome{false, QStringLiteral("密码验证已锁定")}, turnOff, true,
         true, QStringLiteral("身份验证未通过：密码验证已锁定"), true},
        {"cancelled prompt changes nothing", false, false, Outcome{false, std::nullopt}, turnOn, false, false,
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the model is constructed, so the model starts from the case's value. The
        // toggle's direction depends on it, and the prompt's reason shows which way it went.
        QSettings().setValue(QStringLiteral("tessary.appLockEnabled"), c.enabledBefore);
        RecordingDesktop desktop;
        desktop.lock->answers = {c.answer};
        MailViewModel model(desktop.services());
        // Being locked is separate from the preference, so the locked cases are locked explicitly.
        if (c.lockedBefore) model.lock().lockNow();

        // The prompt comes first and nothing changes on a refusal. In the third case the
        // preference stays on and the lock stays closed, and the banner puts its own prefix before
        // the system's text.
        ASSERT_TRUE(finish(model.lock().toggleEnabled()));
        EXPECT_EQ(desktop.lock->reasons, std::vector<QString>{c.reason});
        EXPECT_EQ(model.preferences().isAppLockEnabled(), c.enabledAfter);
        // The switch must reach the stored setting too, not just the running model, or it would be
        // lost at the next start.
        EXPECT_EQ(QSettings().value(QStringLiteral("tessary.appLockEnabled")).toBool(), c.enabledAfter);
        EXPECT_EQ(model.lock().isLocked(), c.lockedAfter);
        if (c.banner) {
            ASSERT_TRUE(model.presentation().bannerNotice());
            EXPECT_EQ(bannerText(model), *c.banner);
            EXPECT_EQ(model.presentation().bannerNotice()->isError, c.bannerIsError);
            EXPECT_FALSE(model.presentation().bannerNotice()->canUndoDelete);
        } else {
            // A cancelled prompt was the user's choice and is passed over without a banner.
            EXPECT_FALSE(model.presentation().bannerNotice());
        }
    }
}

// The prompt's reason and the banners speak the language in effect; the system's own text of a
// refusal stays as it came.
TEST(PrivacyLock, PromptsAndBannersInEnglish) {
    L10n::shared().setPreference(AppLanguage::en);
    QSettings().setValue(QStringLiteral("tessary.appLockEnabled"), false);
    RecordingDesktop desktop;
    // Used up in order: switching on is accepted, switching off is refused, and the later unlock
    // is accepted.
    desktop.lock->answers = {Outcome{true, std::nullopt}, Outcome{false, QStringLiteral("密码验证已锁定")},
                             Outcome{true, std::nullopt}};
    MailViewModel model(desktop.services());
    ASSERT_TRUE(finish(model.lock().toggleEnabled()));
    EXPECT_EQ(bannerText(model), QStringLiteral("Privacy lock turned on with your login password (Ctrl+Meta+L to lock now)"));
    // The first toggle succeeded, so this one asks to switch off. Its refusal gives an English
    // prefix followed by the Chinese text exactly as it came.
    ASSERT_TRUE(finish(model.lock().toggleEnabled()));
    EXPECT_EQ(bannerText(model), QStringLiteral("Authentication failed: 密码验证已锁定"));
    model.lock().lockNow();
    ASSERT_TRUE(finish(model.lock().unlock()));
    EXPECT_EQ(desktop.lock->reasons,
              (std::vector<QString>{QStringLiteral("Turn on the Tessary privacy lock (authentication required)"),
                                    QStringLiteral("Turn off the Tessary privacy lock (authentication required)"),
                                    QStringLiteral("Unlock Tessary to view your emails")}));
    // The language and the settings outlive this test, so both are put back for tests that run
    // later in the same process.
    L10n::shared().setPreference(AppLanguage::zhHans);
    QSettings().remove(QStringLiteral("tessary.appLockEnabled"));
}

} // namespace
} // namespace tessary
