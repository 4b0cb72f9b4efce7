/*
 * Assembles the main window and keeps it in step with the view model. A column holds the top bar
 * and a stack that shows the starting canvas, the welcome page or the mail panes; the palette, the
 * guide and the lock lie over it as free children of the same root. Change signals lead to methods
 * that compare the wanted state with what is shown and act on the difference, so repeated calls do
 * no harm. The account sheet and the message preview are created on request and delete themselves
 * on closing. Sidebar visibility and pane widths are held here, and the top bar and panes reach
 * them through callbacks.
 */
#include "Views/MainWindow/MainWindow.h"

#include "ViewModels/LockArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/AccountSheet/AddAccountSheet.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AppUpdateService.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/CommandPalette/CommandPaletteOverlay.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/ShortcutGuideOverlay.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MainWindow/BottomNotices.h"
#include "Views/MainWindow/KeyboardListMonitor.h"
#include "Views/MainWindow/MainMenuBar.h"
#include "Views/MainWindow/PaneArea.h"
#include "Views/MainWindow/PanePlaceholders.h"
#include "Views/MainWindow/PrivacyLockOverlay.h"
#include "Views/MainWindow/TopChromeBar.h"
#include "Views/MainWindow/UpdateBanner.h"
#include "Views/Reader/EMLPreviewSheet.h"
#include "Views/Reader/ReaderBodyArea.h"
#include "Views/Reader/ReaderPaneView.h"
#include "Views/Sidebar/WelcomePage.h"

#include <QEvent>
#include <QPainter>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessary {

// Creation order counts: sibling widgets stack in the order they are made, and the handlers
// connected further down use the pane area, the overlays and the colour scheme controller. The
// initial state is applied at the very end.
MainWindow::MainWindow(MailViewModel& viewModel, QWidget* parent)
    : QMainWindow(parent),
      m_viewModel(viewModel),
      m_colorScheme(new ColorSchemeController(QDBusConnection::sessionBus(), this)) {
    const QSettings settings;
    // Both widths are loaded before the pane area exists, since it reads them through its
    // bindings.
    m_sidebarWidth = storedPaneWidth(settings, kSidebarWidthKey, kSidebarMinWidth, kSidebarMaxWidth, kSidebarDefaultWidth);
    m_listWidth = storedPaneWidth(settings, kListWidthKey, kListMinWidth, kListMaxWidth, kListDefaultWidth);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // The keyboard focus shows in every window of the application from now on.
    FocusRing::install();

    auto* root = new QWidget(this);
    auto* column = new QVBoxLayout(root);
    // Kept so that attachUpdateService() can insert its rows later.
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new TopChromeBar(
        PreferencesMenuAreas{
            .preferences = viewModel.preferences(),
            .lock = viewModel.lock(),
            .navigation = viewModel.navigation(),
            .presentation = viewModel.presentation(),
            .windows = viewModel.windows(),
        },
        viewModel.accountsArea(), viewModel.sync(), [this] { return m_showSidebar; },
        [this](bool show) { setShowSidebar(show); }, root);
    column->addWidget(m_topBar);
    column->addWidget(new HairlineDivider(root));

    m_content = new QStackedWidget(root);
    m_canvas = new PanePlaceholder(PanePlaceholder::Role::canvas, viewModel.preferences(), viewModel.navigation(), m_content);
    m_welcome = new WelcomePage(viewModel.accountsArea(), viewModel.presentation(), m_content);
    PaneArea::Bindings bindings{
        [this] { return m_showSidebar; },
        [this] { return m_sidebarWidth; },
        [this](double width) {
            m_sidebarWidth = width;
            m_paneArea->relayout();
        },
        [this] { return m_listWidth; },
        [this](double width) {
            m_listWidth = width;
            m_paneArea->relayout();
        },
    };
    // The width setters in the bindings call m_paneArea, which has its value only once this
    // constructor has returned. They must therefore not be called during the construction.
    m_paneArea = new PaneArea(viewModel, std::move(bindings), m_content);
    m_content->addWidget(m_canvas);
    m_content->addWidget(m_welcome);
    m_content->addWidget(m_paneArea);
    // The stretch gives the content all the height that the bars above leave over.
    column->addWidget(m_content, 1);
    setCentralWidget(root);

    // Not part of the column, so it floats over the content. It is created before the overlays and
    // thus lies beneath them.
    m_noticeSlot = new BottomNoticeSlot(viewModel.presentation(), viewModel.sending(), viewModel.actions(), root);
    setMenuBar(new MainMenuBar(viewModel, viewModel.actions(), *this));
    // No pointer is kept; the window as parent keeps the monitor alive and deletes it.
    new KeyboardListMonitor(listAreasOf(viewModel), viewModel.lock(), *this, this);
    // Over everything, back to front: the palette, the shortcut guide, and last the privacy lock,
    // which covers everything of the window's content while the lock is on.
    m_palette = new CommandPaletteOverlay(viewModel, root);
    m_guide = new ShortcutGuideOverlay([this] { m_viewModel.presentation().showShortcutGuide(false); }, root);
    m_lockOverlay = new PrivacyLockOverlay(viewModel.lock(), viewModel.desktop(), root);
    connect(&viewModel.presentation(), &PresentationArea::changed, this,
            [this] { m_guide->present(m_viewModel.presentation().showingShortcutGuide()); });
    // An overlay is shown before it fades in and hidden once it has faded out.
    m_palette->installEventFilter(this);
    m_guide->installEventFilter(this);
    m_guide->present(viewModel.presentation().showingShortcutGuide());
    connect(&viewModel.presentation(), &PresentationArea::changed, this, &MainWindow::syncEMLPreview);
    connect(&viewModel.presentation(), &PresentationArea::changed, this, &MainWindow::syncAccountSheet);
    // The lock held the keyboard; once it lifts, the open overlay takes it back.
    connect(&viewModel.lock(), &LockArea::changed, this, [this] {
        // A previewed message stays out of sight while the lock is on, like the window's content.
        if (m_emlPreview) {
            // hide() neither closes the dialog nor emits finished, so the preview is not ended and
            // the sheet is not deleted. The same sheet can open again when the lock lifts.
            if (m_viewModel.lock().isLocked())
                m_emlPreview->hide();
            else if (!m_emlPreview->isVisible())
                m_emlPreview->open();
        }
        if (m_viewModel.lock().isLocked()) return;
        m_palette->refocus();
        m_guide->refocus();
    });

    // contentState() depends on both the bootstrap flag and the account list, so both signals lead
    // to the same refresh.
    connect(&viewModel.accountsArea(), &AccountsArea::syncStateChanged, this, &MainWindow::refreshContent);
    connect(&viewModel.accountsArea(), &AccountsArea::changed, this, &MainWindow::refreshContent);
    connect(&viewModel.preferences(), &PreferencesArea::appearanceChanged, this, [this] {
        // The scheme is set first because applyTint() reads it to choose the tint.
        m_colorScheme->setAppearance(m_viewModel.preferences().appearance());
        applyTint();
    });
    connect(m_colorScheme, &ColorSchemeController::colorSchemeChanged, this, &MainWindow::applyTint);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, [this] { update(); });

    // The signals report only later changes, so each handler's work is done once by hand here. A
    // preview or account sheet that was already asked for is created now.
    m_colorScheme->setAppearance(viewModel.preferences().appearance());
    applyTint();
    refreshContent();
    syncEMLPreview();
    syncAccountSheet();
    coverMailBody();
}

