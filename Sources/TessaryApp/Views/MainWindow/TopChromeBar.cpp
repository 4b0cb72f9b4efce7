/*
 * Draws the strip along the top of the main window, with a sidebar toggle on the left and a row of
 * action buttons on the right. The small button classes paint themselves and report clicks, which
 * the bar passes on to the areas or to the sidebar callbacks it was given. State flows the other
 * way through refresh, which reads accounts, running syncs, sidebar state and language afresh and
 * rewrites visibility, spinner and texts. It runs at the end of construction, on the areas'
 * signals and after a sidebar click, so the buttons can start out without texts.
 */
#include "Views/MainWindow/TopChromeBar.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MainWindow/PreferencesMenu.h"
#include "Views/MainWindow/WindowDragSurface.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace tessary {
namespace {

constexpr qreal kSymbolSize = 11.5;
constexpr qreal kPlateRadius = 5.5;

// Draws the hover background shared by the icon buttons, and nothing when `shown` is false.
void paintPlate(QPainter& painter, const QWidget& button, bool shown) {
    if (shown)
        paintRoundedRect(painter, QRectF(button.rect()), kPlateRadius, VelinTheme::hoverFill.resolve(button.palette()));
}

} // namespace

// ---- CompactTopIconButton

CompactTopIconButton::CompactTopIconButton(std::string systemName, QString helpText, QString accessibilityLabel,
                                           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_systemName(std::move(systemName)) {
    setFixedSize(24, 24);
    setCursor(Qt::ArrowCursor);
    setTexts(helpText, accessibilityLabel);
    // The action is called without a check, so it must not be empty.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

// One text is enough: without an accessibility label the tooltip also serves as the accessible
// name, as it does for the sidebar toggle.
void CompactTopIconButton::setTexts(const QString& helpText, const QString& accessibilityLabel) {
    setToolTip(helpText);
    setAccessibleName(accessibilityLabel.isEmpty() ? helpText : accessibilityLabel);
}

// Hovering changes two things at once, the plate behind the symbol and the symbol's colour from
// secondary to primary.
void CompactTopIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPlate(painter, *this, m_isHovered);
    const QColor color = m_isHovered ? primaryColor(palette()) : secondaryLabel(palette());
    SystemSymbol::draw(painter, QRectF(rect()), m_systemName, kSymbolSize, color);
}

void CompactTopIconButton::enterEvent(QEnterEvent*) {
    m_isHovered = true;
    update();
}

void CompactTopIconButton::leaveEvent(QEvent*) {
    m_isHovered = false;
    update();
}

// ---- TopSyncButton

TopSyncButton::TopSyncButton(QWidget* parent) : QAbstractButton(parent), m_spinnerClock(new QTimer(this)) {
    setFixedSize(24, 24);
    m_spinnerClock->setInterval(50);
    // Each tick turns the spinner by 30 degrees, so twelve ticks of 50 ms make a full turn in 600
    // ms. The remainder keeps the angle between 0 and 330.
    connect(m_spinnerClock, &QTimer::timeout, this, [this] {
        m_spinnerAngle = (m_spinnerAngle + 30) % 360;
        update();
    });
}

// The early return matters because refresh calls this for unrelated changes too: starting a
// running QTimer restarts its interval, so frequent refreshes could hold the spinner back. The
// clock runs only while syncing, so an idle button causes no repaints.
void TopSyncButton::setSyncing(bool syncing) {
    if (syncing == m_isSyncing)
        return;
    m_isSyncing = syncing;
    if (syncing)
        m_spinnerClock->start();
    else
        m_spinnerClock->stop();
    update();
}

void TopSyncButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPlate(painter, *this, showsPlate());
    const QColor color = secondaryLabel(palette());
    if (!m_isSyncing) {
        SystemSymbol::draw(painter, QRectF(rect()), "arrow.triangle.2.circlepath", kSymbolSize, color);
        return;
    }
    // A small indeterminate spinner, three quarters of the mini control size.
    const qreal diameter = 12 * 0.75;
    // The diameter comes to 9 px, so in the 24 px button the circle's box starts at (7.5, 7.5).
    const QRectF circle(QPointF(width() / 2.0 - diameter / 2, height() / 2.0 - diameter / 2), QSizeF(diameter, diameter));
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, positive being anticlockwise. Negating the
    // start therefore makes the spinner turn clockwise, and the 270 degree span leaves a quarter
    // open so that the turning can be seen.
    painter.drawArc(circle, -m_spinnerAngle * 16, 270 * 16);
}

