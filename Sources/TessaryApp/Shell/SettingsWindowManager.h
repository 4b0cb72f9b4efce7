// The Settings window: one at most, opened or brought forward from the File menu, hidden while the
// privacy lock is on and shown again at the unlock, like the standalone windows. Closing it
// deletes it, so that it opens on its first tab next time.
#pragma once

#include "Views/Settings/AccountsSettingsView.h"
#include "Views/Workspace/StorageAndICloudView.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace tessary {

class LockArea;

class SettingsWindowManager : public QObject {
    Q_OBJECT

public:
    explicit SettingsWindowManager(QObject* parent = nullptr);
    ~SettingsWindowManager() override;

    // The areas the window shows; `lock` hides the window.
    void attach(LockArea& lock, SettingsAreas areas);
    // The areas of their owner (the view model), its storage page included: that page replaces the
    // data folder, which only the owner can do. A template, as the views' area builders are.
    template <typename Owner> void attach(Owner& owner) {
        attach(owner.lock(), SettingsAreas{.preferences = owner.preferences(),
                                           .presentation = owner.presentation(),
                                           .accounts = owner.accountsArea(),
                                           .workspace = owner.workspace(),
                                           .windows = owner.windows(),
                                           .storage = owner.storage(),
                                           .makeStoragePage = [&owner](QWidget* parent) -> QWidget* {
                                               return new StorageAndICloudView(owner, owner.storage(), {}, false,
                                                                               parent);
                                           }});
    }
    // Shows the window (making it first) and brings it forward; refused while locked.
    void open();
    // Closes the window, if any, before the areas it shows go.
    void closeWindow();

    QWidget* window() const { return m_window; }
    AccountsSettingsView* content() const { return m_content; }
    bool isHiddenForLock() const { return m_hiddenForLock; }

private:
    void onLockChanged();

    QPointer<LockArea> m_lock;
    std::optional<SettingsAreas> m_areas;
    QPointer<QWidget> m_window;
    QPointer<AccountsSettingsView> m_content;
    bool m_locked = false;
    bool m_hiddenForLock = false;
};

} // namespace tessary
