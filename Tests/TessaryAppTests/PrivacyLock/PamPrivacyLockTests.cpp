// The privacy lock's password check through real PAM, with service files of the test's own:
// permitted, denied, a password checked by a module that asks through our dialog, cancelled,
// no usable service, and the label of the unlock method.
#include "Desktop/PamPrivacyLock.h"
#include "Localization/L10n.h"

#include "QtTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Runs the PAM-backed privacy lock against service files written into a temporary folder, so each
// test decides which stack is used. `run` starts the lock's coroutine and spins the event loop
// until an outcome is stored. When a stack wants a password, the lock calls `prompt`, which
// records the question in `asked` and returns the scripted `answer`. A service file has to be
// written before the lock that should find it is constructed, and the language is fixed to English
// because several expected texts are translated ones.
class PamLock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        L10n::shared().setPreference(AppLanguage::en);
        // A module that reads the password the conversation gave it and accepts "open-sesame".
        checker = fs::path(folder.path().toStdString()) / "check-password";
        // `tr` drops NUL bytes from the password read on standard input. The exit status of the
        // last line is the script's verdict: 0 only for "open-sesame".
        std::ofstream(checker) << "#!/bin/sh\np=$(tr -d '\\000')\n[ \"$p\" = open-sesame ]\n";
        // pam_exec runs the file as a program, so it needs the execute permission.
        fs::permissions(checker, fs::perms::owner_all);
    }
    void TearDown() override { L10n::shared().setPreference(AppLanguage::system); }

    fs::path config() const { return fs::path(folder.path().toStdString()); }
    void service(const std::string& name, const std::string& stack) const { std::ofstream(config() / name) << stack; }

    PrivacyLockService::Outcome run(PamPrivacyLock& lock, const QString& reason = {}) {
        std::optional<PrivacyLockService::Outcome> outcome;
        // The coroutine gets everything as parameters, not captures: parameters live in the
        // coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension that outlasts this statement.
        [](PamPrivacyLock& lock, QString reason, std::optional<PrivacyLockService::Outcome>& outcome) -> QCoro::Task<> {
            outcome = co_await lock.authenticate(reason);
        }(lock, reason, outcome);
        EXPECT_TRUE(testing::waitUntil([&] { return outcome.has_value(); }));
        // After a timeout the expectation above has already failed; the default outcome lets the
        // test go on without an exception from an empty optional.
        return outcome.value_or(PrivacyLockService::Outcome{});
    }

    QTemporaryDir folder;
    fs::path checker;
    std::vector<std::pair<QString, QString>> asked; // reason, message
    // Empty stands for a cancelled prompt. It is read at each call, so a test can change it
    // between two runs of the same lock.
    std::optional<QString> answer;
    PamPrivacyLock::PasswordPrompt prompt = [this](const QString& reason, const QString& message) {
        asked.emplace_back(reason, message);
        return answer;
    };
};

TEST_F(PamLock, PermittedAndDeniedStacks) {
    service("tessary", "auth required pam_permit.so\n");
    PamPrivacyLock permitted(prompt, config());
    const auto granted = run(permitted);
    EXPECT_TRUE(granted.success);
    EXPECT_FALSE(granted.failure);
    // pam_permit grants without a conversation, so the prompt must not have been called.
    EXPECT_TRUE(asked.empty());

    service("tessary", "auth required pam_deny.so\n");
    PamPrivacyLock denied(prompt, config());
    const auto refused = run(denied);
    EXPECT_FALSE(refused.success);
    ASSERT_TRUE(refused.failure);
    EXPECT_FALSE(refused.failure->isEmpty());
}

TEST_F(PamLock, ThePasswordComesFromOurDialogAndACancelIsNoError) {
    // `expose_authtok` makes pam_exec hand the password to the script on standard input, which is
    // why this stack has to ask for one.
    service("tessary", "auth required pam_exec.so expose_authtok quiet " + checker.string() + "\n");
    PamPrivacyLock lock(prompt, config());

    answer = QStringLiteral("open-sesame");
    EXPECT_TRUE(run(lock, QStringLiteral("解锁以继续")).success);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().first, QStringLiteral("解锁以继续")); // a given reason is shown as passed

    answer = QStringLiteral("wrong");
    // No reason is passed here, so the prompt is expected to show the lock's own default reason,
    // checked below.
    const auto wrong = run(lock);
    EXPECT_FALSE(wrong.success);
    EXPECT_TRUE(wrong.failure);
    EXPECT_EQ(asked.back().first, QStringLiteral("Unlock Tessary to view your emails"));

    answer.reset();
    const auto cancelled = run(lock);
    EXPECT_FALSE(cancelled.success);
    // A cancel differs from a refusal only in `failure`: both have `success` false, but a cancel
    // carries no text to show.
    EXPECT_FALSE(cancelled.failure);
}

TEST_F(PamLock, ServicesInOrderAndTheUnsupportedText) {
    PamPrivacyLock none(prompt, config());
    EXPECT_FALSE(none.usableService());
    const auto unsupported = run(none);
    EXPECT_FALSE(unsupported.success);
    EXPECT_EQ(unsupported.failure, L10n::shared().t(QStringLiteral("当前设备不支持系统解锁认证")));

    // Only "login" exists in the folder, so the lock has to pass over the absent "tessary" service
    // and settle on this one.
    service("login", "auth required pam_permit.so\n");
    PamPrivacyLock fallback(prompt, config());
    EXPECT_EQ(fallback.usableService(), std::optional<std::string>("login"));
    EXPECT_TRUE(run(fallback).success);
}

TEST_F(PamLock, TheLabelNamesAFingerprintOnlyWhenTheStackHasOne) {
    service("common-auth", "auth sufficient pam_fprintd.so\nauth required pam_unix.so\n");
    service("tessary", "auth required pam_unix.so\n");
    // "common-auth" lists the fingerprint module here too, but "tessary" does not include it yet.
    // The label must follow the stack that is really used, not just any file in the folder.
    EXPECT_EQ(PamPrivacyLock(prompt, config()).biometryLabel(), QStringLiteral("System Password"));
    service("tessary", "@include common-auth\n");
    EXPECT_EQ(PamPrivacyLock(prompt, config()).biometryLabel(), QStringLiteral("Biometrics"));
}

} // namespace
} // namespace tessary