void TopSyncButton::enterEvent(QEnterEvent*) {
    m_isHovered = true;
    update();
}

void TopSyncButton::leaveEvent(QEvent*) {
    m_isHovered = false;
    update();
}

// ---- PreferencesMenuButton

PreferencesMenuButton::PreferencesMenuButton(const PreferencesMenuAreas& areas, QWidget* parent)
    : QAbstractButton(parent), m_areas(areas) {
    setFixedSize(24, 24);
    connect(this, &QAbstractButton::clicked, this, &PreferencesMenuButton::openMenu);
}

void PreferencesMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SystemSymbol::draw(painter, QRectF(rect()), "slider.horizontal.3", kSymbolSize, secondaryLabel(palette()));
}

// Replaces the previous menu with a new one built from the current state. The old menu goes
// through deleteLater, so it is destroyed only once control is back in the event loop, not in the
// middle of this click.
void PreferencesMenuButton::openMenu() {
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    // A closed menu stays alive until the next opening replaces it, or until the button, its
    // parent, is destroyed.
    m_menu->setAttribute(Qt::WA_DeleteOnClose, false);
    buildPreferencesMenu(*m_menu, m_areas);
    // Lines up the menu's right edge with the button's and opens it just below. A menu 220 px wide
    // under the 24 px button starts at x = -196 relative to it. The width is known only after the
    // menu has been filled, hence the order.
    m_menu->popup(mapToGlobal(QPoint(width() - m_menu->sizeHint().width(), height())));
    // popup() returns at once, unlike exec(), so the signal goes out while the menu is still open.
    emit menuShown(m_menu);
}

// ---- TopChromeBar

TopChromeBar::TopChromeBar(const PreferencesMenuAreas& areas, const AccountsArea& accounts, SyncArea& sync,
                           std::function<bool()> showSidebar, std::function<void(bool)> setShowSidebar,
                           QWidget* parent)
    : QWidget(parent),
      m_areas(areas),
      m_accounts(accounts),
      m_showSidebar(std::move(showSidebar)),
      m_setShowSidebar(std::move(setShowSidebar)),
      m_dragSurface(new WindowDragSurface(this)) {
    setFixedHeight(kHeight);
    setAutoFillBackground(false);

    m_sidebarToggle = new CompactTopIconButton("sidebar.left", {}, {}, [this] { toggleSidebar(); }, this);

    // The action buttons share one container so that refresh can hide or show them together.
    m_controlRow = new QWidget(this);
    auto* controls = new QHBoxLayout(m_controlRow);
    controls->setContentsMargins(0, 0, 10, 0);
    controls->setSpacing(3);
    m_syncButton = new TopSyncButton(m_controlRow);
    // The click handlers hold guarded pointers, so a click after an area has been destroyed does
    // nothing.
    QPointer<SyncArea> syncs(&sync);
    QPointer<Windows> windows(&areas.windows);
    QPointer<PresentationArea> presentation(&areas.presentation);
    connect(m_syncButton, &QAbstractButton::clicked, this, [syncs] {
        if (syncs)
            syncs->syncAllAccounts(false);
    });
    m_composeButton = new CompactTopIconButton("square.and.pencil", {}, {}, [windows] {
        if (windows)
            windows->openCompose();
    }, m_controlRow);
    m_paletteButton = new CompactTopIconButton("command", {}, {}, [presentation] {
        if (presentation)
            presentation->showCommandPalette(true);
    }, m_controlRow);
    m_addAccountButton = new CompactTopIconButton("plus", {}, {}, [presentation] {
        if (presentation)
            presentation->showAddAccount();
    }, m_controlRow);
    m_preferencesButton = new PreferencesMenuButton(areas, m_controlRow);
    // The order of this list is the order of the buttons from left to right.
    for (QWidget* control : std::initializer_list<QWidget*>{m_syncButton, m_composeButton, m_paletteButton,
                                                            m_addAccountButton, m_preferencesButton})
        controls->addWidget(control, 0, Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Keeps the first kLeadingClearance pixels free of controls; the stretch further on pushes the
    // action row to the right edge.
    row->addSpacing(kLeadingClearance);
    row->addWidget(m_sidebarToggle, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_controlRow, 0, Qt::AlignVCenter);

    connect(&accounts, &AccountsArea::changed, this, &TopChromeBar::refresh);
    connect(&accounts, &AccountsArea::syncStateChanged, this, &TopChromeBar::refresh);
    connect(&areas.navigation, &Navigation::changed, this, &TopChromeBar::refresh);
    // A change of appearance alters only what paintEvent reads, so a repaint is enough. The empty
    // qOverload picks the update() without arguments.
    connect(&areas.preferences, &PreferencesArea::appearanceChanged, this, qOverload<>(&QWidget::update));
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &TopChromeBar::refresh);
    refresh();
}

