// The application's delegate: keeps the program running with its main window hidden (closing the
// window hides it until the user quits, where a tray icon can bring it back), brings the window back, queues URLs that arrive before
// start-up can take them, and runs the quit steps. GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace tessary {

class AppDelegate : public QObject {
    Q_OBJECT

public:
    static constexpr int attachDelayMs = 350;

    explicit AppDelegate(QObject* parent = nullptr);

    // Where opened URLs go once start-up has wired it.
    std::function<void(const QList<QUrl>&)> onOpenURLs;
    // Run when the application quits.
    std::function<void()> onWillTerminate;
    // Once true, closing the main window really closes it.
    bool forceQuit = false;
    // Whether a tray icon brings a hidden main window back. Without one, closing the main window
    // quits: a hidden window could not be reached again.
    std::function<bool()> isSystemTrayAvailable;

    // Activates the application unless starting hidden, and adopts the main window a moment later
    // (hiding it when `startHidden`). Also connects the quit and session-end signals.
    void applicationDidFinishLaunching(bool startHidden);
    void attachMainWindowDelegate(bool hideInitially);
    void showMainWindow();
    void flushPendingURLs();
    // URLs opened with the application (a launch of its own, or a later launch forwarded).
    void openURLs(const QList<QUrl>& urls);
    // Sets forceQuit, then asks the application to quit (the quit items of the shell).
    void quit();
    void applicationWillTerminate();

    // What the view model asks of the desktop about the application and its main window.
    void activateApplication();
    bool isApplicationActive() const;
    bool isMainWindowVisible() const;

    QWidget* mainWindow() const { return m_mainWindow; }
    const QList<QUrl>& pendingURLs() const { return m_pendingURLs; }

    // A top-level main window that is not being destroyed.
    static bool canBecomeMainWindow(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The hide-instead-of-close rule: true allows the close.
    bool windowShouldClose(QWidget* window);
    void adopt(QWidget* window);

    QList<QUrl> m_pendingURLs;
    QPointer<QWidget> m_mainWindow;
    bool m_terminated = false;
};

} // namespace tessary
