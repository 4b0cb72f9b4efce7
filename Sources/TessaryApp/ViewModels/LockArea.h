// The privacy lock: whether the main window and the other windows are covered, and what the last
// unlock attempt said. Locking, unlocking and switching the lock preference go through the intents.
#pragma once

#include "ViewModels/AreaState.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace tessary {

class AreaContext;
class PreferencesArea;

class LockArea : public QObject {
    Q_OBJECT

public:
    // Authenticates through `context`'s desktop and tells it of every change; switches the lock
    // preference of `preferences`.
    LockArea(AreaContext& context, PreferencesArea& preferences);

    bool isLocked() const { return m_isLocked; }
    // Whether the lock was in force when the program last ended, however it ended.
    static bool wasInForceAtExit();

    // Locks at once, whatever the lock preference says.
    void lockNow();
    // The lock at start-up, before any mail is loaded.
    void lockAtLaunch() { setIsLocked(true); }
    // Asks the owner to authenticate; unlocks on success, keeps the failure's text otherwise.
    QCoro::Task<> unlock();
    // Switches the lock preference after the owner has authenticated.
    QCoro::Task<> toggleEnabled();

signals:
    void changed();

private:
    friend struct MailViewModelProbe;

    // Emits only on a change; then a pending automatic mark-as-read ends (when locking) and the
    // reader and compose windows and the notifications follow.
    void setIsLocked(bool locked);
    bool m_isLocked = false;
    TESSARY_AREA_STATE(std::optional<QString>, lockErrorMessage, setLockErrorMessage, changed);

    AreaContext& m_context;
    PreferencesArea& m_preferences;
};

} // namespace tessary
