/*
 * Runs the tray icon and its context menu. build() creates the menu entries once, without titles,
 * and refresh() then fills in texts, ticks and update rows; changes to unread counts, language,
 * launch at login, palette or update state all lead back to refresh(). It ends in refreshLabel(),
 * which draws the icon through renderLabel() and keeps the image in m_label even when there is no
 * tray and m_tray stays null. The update service arrives separately through attachUpdateService(),
 * and until then the update entries do nothing when triggered.
 */
#include "Shell/MenuBarExtra.h"

#include "Desktop/LaunchAtLoginService.h"
#include "Desktop/LaunchAtLoginToggle.h"
#include "Localization/L10n.h"
#include "Shell/AppDelegate.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AppUpdateService.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/TessaryLogoMark.h"
#include "Views/MainWindow/UpdateRows.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

#include <algorithm>

namespace tessary {
namespace {

constexpr int trayIconSide = 64;

} // namespace

MenuBarExtra::MenuBarExtra(const AccountsArea& accounts, Windows& windows, SyncArea& sync, PresentationArea& presentation,
                           AppDelegate& delegate, LaunchAtLoginService& launchAtLogin, QObject* parent)
    : QObject(parent), m_accounts(accounts), m_windows(windows), m_syncArea(sync), m_presentation(presentation),
      m_delegate(delegate), m_launchAtLogin(launchAtLogin) {
    // Has to come before the first refresh(), which dereferences the menu and the actions created
    // here.
    build();
    connect(&m_accounts, &AccountsArea::countsChanged, this, &MenuBarExtra::refresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &MenuBarExtra::refresh);
    connect(&m_launchAtLogin, &LaunchAtLoginService::isEnabledChanged, this, &MenuBarExtra::refresh);
    // A filter on the application object sees the events of all objects in the GUI thread, so
    // eventFilter() must stay cheap.
    qApp->installEventFilter(this);
    refresh();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setContextMenu(m_menu);
        // The refresh() above ran while m_tray was still null, so the icon has to be set here,
        // before show().
        refreshLabel();
        // A click on the icon itself opens the window; the menu stays on the context click.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) m_delegate.showMainWindow();
        });
        m_tray->show();
    }
}

// The menu was created without a parent, and QSystemTrayIcon::setContextMenu() does not take
// ownership, so it is deleted by hand.
MenuBarExtra::~MenuBarExtra() { delete m_menu; }

// Zero and negative counts give the "running in the background" text. The count is not capped
// here: 250 unread reads as 250 in the header while the badge shows 99.
QString MenuBarExtra::headerText(ResolvedLanguage language, std::int64_t unread) {
    const QString count = QString::number(unread);
    if (unread < 1)
        return L10n::textIn(language, QStringLiteral("Tessary · 后台运行中"));
    return L10n::textIn(language, QStringLiteral("Tessary · %1 封未读邮件"), count);
}

QString MenuBarExtra::languageMenuTitle(ResolvedLanguage language) {
    return L10n::textIn(language, QStringLiteral("语言 / Language / 言語"));
}

// An empty result makes renderLabel() draw the application's logo instead of a symbol. The unread
// count has no influence on this choice.
std::optional<std::string_view> MenuBarExtra::labelSymbol(std::int64_t, bool updateReady) {
    if (updateReady) return "arrow.down.circle.fill";
    return std::nullopt;
}

std::optional<QString> MenuBarExtra::labelCount(std::int64_t unread) {
    if (unread <= 0) return std::nullopt;
    // The badge stops at 99 with no plus sign: 7 gives "7" and 250 gives "99".
    return QString::number(std::min<std::int64_t>(unread, 99));
}

QImage MenuBarExtra::renderLabel(std::int64_t unread, int side, const QColor& color, bool updateReady) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const std::optional<QString> count = labelCount(unread);
    // A tray icon is square: the number sits on a badge over the symbol's corner instead of
    // beside it, where the host would shrink it away.
    if (const auto symbol = labelSymbol(unread, updateReady))
        SystemSymbol::draw(painter, QRectF(0, 0, side, side), *symbol, side * 0.78, color);
    else
        painter.drawPixmap(QRect(0, 0, side, side), TessaryLogoMark::applicationIcon().pixmap(side, side));
    if (count) {
        QFont font = systemFont(side * 0.42, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const qreal height = side * 0.56;
        // The badge is never narrower than it is high, so a short number sits in a circle and a
        // wider one stretches it to a capsule. With side 64 the height is 35.84; a text 30 wide
        // needs 30 + 12.8 = 42.8, so the badge grows to that width.
        const qreal width = std::max(height, metrics.horizontalAdvance(*count) + side * 0.2);
        // Anchored to the bottom right corner, so a wider number extends the badge to the left.
        const QRectF badge(side - width, side - height, width, height);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, height / 2, height / 2);
        painter.fillPath(capsule, QColor(0xE5, 0x3B, 0x30));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, *count);
    }
    // Painting is finished before the image is returned, so no painter is still active on it.
    painter.end();
    return image;
}

