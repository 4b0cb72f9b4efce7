// The thin strip across the top of the main window: the sidebar toggle at the left (after the
// space kept clear at the window's edge), and at the right sync, new message, command palette,
// add account and the preferences menu. Both groups show only while an account exists; the
// empty parts of the strip move the window like a title bar.
#pragma once

#include "Views/MainWindow/PreferencesMenu.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QHBoxLayout;
class QTimer;

namespace tessary {

class AccountsArea;
class SyncArea;
class WindowDragSurface;

// An icon-only button: the symbol turns from secondary to primary and a soft plate appears under
// the pointer.
class CompactTopIconButton : public QAbstractButton {
    Q_OBJECT

public:
    CompactTopIconButton(std::string systemName, QString helpText, QString accessibilityLabel,
                         std::function<void()> action, QWidget* parent = nullptr);

    // Tooltip and accessibility label (the label falls back to the tooltip when empty).
    void setTexts(const QString& helpText, const QString& accessibilityLabel = {});
    bool isHovered() const { return m_isHovered; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string m_systemName;
    bool m_isHovered = false;
};

// The sync button: its label is the sync symbol, or a small spinner while any account syncs,
// always in the secondary colour; the plate shows under the pointer and while pressed.
class TopSyncButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TopSyncButton(QWidget* parent = nullptr);

    void setSyncing(bool syncing);
    bool isSyncing() const { return m_isSyncing; }
    bool isHovered() const { return m_isHovered; }
    bool showsPlate() const { return m_isHovered || isDown(); }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_isSyncing = false;
    bool m_isHovered = false;
    int m_spinnerAngle = 0;
    QTimer* m_spinnerClock;
};

// The preferences menu button: no plate; each click builds the menu from the state at that moment.
class PreferencesMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PreferencesMenuButton(const PreferencesMenuAreas& areas, QWidget* parent = nullptr);

    // The menu open now (or last opened); null before the first click.
    QMenu* menu() const { return m_menu; }
    QSize sizeHint() const override { return {24, 24}; }

signals:
    void menuShown(QMenu* menu);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    PreferencesMenuAreas m_areas;
    QPointer<QMenu> m_menu;
};

class TopChromeBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 34;
    // Kept free of controls at the left end of the bar.
    static constexpr int kLeadingClearance = 74;

    // The bar's buttons and its preferences menu work on `areas`; it shows while `accounts` holds an
    // account and spins while `accounts` syncs one. `showSidebar` reads and `setShowSidebar` writes
    // the root view's sidebar state.
    TopChromeBar(const PreferencesMenuAreas& areas, const AccountsArea& accounts, SyncArea& sync,
                 std::function<bool()> showSidebar, std::function<void(bool)> setShowSidebar,
                 QWidget* parent = nullptr);

    // Re-reads accounts, sync state, the sidebar state and the texts.
    void refresh();

    CompactTopIconButton* sidebarToggle() const { return m_sidebarToggle; }
    TopSyncButton* syncButton() const { return m_syncButton; }
    CompactTopIconButton* composeButton() const { return m_composeButton; }
    CompactTopIconButton* paletteButton() const { return m_paletteButton; }
    CompactTopIconButton* addAccountButton() const { return m_addAccountButton; }
    PreferencesMenuButton* preferencesButton() const { return m_preferencesButton; }
    QWidget* controlRow() const { return m_controlRow; }
    WindowDragSurface* dragSurface() const { return m_dragSurface; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void toggleSidebar();

    PreferencesMenuAreas m_areas;
    const AccountsArea& m_accounts;
    std::function<bool()> m_showSidebar;
    std::function<void(bool)> m_setShowSidebar;
    WindowDragSurface* m_dragSurface;
    CompactTopIconButton* m_sidebarToggle;
    QWidget* m_controlRow;
    TopSyncButton* m_syncButton;
    CompactTopIconButton* m_composeButton;
    CompactTopIconButton* m_paletteButton;
    CompactTopIconButton* m_addAccountButton;
    PreferencesMenuButton* m_preferencesButton;
};

} // namespace tessary
