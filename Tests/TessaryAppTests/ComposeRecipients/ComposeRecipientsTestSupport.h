// A real view model over a stored workspace, and a compose state with the recipient widgets built
// over it in a shown, active window: keys go where a person's would.
#pragma once

#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "StoredWorkspace.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/Compose/ComposeSheetState.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tessary::testing {

// Key presses for every character, those beyond ASCII (full-width separators, CJK) included, as
// an input method delivers them: a key event carrying the text.
inline void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Keeps a picture of the widget under the build folder for a person to look at.
inline void saveScreenshot(QWidget& widget, const QString& name) {
    // Widgets added to a shown layout appear on the next turn of the event loop.
    spinFor(std::chrono::milliseconds(50));
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/composerecipients");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class ComposeRecipientsTest : public StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::zhHans);
    }
    void TearDown() override {
        window.reset();
        StoredWorkspace::TearDown();
        L10n::shared().setPreference(AppLanguage::zhHans);
    }

    void seedContacts(const std::vector<std::pair<std::string, std::string>>& contacts) {
        for (const auto& [name, email] : contacts)
            seed->upsertContact(MailContact{.id = Uuid::random(), .name = name, .email = email});
    }

    // The view model started over the seeded store, its contacts loaded.
    void startWithContacts() {
        started();
        ASSERT_TRUE(waitUntil([&] { return !model->workspace().recentContacts().empty(); }));
    }

    // A window holding `content` and, below it, a line that takes the focus away from it.
    template <typename Content> Content& show(std::unique_ptr<Content> made, QSize size = {780, 420}) {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        Content& content = *made;
        column->addWidget(made.release());
        elsewhere = new QLineEdit(window.get());
        elsewhere->setObjectName(QStringLiteral("elsewhere"));
        column->addWidget(elsewhere);
        column->addStretch();
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
        return content;
    }

    ComposeSheetState state;
    std::unique_ptr<QWidget> window;
    QLineEdit* elsewhere = nullptr;
};

} // namespace tessary::testing