// Only the first call has an effect; a second one returns before anything is inserted twice.
void MainWindow::attachUpdateService(AppUpdateService& service) {
    if (m_updateBanner) return;
    // Between the top bar's divider and the content, with a divider of its own under it.
    auto* divider = new HairlineDivider(centralWidget());
    m_updateBanner = new UpdateBanner(service, centralWidget());
    // The column holds the top bar at 0, its divider at 1 and the content at 2. Inserting at 2 and
    // then at 3 gives top bar, divider, banner, divider, content.
    m_column->insertWidget(2, m_updateBanner);
    m_column->insertWidget(3, divider);
    // Asks the banner what it wants and not isVisible(), which is false for every child while the
    // window itself is not shown.
    auto showDivider = [this, divider] { divider->setVisible(m_updateBanner->wantsToShow()); };
    connect(&service, &AppUpdateService::stateChanged, divider, showDivider);
    showDivider();
    if (auto* bar = qobject_cast<MainMenuBar*>(menuBar())) bar->attachUpdateService(service);
    m_paneArea->attachUpdateService(service);
}

// Only observes: the event is passed on in every case, so the overlays show and hide as usual.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_palette || watched == m_guide) && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        coverMailBody();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::coverMailBody() {
    // isHidden() tells whether the overlay itself was hidden, regardless of the window's own
    // visibility. Either overlay is enough: if the palette closes while the guide is still up, the
    // body stays covered.
    m_paneArea->reader()->body()->setCoveredByOverlay(!m_palette->isHidden() || !m_guide->isHidden());
}

MainWindow::~MainWindow() = default;

// Until bootstrapping is done an empty account list means nothing yet, so the canvas stays up and
// the welcome page does not flash at users who have accounts.
MainWindow::ContentState MainWindow::contentState() const {
    if (!m_viewModel.accountsArea().hasBootstrapped())
        return ContentState::starting;
    return m_viewModel.accountsArea().accounts().empty() ? ContentState::welcome : ContentState::panes;
}

void MainWindow::setShowSidebar(bool show) {
    if (show == m_showSidebar)
        return;
    // The flag is changed before the two calls below, because the pane area and the top bar read
    // it back through their callbacks.
    m_showSidebar = show;
    m_paneArea->relayout();
    m_topBar->refresh();
}

