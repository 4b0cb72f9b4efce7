// The reader's sheets opened the way a person opens them: through the more-actions menu of a
// reader over a seeded store, plus what the tests read off the open sheets.
#pragma once

#include "../ReaderPane/ReaderPaneTestSupport.h"

#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/Reader/ReaderBarTexts.h"
#include "Views/Reader/ReaderContext.h"
#include "Views/Reader/ReaderMoreMenu.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>

namespace tessary::testing {

class ReaderSheetsTest : public ReaderPaneTest {
protected:
    void TearDown() override {
        QApplication::setPalette(ColorSchemeController::lightPalette());
        ReaderPaneTest::TearDown();
    }

    // Chooses the item of the more-actions menu with this text.
    static void chooseFromMoreMenu(ReaderPaneView& pane, const QString& text) {
        QMenu menu;
        ReaderMoreMenu::populate(menu, pane.context());
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }
    static QString sheetTitle(QWidget* sheet) {
        auto* title = sheet->findChild<QLabel*>(QStringLiteral("sheetTitle"));
        return title ? title->text() : QString();
    }
    static void saveSheetScreenshot(QWidget& sheet, const QString& name) {
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/sheets");
        QDir().mkpath(folder);
        EXPECT_TRUE(sheet.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

} // namespace tessary::testing
