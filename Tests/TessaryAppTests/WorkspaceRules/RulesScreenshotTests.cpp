// The rules page with saved rules and a dry run on screen, light and dark, kept as screenshots
// under build/screenshots/rules for a look by eye.
#include "RulesPageFixture.h"

#include "ScreenshotChecks.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/Workspace/WorkspaceEmptyCard.h"

#include <QDir>
#include <QLabel>
#include <QScreen>

namespace tessary::testing {
namespace {

// Adds the writing of PNG files to the rules fixture. The picture is grabbed from `host`, so it
// has to be taken after open() and before the window is dropped.
class RulesScreenshots : public RulesPageTest {
protected:
    // The caller gets the grabbed image back, so its drawing checks look at the same pixels that
    // were written. A failed write is recorded but does not end the test.
    QImage saveScreenshot(const QString& name) {
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/rules");
        QDir().mkpath(folder);
        const QImage shot = host->grab().toImage();
        EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        return shot;
    }
};

TEST_F(RulesScreenshots, PageWithRulesAndADryRunLightAndDark) {
    MailAccount work = syncedAccount("u135", "Work", {rigMessage("Invoice March", 1), rigMessage("Invoice April", 2),
                                                      rigMessage("Weekly newsletter", 3, "news@example.com")});
    run([&] {
        return model->workspace().saveRule({.id = Uuid::random(), .name = "Newsletters", .matchField = MailRuleField::from,
                                .matchKeyword = "news@, digest", .action = MailRuleAction::markRead,
                                .createdAt = Date::fromSecondsSince1970(1000)});
    });
    run([&] {
        // Switched off and bound to one account, unlike the first rule, so the list has both kinds
        // to draw. The target id is built from the account id and the folder name, as folderId()
        // does.
        return model->workspace().saveRule({.id = Uuid::random(), .name = "Invoices to archive", .isEnabled = false, .accountId = work.id,
                                .matchField = MailRuleField::subject, .matchMode = MailRuleMatchMode::all,
                                .matchKeyword = "invoice", .action = MailRuleAction::moveToFolder,
                                .targetFolderId = MailFolder::identifier(work.id, "Archive"),
                                .createdAt = Date::fromSecondsSince1970(2000)});
    });

    struct Look {
        ColorScheme scheme;
        VisualVibe vibe;
        const char* name;
    };
    // Stays null through the first pass, which has nothing to compare with.
    QImage previous;
    for (const Look look : {Look{ColorScheme::light, VisualVibe::aurora, "rules-light"},
                            Look{ColorScheme::dark, VisualVibe::oceanMidnight, "rules-dark"}}) {
        model->preferences().setVisualVibe(look.vibe);
        open(look.scheme);
        type(page->nameField(), QStringLiteral("账单归档"));
        type(page->keywordField(), QStringLiteral("Invoice"));
        // Goes no further until the page holds a dry run result, since a picture taken earlier
        // could lack it.
        ASSERT_TRUE(settleDryRun());
        choose(page->actionPicker(), QStringLiteral("移动到指定文件夹"));
        spinFor(300ms);
        const QString name = QString::fromLatin1(look.name);
        const QImage shot = saveScreenshot(name);
        expectDrawn(shot, name, host->size());
        expectScheme(shot, look.scheme == ColorScheme::dark, name);
        if (!previous.isNull()) {
            // More than a fifth of the picture has to differ, which catches a second pass drawn
            // with the colours of the first.
            EXPECT_GT(differingShare(previous, shot), 0.2) << name.toStdString();
        }
        previous = shot;
        // The window owns the page, so `page` dangles from here until the next open() sets it
        // again.
        host.reset();
    }
}

TEST_F(RulesScreenshots, TheEmptyPageInEnglishShowsTheWholeExplanation) {
    L10n::shared().setPreference(AppLanguage::en);
    open();
    ASSERT_TRUE(page->emptyCard());
    spinFor(300ms);
    // The explanation wraps within its 420 points and shows every line.
    QLabel* subtitle = page->emptyCard()->subtitleLabel();
    EXPECT_EQ(subtitle->width(), 420);
    // heightForWidth() is the height the wrapped text needs at this width; a lower label would cut
    // lines off.
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
    const QRect card = page->emptyCard()->rect();
    EXPECT_LE(std::abs(subtitle->geometry().center().x() - card.center().x()), 2);
    const QImage shot = saveScreenshot(QStringLiteral("rules-empty-en"));
    expectDrawn(shot, QStringLiteral("rules-empty-en"), host->size());
}

} // namespace
} // namespace tessary::testing
