// The reader at the main window's smallest size (1020 × 660): the action bar's pills and buttons
// and the message header's rows each get the room they need without overlapping, and the empty
// pane's explanations wrap within 320 pt instead of being cut to one line.
#include "ReaderPaneTestSupport.h"

#include "Views/DesignSystem/ReaderActionPill.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/Reader/EmptyReaderPane.h"
#include "Views/Reader/ReaderActionBar.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"

#include <QFontMetrics>
#include <QLabel>

namespace tessary::testing {
namespace {

// Lays the reader out inside a real MainWindow and measures the widget geometry that results, in
// English, Simplified Chinese and Japanese. Each test stores its data first and then calls
// openMainWindow, which starts the model, shows the window and returns the pane found in it; the
// window is a member so that this reference stays valid for the rest of the test. One test walks
// the action bar and the message header with the recursive expectRoomForEveryChild. The other
// steers navigation into two kinds of empty pane and compares the label's height with a separately
// measured one.
class ReaderAtMinimumSize : public ReaderPaneTest {
protected:
    ReaderPaneView& openMainWindow() {
        started();
        window = std::make_unique<MainWindow>(*model);
        window->resize(window->minimumSize());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Checked after the window is exposed, so both a changed minimum size and a platform that
        // hands out another size show up here and not as puzzling layout failures later.
        EXPECT_EQ(window->size(), QSize(1020, 660));
        ReaderPaneView* pane = window->findChild<ReaderPaneView*>();
        EXPECT_NE(pane, nullptr);
        return *pane;
    }
    void TearDown() override {
        // The window was built over *model and is not in the base class's window list, so it is
        // released here, before the base teardown runs.
        window.reset();
        ReaderPaneTest::TearDown();
    }
    std::unique_ptr<MainWindow> window;
};

// Below `root`, every shown child lies inside its parent, is at least as tall as its layout asks
// for its width, and overlaps no shown sibling.
void expectRoomForEveryChild(QWidget* root) {
    std::vector<QWidget*> children;
    // Direct children only: their geometry is in root's coordinates, so it can be compared with
    // root->rect() and with each other. Hidden children, separate windows and those at most 1
    // pixel wide or high take no part.
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow() && child->width() > 1 && child->height() > 1)
            children.push_back(child);
    for (std::size_t i = 0; i < children.size(); ++i) {
        QWidget* child = children[i];
        const std::string name = std::string(child->metaObject()->className()) + " '" + child->objectName().toStdString() + "'";
        EXPECT_TRUE(root->rect().contains(child->geometry())) << name << " leaves its parent";
        // A wrapping child needs more height the narrower it is, so it is asked for the height at
        // its present width; the others are held to their minimum size hint.
        const int needed = child->hasHeightForWidth() ? child->heightForWidth(child->width()) : child->minimumSizeHint().height();
        EXPECT_GE(child->height(), needed) << name << " is squeezed";
        // Starting at i + 1 tests each pair once, so four children give six checks. Children that
        // merely touch pass: a 10-pixel-wide one at x = 0 ends at 9 and does not intersect one at
        // x = 10.
        for (std::size_t j = i + 1; j < children.size(); ++j)
            EXPECT_FALSE(child->geometry().intersects(children[j]->geometry()))
                << name << " overlaps " << children[j]->metaObject()->className();
        expectRoomForEveryChild(child);
    }
}

TEST_F(ReaderAtMinimumSize, TheActionBarAndTheHeaderFitWithoutOverlapping) {
    // Long names and addresses for both the account and the sender put the header's rows under the
    // greatest strain. They are stored before the model starts, the account over the row SetUp
    // already wrote.
    account.displayName = "Engineering Department Mailbox";
    account.emailAddress = "engineering.department.shared@subsidiary.example.com";
    seed->upsertAccount(account);
    MailMessage shown = message(1, "Quarterly review of the cross-platform client architecture and release plan");
    shown.from = address("Alexandra Montgomery-Fitzgerald", "alexandra.montgomery-fitzgerald@partners.example.org");
    seed->upsertMessages({shown});
    ReaderPaneView& pane = openMainWindow();
    select(pane, shown.id);
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::ja}) {
        SCOPED_TRACE(int(language));
        L10n::shared().setPreference(language);
        // The language changes under a window that is already laid out, so the event loop runs for
        // a while to let the new texts and sizes settle before they are measured.
        spinFor(std::chrono::milliseconds(300));
        ReaderActionBar* bar = pane.findChild<ReaderActionBar*>();
        ASSERT_NE(bar, nullptr);
        // expectRoomForEveryChild compares heights only, so a pill too narrow for its text has to
        // be caught by its width here.
        for (ReaderActionPill* pill : bar->findChildren<ReaderActionPill*>())
            EXPECT_GE(pill->width(), pill->sizeHint().width()) << pill->text().toStdString();
        expectRoomForEveryChild(bar);
        MessageHeaderView* header = pane.findChild<MessageHeaderView*>();
        ASSERT_NE(header, nullptr);
        expectRoomForEveryChild(header);
        // No row asks for more width than the reader has (the header's height is worked out for it).
        for (const char* name : {"accountRow", "senderRow"}) {
            QWidget* row = header->row(QLatin1String(name));
            ASSERT_NE(row, nullptr) << name;
            EXPECT_LE(row->minimumSizeHint().width(), row->width()) << name;
        }
        saveScreenshot(pane, QStringLiteral("minimum-window-") + QString::number(int(language)));
    }
}

TEST_F(ReaderAtMinimumSize, EmptyPaneExplanationsWrapWithinTheirWidth) {
    seed->upsertMessages({message(1, "Only message")});
    ReaderPaneView& pane = openMainWindow();
    EmptyReaderPane* empty = pane.findChild<EmptyReaderPane*>();
    ASSERT_NE(empty, nullptr);
    struct Case {
        const char* name;
        SidebarSelection selection;
        QString search;
        EmptyReaderPane::Variant variant;
    };
    const Case cases[] = {
        {"reminders", SidebarSelection::mailbox(SidebarSelection::Kind::todoReminders), QString(), EmptyReaderPane::Variant::todo},
        {"no match", SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox), QStringLiteral("nothing-like-this"),
         EmptyReaderPane::Variant::noMatch},
    };
    for (const Case& c : cases) {
        // The search is set before the mailbox is shown, and for the first case it is empty, so
        // only the second case has a search that could match nothing.
        model->navigation().search(c.search);
        ASSERT_TRUE(finish([&] { return model->navigation().show(c.selection); }));
        for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::ja}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(language)));
            L10n::shared().setPreference(language);
            spinFor(std::chrono::milliseconds(200));
            // These two guard the measurements: the label is worth measuring only while the
            // expected variant is on screen.
            ASSERT_TRUE(pane.showsEmptyPane());
            ASSERT_EQ(empty->shownVariant(), c.variant);
            QLabel* explanation = empty->explanationLabel();
            EXPECT_LE(explanation->width(), 320);
            // Measures the text wrapped at the label's actual width in a rectangle far taller than
            // it needs, so the height is not limited. If the text needs three lines and the label
            // has room for one, the comparison fails.
            const QRect text = QFontMetrics(explanation->font())
                                   .boundingRect(QRect(0, 0, explanation->width(), 10000), Qt::TextWordWrap | Qt::AlignHCenter,
                                                 explanation->text());
            EXPECT_GE(explanation->height(), text.height()) << explanation->text().toStdString();
        }
    }
}

} // namespace
} // namespace tessary::testing