void MainWindow::refreshContent() {
    switch (contentState()) {
    case ContentState::starting: m_content->setCurrentWidget(m_canvas); break;
    case ContentState::welcome: m_content->setCurrentWidget(m_welcome); break;
    case ContentState::panes:
        m_content->setCurrentWidget(m_paneArea);
        m_paneArea->relayout();
        break;
    }
}

void MainWindow::applyTint() {
    // The accent of every control in the window is the theme's tint for the scheme in force.
    QPalette tinted = palette();
    const ColorScheme scheme = m_colorScheme->colorScheme();
    tinted.setColor(QPalette::Highlight, accentTint(m_viewModel.preferences().visualVibe(), scheme));
    // The flag keeps changeEvent() from starting this method again if an application palette
    // change arrives while setPalette() is running.
    m_applyingTint = true;
    setPalette(tinted);
    m_applyingTint = false;
    update();
}

EMLPreviewSheet* MainWindow::emlPreview() const {
    return m_emlPreview;
}

AddAccountSheet* MainWindow::accountSheet() const {
    return m_accountSheet;
}

// Brings the sheet in line with the presentation area: closes one that is no longer wanted or
// belongs to another request, then opens the wanted one if none is left.
void MainWindow::syncAccountSheet() {
    const std::optional<MailAccount>& edited = m_viewModel.presentation().editingAccount();
    const bool wanted = m_viewModel.presentation().showingAddAccount() || edited.has_value();
    // Editing wins over adding when both are asked for; another account replaces the open sheet.
    const QString key = edited ? QString::fromStdString(edited->id.string()) : QStringLiteral("add");
    // The key is "add" for a new account and the account's id for an edit. A sheet opened with
    // "add" is therefore replaced when an edit is requested, and one for the same account stays
    // with whatever has been typed.
    if (m_accountSheet && (!wanted || m_accountSheet->property("presentationKey").toString() != key)) {
        AddAccountSheet* old = m_accountSheet;
        // The member is cleared and the mark set before close(), which runs the finished handler.
        // Without the mark that handler would dismiss the very request the new sheet is meant to
        // serve.
        m_accountSheet = nullptr;
        old->setProperty("replaced", true);
        old->close();
    }
    if (!wanted || m_accountSheet)
        return;
    // Asked for from the tray while the window is hidden, the sheet needs its window first.
    m_viewModel.desktop().activateApplication();
    auto* sheet = new AddAccountSheet(m_viewModel.accountsArea(), m_viewModel.lock(), m_viewModel.presentation(), edited,
                                      this);
    sheet->setProperty("presentationKey", key);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (sheet->property("replaced").toBool())
            return;
        // Cleared before the presentation area is told, so that a sync set off by that call does
        // not find a sheet that is already going away.
        if (m_accountSheet == sheet)
            m_accountSheet = nullptr;
        m_viewModel.presentation().dismissAccountSheet();
    });
    m_accountSheet = sheet;
    sheet->open();
}

// Follows the pattern of syncAccountSheet(), with the message id deciding whether the open sheet
// still fits. The same message requested again leaves its sheet untouched.
void MainWindow::syncEMLPreview() {
    const std::optional<MailMessage>& previewed = m_viewModel.presentation().previewingEMLMessage();
    // Another file opened while a preview is up replaces it; the replaced one clears nothing.
    if (m_emlPreview && (!previewed || m_emlPreview->message().id != previewed->id)) {
        EMLPreviewSheet* old = m_emlPreview;
        m_emlPreview = nullptr;
        old->setProperty("replaced", true);
        old->close();
    }
    if (!previewed || m_emlPreview)
        return;
    auto* sheet = new EMLPreviewSheet(*previewed,
                                      EMLPreviewSheet::Areas{.accounts = m_viewModel.accountsArea(),
                                                             .preferences = m_viewModel.preferences(),
                                                             .presentation = m_viewModel.presentation(),
                                                             .windows = m_viewModel.windows(),
                                                             .desktop = m_viewModel.desktop()},
                                      this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // However the sheet goes away (its buttons, Escape, the window manager), the preview ends.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (sheet->property("replaced").toBool())
            return;
        if (m_emlPreview == sheet)
            m_emlPreview = nullptr;
        m_viewModel.presentation().closeEMLPreview();
    });
    m_emlPreview = sheet;
    // A file opened while the lock is on gets its sheet, but unshown; the lock handler in the
    // constructor opens it once the lock lifts.
    if (!m_viewModel.lock().isLocked())
        sheet->open();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A new application palette (the scheme changed) replaces every role but the tint.
    if (event->type() == QEvent::ApplicationPaletteChange && !m_applyingTint)
        applyTint();
}

} // namespace tessary
