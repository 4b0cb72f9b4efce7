// A reader context over the reader's areas, made through their constructors over a store with one
// account and its folders, hosted in a shown window, and the gestures the reader bar's tests drive
// its widgets with.
#pragma once

#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "ReaderTestAreas.h"
#include "RecordingDesktopServices.h"
#include "Views/Reader/ReaderContext.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace tessary::testing {

inline void saveReaderScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/readerbar");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class ReaderBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        account = makeAccount(1);
        inbox = makeFolder(account, "INBOX", FolderRole::inbox, "收件箱");
        archive = makeFolder(account, "Archive", FolderRole::archive, "归档");
        trash = makeFolder(account, "Trash", FolderRole::trash, "废纸篓");
        projects = makeFolder(account, "Projects", FolderRole::custom, "项目");
        stored.seed({account}, {inbox, archive, trash, projects});
        areas = std::make_unique<ReaderTestAreas>(stored);
        areas->loadAccounts();
    }
    void TearDown() override {
        window.reset();
        areas.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
        QSettings().clear();
    }

    MailMessage message(const MailFolder& folder, std::uint32_t uid = 1, const std::string& subject = "季度报告") {
        MailMessage m = makeMessage(folder, uid, subject);
        m.textBody = "正文";
        m.isBodyLoaded = true;
        return m;
    }

    // Stores `shown` and opens it as choosing it in the list does.
    void open(const MailMessage& shown) {
        stored.seed({}, {}, {shown});
        // Closed first: a message open already is kept as it is, not read again.
        ASSERT_TRUE(areas->select(std::nullopt));
        ASSERT_TRUE(areas->select(shown.id));
        ASSERT_TRUE(areas->reader.selectedMessageDetail());
    }
    // The main window's reader context showing `shown` (a standalone window's reader: its inputs),
    // inside a window with `Section`.
    template <typename Section> Section& show(const MailMessage& shown, std::optional<StandaloneReaderInputs> standalone = {}) {
        if (!standalone) open(shown);
        return build<Section>(std::move(standalone));
    }
    // The reader context over what the reader holds now, inside a window with `Section`.
    template <typename Section> Section& build(std::optional<StandaloneReaderInputs> standalone = {}) {
        window = std::make_unique<QWidget>();
        window->resize(900, 200);
        auto* layout = new QVBoxLayout(window.get());
        context = new ReaderContext(areas->areas(), std::move(standalone), window.get());
        auto* section = new Section(*context, window.get());
        layout->addWidget(section);
        layout->addStretch(1);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Focus goes only to a widget of the active window.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        context->refreshNow();
        return *section;
    }
    StandaloneReaderInputs standaloneInputs(const MailMessage& shown) {
        StandaloneReaderInputs inputs;
        inputs.windowId = fixedUuid(77);
        inputs.message = shown;
        inputs.onClose = [this] { ++closes; };
        inputs.onPrev = [this] { ++prevs; };
        inputs.onNext = [this] { ++nexts; };
        return inputs;
    }
    // Runs the event loop until the context has refreshed (every change reaches the sections there).
    void settle() {
        QCoreApplication::processEvents();
        context->refreshNow();
        QCoreApplication::processEvents();
    }

    // Opens the menu through its trigger and returns it once shown.
    static QMenu* openMenu(QAbstractButton* trigger, QMenu* menu) {
        QTest::mouseClick(trigger, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        return menu;
    }
    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* item : menu->actions())
            if (item->text() == text) return item;
        return nullptr;
    }
    static QStringList texts(QMenu* menu) {
        QStringList found;
        for (QAction* item : menu->actions()) found << (item->isSeparator() ? QStringLiteral("—") : item->text());
        return found;
    }
    // Triggers an entry the way a click does.
    static void choose(QMenu* menu, QAction* item) {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    TestAreaContext stored;
    RecordingDesktop& desktop = stored.recording();
    std::unique_ptr<ReaderTestAreas> areas;
    std::unique_ptr<QWidget> window;
    ReaderContext* context = nullptr;
    MailAccount account;
    MailFolder inbox, archive, trash, projects;
    int closes = 0, prevs = 0, nexts = 0;
};

} // namespace tessary::testing
