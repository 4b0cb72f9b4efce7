// The privacy lock's password prompt on the real screen in each language and both appearances:
// the lock's own look (badge, the reason in the person's language, the login password field, the
// two buttons), pictures kept as artifacts, and what it answers.
#include "QtTestSupport.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ModernInputField.h"
#include "Views/MainWindow/BottomNotices.h"
#include "Views/MainWindow/UnlockPasswordDialog.h"
#include "../MailBodyCovers/ScreenPixels.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Shows the privacy lock's password dialog on the real display in three languages, checks its
// texts, hidden input and unlock button, and photographs the root window with the `import` tool.
// The dialog is then run modally through `ask`, once with a typed password and once cancelled.
// Language and palette belong to the whole process, so they are set before each dialog is built,
// and the first palette is put back at the end.
void importDisplay(const QString& name) {
    const QString path = keepArtifact(QImage(1, 1, QImage::Format_RGB32), name);
    // The one-pixel image only serves to get the artifact's path. Once it is removed, a file found
    // there can only have come from `import`.
    QFile::remove(path);
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
}

TEST(UnlockPasswordDialog, IsTheLocksOwnPromptInEveryLanguage) {
    const QPalette original = QApplication::palette();
    const struct {
        AppLanguage language;
        const char* name;
        bool dark;
        QString title;
        QString unlock;
    } cases[] = {
        {AppLanguage::zhHans, "zh", false, QStringLiteral("解锁 Tessary 以查看您的邮件"), QStringLiteral("解锁")},
        {AppLanguage::en, "en", true, QStringLiteral("Unlock Tessary to view your emails"), QStringLiteral("Unlock")},
        {AppLanguage::ja, "ja", false, QStringLiteral("メールを表示するために Tessary のロックを解除"), QStringLiteral("ロック解除")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        L10n::shared().setPreference(c.language);
        QApplication::setPalette(c.dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        // The title goes in as the Chinese source text in every round, so the English and Japanese
        // expectations hold only if the dialog translates it itself.
        UnlockPasswordDialog dialog(QStringLiteral("解锁 Tessary 以查看您的邮件"), QStringLiteral("Password: "));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.titleLabel()->text(), c.title);
        EXPECT_EQ(dialog.unlockButton()->text(), c.unlock);
        EXPECT_EQ(dialog.passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
        // "Password:" says nothing the field does not.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains(QLatin1String("Password")));
        // An empty field leaves nothing to submit: the button stays disabled until the keys below
        // put text in.
        EXPECT_FALSE(dialog.unlockButton()->isEnabled());
        QTest::keyClicks(dialog.passwordField()->lineEdit(), QStringLiteral("secret"));
        EXPECT_TRUE(dialog.unlockButton()->isEnabled());
        QTest::qWait(300);
        importDisplay(QStringLiteral("unlock-password-dialog-%1").arg(QLatin1String(c.name)));
    }

    // What it answers: the password typed and Return, or none for Cancel.
    L10n::shared().setPreference(AppLanguage::zhHans);
    // `ask` does not return until the dialog is answered, so the answer is queued first and runs
    // inside the dialog's event loop, where the dialog is the active modal widget.
    QTimer::singleShot(300, [] {
        auto* dialog = qobject_cast<UnlockPasswordDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->passwordField()->lineEdit(), QStringLiteral("p4ss word"));
        QTest::keyClick(dialog->passwordField()->lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(UnlockPasswordDialog::ask(QStringLiteral("解锁 Tessary 以查看您的邮件"), QString()), QStringLiteral("p4ss word"));
    QTimer::singleShot(300, [] {
        auto* dialog = qobject_cast<UnlockPasswordDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    });
    // Cancel gives `nullopt` and not an empty string, so a caller can tell it from a password that
    // was entered.
    EXPECT_EQ(UnlockPasswordDialog::ask(QStringLiteral("解锁 Tessary 以查看您的邮件"), QString()), std::nullopt);
    QApplication::setPalette(original);
}

} // namespace
} // namespace tessary::testing
