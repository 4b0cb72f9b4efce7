// The main window over the demo workspace on the real screen, in the dark appearance and in each
// language: whole-screen pictures (import -window root) kept as artifacts, and what a person sees
// in them: a short banner on one line above the quick reply, a dark menu bar and dark scroll
// bars, and the sidebar's footer shown whole at the default width.
#include "StoredWorkspace.h"

#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MainWindow/BottomNotices.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/Reader/InlineQuickReplyBar.h"
#include "Views/Reader/ReaderActionBar.h"
#include "Views/Sidebar/SidebarView.h"
#include "../MailBodyCovers/ScreenPixels.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

QImage importedDisplay(const QString& name) {
    const QString path = keepArtifact(QImage(1, 1, QImage::Format_RGB32), name);
    QFile::remove(path);
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0)
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

double meanLuminance(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    double sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum += (0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)) / 255.0;
        }
    return inside.isEmpty() ? 0 : sum / (double(inside.width()) * inside.height());
}

QRect onScreen(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

class DemoWorkspaceLook : public StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        original = QApplication::palette();
        L10n::shared().setPreference(AppLanguage::zhHans);
        started();
        ASSERT_TRUE(finish([&] { return model->accountsArea().loadDemoWorkspace(); }));
        ASSERT_TRUE(waitUntil([&] { return !model->list().visibleMessages().empty(); }));
        model->preferences().setVisualVibe(VisualVibe::oceanMidnight);
        window = std::make_unique<MainWindow>(*model);
        window->resize(1260, 780);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The person picks the dark appearance in the running window.
        model->preferences().setAppearance(AppAppearance::dark);
        ASSERT_TRUE(waitUntil([&] { return colorScheme(QApplication::palette()) == ColorScheme::dark; }));
        const std::string first = model->list().visibleMessages().front()->id;
        ASSERT_TRUE(finish([&] { return model->list().selectMessage(first, false); }));
        ASSERT_TRUE(waitUntil([&] { return window->findChild<InlineQuickReplyBar*>() != nullptr; }));
    }
    void TearDown() override {
        window.reset();
        QApplication::setPalette(original);
        L10n::shared().setPreference(AppLanguage::zhHans);
        StoredWorkspace::TearDown();
    }

    QPalette original;
    std::unique_ptr<MainWindow> window;
};

TEST_F(DemoWorkspaceLook, InTheDarkAppearanceInEveryLanguage) {
    const struct {
        AppLanguage language;
        const char* name;
        QString banner;
    } cases[] = {
        {AppLanguage::zhHans, "zh", QStringLiteral("已归档")},
        {AppLanguage::en, "en", QStringLiteral("Archived")},
        {AppLanguage::ja, "ja", QStringLiteral("アーカイブしました")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        L10n::shared().setPreference(c.language);
        MailViewModelProbe::setBannerNotice(*model, BannerNotice::make(false, c.banner, false));
        BottomNoticeSlot* slot = window->noticeSlot();
        ASSERT_EQ(slot->shown(), slot->banner());
        // Once it has slid in.
        QRect last;
        ASSERT_TRUE(waitUntil([&] {
            const QRect now = slot->banner()->geometry();
            QTest::qWait(120);
            return std::exchange(last, now) == now;
        }));
        QTest::qWait(300);
        const QImage screen = importedDisplay(QStringLiteral("demo-dark-%1").arg(QLatin1String(c.name)));

        // A short banner is one line, and the quick reply's field stays free.
        QLabel* message = slot->banner()->messageLabel();
        EXPECT_LT(message->height(), 1.5 * message->fontMetrics().lineSpacing()) << message->height();
        auto* reply = window->findChild<InlineQuickReplyBar*>();
        ASSERT_NE(reply, nullptr);
        const QRect capsule(slot->banner()->parentWidget()->mapToGlobal(slot->banner()->capsuleGeometry().topLeft()),
                            slot->banner()->capsuleGeometry().size());
        EXPECT_FALSE(capsule.intersects(onScreen(reply->field()))) << "the banner covers the quick reply field";

        // The menu bar is dark in the dark appearance.
        ASSERT_NE(window->menuBar(), nullptr);
        EXPECT_LT(meanLuminance(screen, onScreen(window->menuBar())), 0.35);

        // Every scroll bar on the screen is the slim themed one (no stock bar with its arrows),
        // drawn dark as the rest of the window.
        for (QScrollBar* bar : window->findChildren<QScrollBar*>()) {
            if (!bar->isVisible() || bar->width() < 4 || bar->height() < 4) continue;
            const char* owner = bar->parentWidget()->parentWidget()->metaObject()->className();
            EXPECT_LE(bar->orientation() == Qt::Vertical ? bar->width() : bar->height(), 10) << owner;
            EXPECT_LT(meanLuminance(screen, onScreen(bar)), 0.35) << owner;
        }

        // The footer's status is shown whole beside the demo's exit button.
        auto* sidebar = window->findChild<SidebarView*>();
        ASSERT_NE(sidebar, nullptr);
        auto* status = sidebar->findChild<SyncStatusButton*>();
        ASSERT_NE(status, nullptr);
        EXPECT_GE(status->width(), status->sizeHint().width()) << status->statusText().toStdString();
    }
}

} // namespace
} // namespace tessary::testing
