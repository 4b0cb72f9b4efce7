// The template page kept as screenshots under build/screenshots/templates for a look by eye: the
// preview and the editor, light and dark.
#include "TemplateManagerFixture.h"

#include "ScreenshotChecks.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"

#include <QDir>

namespace tessary::testing {
namespace {

// Runs on the template fixture's window. The test sets palette and theme, opens the page and takes
// each picture through shoot(), which saves it and hands it back for checks on the pixels.
class TemplateScreenshots : public TemplateManagerTest {
protected:
    // The palette belongs to the whole application and would outlive the test; a
    // default-constructed one drops what the loop set.
    void TearDown() override {
        QApplication::setPalette(QPalette());
        TemplateManagerTest::TearDown();
    }
    // Settles the window before grabbing it, so that pending changes are in the picture. A later
    // run writes over the files of the same name.
    QImage shoot(const QString& name) {
        settle();
        const QImage image = window->grab().toImage();
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/templates");
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        return image;
    }
};

TEST_F(TemplateScreenshots, PreviewAndEditorInLightAndDark) {
    MailAccount account = makeAccount(1);
    account.displayName = "Zhang San";
    store->upsertAccount(account);
    ownTemplate("项目周报");
    execute("UPDATE templates SET subject = '{{项目名}} 周报 · {{日期}}', "
            "body = '{{收件人}}，您好：\n\n本周 {{项目名}} 进展顺利。\n\n此致\n{{发件人}}' WHERE name = '项目周报';");
    reload();
    const struct {
        const char* name;
        VisualVibe vibe;
        bool dark;
    } looks[] = {{"light", VisualVibe::swiss, false}, {"dark", VisualVibe::oceanMidnight, true}};
    for (const auto& look : looks) {
        // Palette and theme are both set before open(), so the page comes up in the look being
        // shot.
        QApplication::setPalette(look.dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        model->preferences().setVisualVibe(look.vibe);
        open();
        const QString scheme = QString::fromLatin1(look.name);
        const QImage previewShot = shoot(QStringLiteral("preview-") + scheme);
        expectDrawn(previewShot, scheme);
        expectScheme(previewShot, look.dark, scheme);

        preview().editButton()->click();
        const QImage editorShot = shoot(QStringLiteral("editor-") + scheme);
        expectScheme(editorShot, look.dark, scheme);
        // Identical pictures would give a share of 0, so passing 5% shows that the click really
        // replaced the preview with the editor.
        EXPECT_GT(differingShare(previewShot, editorShot), 0.05);

        // This picture is only saved; beyond the save itself nothing is checked on it.
        page->newTemplateButton()->click();
        shoot(QStringLiteral("new-") + scheme);
    }
}

} // namespace
} // namespace tessary::testing
