/*
 * Decides whether closing the main window hides it, closes it or ends the program, and holds
 * opened URLs until a handler is set. adopt() installs the delegate as a window's event filter, so
 * a close event goes through eventFilter() to windowShouldClose(). forceQuit is the switch shared
 * by these paths: quit(), termination or a close without a tray sets it, and later closes are then
 * allowed. URLs collect in m_pendingURLs until flushPendingURLs() is called with onOpenURLs set.
 */
#include "Shell/AppDelegate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace tessary {
namespace {

// Marks the windows whose close events this delegate decides.
constexpr const char* delegateProperty = "tessaryAppDelegate";

bool hasDelegate(const QWidget* window) { return window->property(delegateProperty).isValid(); }

} // namespace

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent), isSystemTrayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {}

// qobject_cast asks the object's current meta-object, so once destruction has reached ~QWidget the
// cast gives null and the window no longer qualifies.
bool AppDelegate::canBecomeMainWindow(const QWidget* window) {
    return window && window->isWindow() && qobject_cast<const QMainWindow*>(window);
}

void AppDelegate::applicationDidFinishLaunching(bool startHidden) {
    // Otherwise Qt could end the program when the last visible window closes, for example a
    // compose window closed while the main window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate, Qt::UniqueConnection);
    // The session ending: push what waits in its undo window while the session still lets us.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        // Calls the hook directly and leaves m_terminated false, so a real quit afterwards runs it
        // again. The hook must tolerate being run twice.
        if (onWillTerminate) onWillTerminate();
    });
    if (!startHidden) activateApplication();
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(attachDelayMs, this, [self, startHidden] {
        if (self) self->attachMainWindowDelegate(startHidden);
    });
}

void AppDelegate::adopt(QWidget* window) {
    m_mainWindow = window;
    // The marker property limits each window to one filter installation, while m_mainWindow moves
    // to the window adopted last.
    if (!hasDelegate(window)) {
        window->setProperty(delegateProperty, true);
        window->installEventFilter(this);
    }
}

void AppDelegate::attachMainWindowDelegate(bool hideInitially) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A hidden start also accepts a window that was not shown yet; a normal start takes the
        // first visible one.
        if (!canBecomeMainWindow(window) || !(window->isVisible() || hideInitially)) continue;
        adopt(window);
        if (hideInitially) window->hide();
        return;
    }
}

void AppDelegate::showMainWindow() {
    QWidget* window = m_mainWindow;
    if (!window) {
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (canBecomeMainWindow(candidate)) {
                window = candidate;
                break;
            }
        }
    }
    if (!window) return;
    adopt(window);
    // Clears just the minimised bit, so a window that was maximised before comes back maximised.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::activateApplication() {
    // The desktop activates an application through one of its windows.
    if (m_mainWindow && m_mainWindow->isVisible()) {
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

bool AppDelegate::isApplicationActive() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

bool AppDelegate::isMainWindowVisible() const {
    return m_mainWindow && m_mainWindow->isVisible() && !m_mainWindow->isMinimized();
}

void AppDelegate::openURLs(const QList<QUrl>& urls) {
    if (urls.isEmpty()) return;
    if (onOpenURLs) {
        onOpenURLs(urls);
        return;
    }
    m_pendingURLs.append(urls);
}

void AppDelegate::flushPendingURLs() {
    if (m_pendingURLs.isEmpty() || !onOpenURLs) return;
    // The queue is emptied before the handler runs, so a URL queued during the call is neither
    // wiped nor delivered twice.
    const QList<QUrl> urls = std::exchange(m_pendingURLs, {});
    onOpenURLs(urls);
}

bool AppDelegate::windowShouldClose(QWidget* window) {
    if (forceQuit) return true;
    if (window != m_mainWindow && !canBecomeMainWindow(window)) return true;
    if (!isSystemTrayAvailable || !isSystemTrayAvailable()) {
        // Nothing would bring a hidden window back (a desktop without a tray): the close quits,
        // through the same steps as the tray's quit item, once this close has gone through.
        forceQuit = true;
        QMetaObject::invokeMethod(this, &AppDelegate::quit, Qt::QueuedConnection);
        return true;
    }
    m_mainWindow = window;
    window->hide();
    return false;
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && !windowShouldClose(window)) {
            // Returning true keeps the event from the window's own closeEvent(), and the ignored
            // event tells Qt that the close was refused.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::quit() {
    forceQuit = true;
    QCoreApplication::quit();
}

void AppDelegate::applicationWillTerminate() {
    forceQuit = true;
    if (m_terminated) return;
    m_terminated = true;
    if (onWillTerminate) onWillTerminate();
}

} // namespace tessary