// Rewrites everything from current state, so it can be called at any time and any number of times.
// With no accounts both the toggle and the action row are hidden and the bar shows only its
// background.
void TopChromeBar::refresh() {
    const bool hasAccounts = !m_accounts.accounts().empty();
    m_sidebarToggle->setVisible(hasAccounts);
    m_controlRow->setVisible(hasAccounts);
    // One syncing account is enough to turn the spinner; it stops when the set of ids is empty.
    m_syncButton->setSyncing(!m_accounts.syncingAccountIds().empty());

    const L10n& l10n = L10n::shared();
    // The text names what a click will do, so a visible sidebar gets the wording for collapsing
    // it.
    m_sidebarToggle->setTexts(l10n.t(m_showSidebar() ? QStringLiteral("收起侧边栏") : QStringLiteral("展开侧边栏")));
    m_syncButton->setToolTip(l10n.t(QStringLiteral("同步全部邮箱 (⌘R)")));
    m_syncButton->setAccessibleName(l10n.t(QStringLiteral("同步全部邮箱")));
    m_composeButton->setTexts(l10n.t(QStringLiteral("新建邮件 (⌘N)")), l10n.t(QStringLiteral("新建邮件")));
    m_paletteButton->setTexts(l10n.t(QStringLiteral("快捷命令面板 (⌘K)")),
                              l10n.t(QStringLiteral("快捷命令")));
    m_addAccountButton->setTexts(l10n.t(QStringLiteral("添加邮箱账号 (⌘⇧A)")), l10n.t(QStringLiteral("添加邮箱账号")));
    m_preferencesButton->setToolTip(l10n.t(QStringLiteral("外观氛围、自动收信与偏好设置")));
    m_preferencesButton->setAccessibleName(l10n.t(QStringLiteral("外观与偏好设置")));
    update();
}

// In focus mode the sidebar flag is set to true, not flipped: if it was already true from before,
// flipping would hide the sidebar just as the mode ends.
void TopChromeBar::toggleSidebar() {
    if (m_areas.navigation.isZenFocusMode()) {
        // Leaving focus mode always brings the sidebar back.
        m_areas.navigation.setZenFocus(false);
        m_setShowSidebar(true);
    } else {
        m_setShowSidebar(!m_showSidebar());
    }
    // The sidebar flag sits behind callbacks with no signal connected here, so the toggle's text
    // has to be renewed by hand.
    refresh();
}

void TopChromeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), chromeFill(m_areas.preferences.visualVibe(), colorScheme(palette())));
}

void TopChromeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The drag surface belongs to no layout, so it is sized here to fill the bar. Lowering it
    // keeps it beneath the buttons, which therefore get their clicks first, while the empty
    // stretches fall to the surface.
    m_dragSurface->setGeometry(rect());
    m_dragSurface->lower();
}

} // namespace tessary