void MenuBarExtra::build() {
    m_menu = new QMenu();
    m_header = m_menu->addAction(QString());
    // A disabled entry shows its text but cannot be triggered.
    m_header->setEnabled(false);
    QFont headline = m_menu->font();
    headline.setBold(true);
    m_header->setFont(headline);
    m_menu->addSeparator();
    m_open = m_menu->addAction(QString(), this, [this] { m_delegate.showMainWindow(); });
    m_compose = m_menu->addAction(QString(), this, [this] {
        m_delegate.showMainWindow();
        m_windows.openCompose();
    });
    m_sync = m_menu->addAction(QString(), this, [this] { m_syncArea.syncAllAccounts(false); });
    m_languageMenu = m_menu->addMenu(QString());
    for (AppLanguage language : allCases<AppLanguage>()) {
        QAction* item = m_languageMenu->addAction(QString(), this, [this, language] { chooseLanguage(language); });
        // The enum value travels with the action as an int, which refresh() reads back to find the
        // entry's language.
        item->setData(int(language));
    }
    m_launchAtLoginItem = m_menu->addAction(QString(), this, &MenuBarExtra::toggleLaunchAtLogin);
    m_restartToUpdate = m_menu->addAction(QString(), this, [this] {
        if (m_update) m_update->downloadAndInstallUpdate();
    });
    m_checkForUpdates = m_menu->addAction(QString(), this, [this] {
        if (!m_update) return;
        m_delegate.showMainWindow();
        checkForUpdatesAndReport(*m_update, m_presentation);
    });
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QString(), this, [this] { m_delegate.quit(); });
    m_quit->setShortcut(QKeySequence::Quit);
    // The entry may have been switched off in the desktop's own settings meanwhile.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { m_launchAtLogin.refreshStatus(); });
}

// Rewrites all entries instead of the changed one, so any change signal can be connected to it
// without saying what changed.
void MenuBarExtra::refresh() {
    const L10n& l10n = L10n::shared();
    const ResolvedLanguage language = l10n.resolvedLanguage();
    const QString header = headerText(language, m_accounts.totalUnread());
    m_header->setText(actionText(header));
    m_open->setText(actionText(l10n.t(QStringLiteral("打开 Tessary 主窗口"))));
    m_compose->setText(actionText(l10n.t(QStringLiteral("撰写新邮件"))));
    m_sync->setText(actionText(l10n.t(QStringLiteral("立即同步全部邮箱"))));
    m_languageMenu->setTitle(actionText(languageMenuTitle(language)));
    // The tick icons are drawn in this colour, so they have to be made again after a palette
    // change.
    const QColor text = m_menu->palette().color(QPalette::WindowText);
    for (QAction* item : m_languageMenu->actions()) {
        const auto itemLanguage = AppLanguage(item->data().toInt());
        item->setText(actionText(displayName(itemLanguage)));
        // The tick follows the stored preference, not the resolved language: with "follow the
        // system" chosen, that entry is ticked rather than the language it resolves to.
        item->setIcon(itemLanguage == l10n.preference() ? SystemSymbol::icon("checkmark", text) : QIcon());
    }
    m_launchAtLoginItem->setText(actionText(launchAtLoginTitle()));
    m_launchAtLoginItem->setIcon(m_launchAtLogin.isEnabled() ? SystemSymbol::icon("checkmark", text) : QIcon());
    refreshUpdateRows(m_update, *m_restartToUpdate, *m_checkForUpdates, text);
    m_quit->setText(actionText(l10n.t(QStringLiteral("退出 Tessary"))));
    refreshLabel();
    if (m_tray) m_tray->setToolTip(header);
}

bool MenuBarExtra::eventFilter(QObject* watched, QEvent* event) {
    // The icon is drawn in the desktop's text colour.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) refresh();
    // The palette event is only observed; it still goes on to its normal handling.
    return QObject::eventFilter(watched, event);
}

void MenuBarExtra::refreshLabel() {
    const QColor color = QApplication::palette().color(QPalette::WindowText);
    // The null check comes first because no service may be attached yet. The download symbol
    // appears only if the service is both enabled and ready to restart.
    const bool updateReady = m_update && m_update->isEnabled() && m_update->isReadyToRestart();
    m_label = renderLabel(m_accounts.totalUnread(), trayIconSide, color, updateReady);
    if (m_tray) m_tray->setIcon(QIcon(QPixmap::fromImage(m_label)));
}

void MenuBarExtra::attachUpdateService(AppUpdateService& service) {
    m_update = &service;
    connect(&service, &AppUpdateService::stateChanged, this, &MenuBarExtra::refresh);
    // Brings the update rows and the icon up to date at once, without waiting for the service's
    // next stateChanged.
    refresh();
}

void MenuBarExtra::chooseLanguage(AppLanguage language) {
    L10n& l10n = L10n::shared();
    l10n.setPreference(language);
    // Named after the change, so "follow the system" is named in the language it resolves to.
    const QString name = displayName(language);
    // The banner text is also looked up after the switch, so the message appears in the newly
    // chosen language.
    m_presentation.showBanner(L10n::shared().t(QStringLiteral("已切换语言：%1"), name));
}

void MenuBarExtra::toggleLaunchAtLogin() {
    // The namespace qualifier is needed: inside the class the plain name finds this member, which
    // takes no arguments.
    tessary::toggleLaunchAtLogin(m_presentation, m_launchAtLogin);
    // Reads the state again even if no isEnabledChanged was emitted, so the tick shows what the
    // service reports after the attempt.
    refresh();
}

} // namespace tessary
