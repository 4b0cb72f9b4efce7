// A main window over a view model with one account, shown at its usual size, and the real mouse
// gestures the tests drive it with.
#pragma once

#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/StorageLocationManager.h"
#include "StoredWorkspace.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/MainWindow/TopChromeBar.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tessary::testing {

inline void saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/mainwindow");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        model = std::make_unique<MailViewModel>(desktop.services());
    }
    void TearDown() override {
        window.reset();
        model.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
        QSettings().clear();
    }

    // A started view model with one account, and its window shown at `width` × 780. The values
    // only: started over a stored account, the view model's push watch would reach for that
    // account's server when a test turns push on.
    MainWindow& open(int width = 1260) {
        MailViewModelProbe::setHasBootstrapped(*model, true);
        MailViewModelProbe::setAccounts(*model, {makeAccount(1)});
        return show(width);
    }
    // Starts the view model over an empty data folder, as the first launch does.
    void startUp() {
        std::filesystem::remove_all(StorageLocationManager::activeDataDirectory());
        ASSERT_TRUE(finish([&] { return model->bootstrap(); }));
        ASSERT_TRUE(model->accountsArea().hasBootstrapped());
    }
    MainWindow& show(int width = 1260) {
        window = std::make_unique<MainWindow>(*model);
        window->resize(width, 780);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    // Presses, moves in steps to `dx` points right of the press (in screen coordinates, as the
    // widget itself moves while it is dragged) and releases.
    static void drag(QWidget* widget, int dx) {
        const QPoint startGlobal = widget->mapToGlobal(widget->rect().center());
        QTest::mousePress(widget, Qt::LeftButton, {}, widget->rect().center());
        const int steps = 4;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(widget, widget->mapFromGlobal(startGlobal + QPoint(dx * i / steps, 0)));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->mapFromGlobal(startGlobal + QPoint(dx, 0)));
    }

    // Opens the preferences menu with a click on its button.
    QMenu* openPreferences() {
        PreferencesMenuButton* button = window->topBar()->preferencesButton();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return button->menu() && button->menu()->isVisible(); }));
        return button->menu();
    }
    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* item : menu->actions())
            if (item->text() == text)
                return item;
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        return nullptr;
    }
    static QAction* actionStartingWith(QMenu* menu, const QString& prefix) {
        for (QAction* item : menu->actions())
            if (item->text().startsWith(prefix))
                return item;
        ADD_FAILURE() << "no menu entry starting with " << prefix.toStdString();
        return nullptr;
    }
    // Clicks an entry; a submenu entry opens its submenu, which is returned.
    static QMenu* click(QMenu* menu, QAction* item) {
        if (!item)
            return nullptr;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        if (QMenu* submenu = item->menu()) {
            EXPECT_TRUE(waitUntil([&] { return submenu->isVisible(); }));
            return submenu;
        }
        return nullptr;
    }

    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<MainWindow> window;
};

} // namespace tessary::testing
