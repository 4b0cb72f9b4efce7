// The main window's single keys (j, k, e, s, u, r, a, f, c, "/", "?", the arrows, Return, Delete,
// Escape) and Ctrl+A, without menu items: an application-wide key filter that acts only while the
// main window itself is the active window, nothing covers it and no text has the focus.
#pragma once

#include "Views/MessageList/MessageListAreas.h"

#include <QObject>

class QKeyEvent;
class QWidget;

namespace tessary {

class LockArea;

class KeyboardListMonitor : public QObject {
    Q_OBJECT

public:
    // Watches every key press of the application while it exists. Acts on the list's areas; the
    // lock only gates.
    KeyboardListMonitor(const MessageListAreas& areas, const LockArea& lock, QWidget& mainWindow,
                        QObject* parent = nullptr);

    // True when the key was taken (an action started), false when it goes on as usual.
    bool handleKeyPress(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool passesGate() const;
    bool handleCharacter(QChar character);

    MessageListAreas m_areas;
    const LockArea& m_lock;
    QWidget& m_window;
};

} // namespace tessary
