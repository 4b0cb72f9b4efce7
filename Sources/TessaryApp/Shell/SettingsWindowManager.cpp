/*
 * Makes the settings window on demand, hides it while the lock is on and destroys it when closed.
 * attach() has to come first, since open() does nothing without a lock area. The guarded window
 * pointer empties itself when the window is deleted, and that is what tells the next open() to
 * build a new one.
 */
#include "Shell/SettingsWindowManager.h"

#include "Localization/L10n.h"
#include "Shell/StandaloneWindowSupport.h"
#include "ViewModels/LockArea.h"
#include "Views/Settings/AccountsSettingsView.h"

#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <QWidget>

namespace tessary {
namespace {

QString windowTitle() {
    return L10n::shared().t(QStringLiteral("设置"));
}

} // namespace

SettingsWindowManager::SettingsWindowManager(QObject* parent) : QObject(parent) {
    connect(&L10n::shared(), &L10n::preferenceChanged, this, [this] {
        if (m_window) m_window->setWindowTitle(windowTitle());
    });
}

SettingsWindowManager::~SettingsWindowManager() { closeWindow(); }

void SettingsWindowManager::attach(LockArea& lock, SettingsAreas areas) {
    m_lock = &lock;
    m_areas.emplace(std::move(areas));
    // The starting point for onLockChanged(), which acts only when the state differs from this
    // one.
    m_locked = lock.isLocked();
    connect(&lock, &LockArea::changed, this, &SettingsWindowManager::onLockChanged);
}

void SettingsWindowManager::open() {
    if (!m_lock || m_lock->isLocked())
        return;
    if (!m_window) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("settings"));
        window->setWindowTitle(windowTitle());
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_content = new AccountsSettingsView(*m_areas, window);
        layout->addWidget(m_content);
        const QSize size(AccountsSettingsView::kMinimumWidth, AccountsSettingsView::kMinimumHeight);
        window->resize(size);
        // Over the middle of the main window, else of the screen.
        const QRect area = standalone::visibleArea(standalone::currentMainWindow(), QRect(QPoint(), size));
        const QPoint centre = standalone::currentMainWindow() ? standalone::currentMainWindow()->frameGeometry().center()
                                                              : area.center();
        QRect frame(centre - QPoint(size.width() / 2, size.height() / 2), size);
        // A main window near the top or left edge can push the centred frame out of the area: with
        // a height of 600 and a centre at y = 200 the top would be -100, and it is moved to the
        // area's top. The right and bottom edges are not limited.
        frame.moveTop(std::max(frame.top(), area.top()));
        frame.moveLeft(std::max(frame.left(), area.left()));
        window->move(frame.topLeft());
        m_window = window;
        m_hiddenForLock = false;
    }
    standalone::bringToFront(m_window);
}

void SettingsWindowManager::closeWindow() {
    if (m_window) {
        // Gone at once: the areas it shows may be about to go too.
        delete m_window.data();
    }
    m_hiddenForLock = false;
}

void SettingsWindowManager::onLockChanged() {
    // A notice that leaves the lock state unchanged must stop here. While locked, a second pass
    // would find the window already hidden, record it as not visible, and the unlock would not
    // show it again.
    if (!m_lock || m_lock->isLocked() == m_locked)
        return;
    m_locked = m_lock->isLocked();
    if (!m_window)
        return;
    if (m_locked) {
        // Every account, template and the MCP configuration stay out of sight behind the lock.
        m_hiddenForLock = m_window->isVisible();
        m_window->hide();
    } else if (m_hiddenForLock) {
        m_hiddenForLock = false;
        standalone::orderFrontWithoutActivating(m_window);
    }
}

} // namespace tessary
