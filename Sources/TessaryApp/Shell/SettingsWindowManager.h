// The Settings window: one at most, opened or brought forward from the File menu, hidden while the
// privacy lock is on and shown again at the unlock, like the standalone windows. Closing it
// deletes it, so that it opens on its first tab next time.
#pragma once

#include "Views/Settings/AccountsSettingsView.h"

#include <QObject>
#include <QPointer>

namespace tessary {

class MailViewModel;

class SettingsWindowManager : public QObject {
    Q_OBJECT

public:
    explicit SettingsWindowManager(QObject* parent = nullptr);
    ~SettingsWindowManager() override;

    // The view model the window shows; its lock hides the window.
    void attach(MailViewModel& viewModel);
    // Shows the window (making it first) and brings it forward; refused while locked.
    void open();
    // Closes the window, if any, before the view model it shows goes.
    void closeWindow();

    QWidget* window() const { return m_window; }
    AccountsSettingsView* content() const { return m_content; }
    bool isHiddenForLock() const { return m_hiddenForLock; }

private:
    void onLockChanged();

    QPointer<MailViewModel> m_viewModel;
    QPointer<QWidget> m_window;
    QPointer<AccountsSettingsView> m_content;
    bool m_locked = false;
    bool m_hiddenForLock = false;
};

} // namespace tessary
