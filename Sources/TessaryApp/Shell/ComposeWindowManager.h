// The owner of the standalone compose windows: one window per compose context, placed in a
// cascade over the active window, closed only when the compose view's guard allows it, and
// hidden while the privacy lock is on.
#pragma once

#include "ViewModels/DesktopServices.h"
#include "ViewModels/ViewModelRecords.h"
// After the Qt-based headers: moc cannot parse the standard library's concepts header when
// it meets it first.
#include "Shell/StandaloneWindowSupport.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <unordered_map>

namespace tessary {

class LockArea;
struct ComposeAreas;

class ComposeWindowManager final : public QObject, public StandaloneWindowManager {
    Q_OBJECT

public:
    using CloseGuard = std::function<bool()>;

    static constexpr int kPlainWidth = 800;
    static constexpr int kPlainHeight = 640;
    static constexpr int kQuotedWidth = 880;
    static constexpr int kQuotedHeight = 720;
    static constexpr int kMinimumWidth = 660;
    static constexpr int kMinimumHeight = 520;
    static constexpr int kCascadeStep = 28;
    static constexpr int kCascadeCycle = 140;

    explicit ComposeWindowManager(QObject* parent = nullptr);
    ~ComposeWindowManager() override;

    // Opens the context's window over `areas`, or brings the open one forward; nothing while
    // `lock` is on.
    void open(const ComposeContext& context, const LockArea& lock, const ComposeAreas& areas);
    // An unsent message handed back: opens like open(), but under the lock the window is made
    // hidden and shown with the others at the unlock.
    void reopen(const ComposeContext& context, const LockArea& lock, const ComposeAreas& areas);
    // Closes the context's window without asking its guard.
    void close(const Uuid& id);

    void setPrivacyLocked(bool locked) override;
    bool isKeyWindowStandalone() const override;
    bool hasOpenWindows() const override { return !m_windows.empty(); }

    QWidget* window(const Uuid& id) const;
    std::vector<Uuid> windowIds() const;
    bool isHiddenForLock(const Uuid& id) const { return m_windows.isHiddenForLock(id); }
    int cascadeOffset() const { return m_cascadeOffset; }

private:
    friend class ComposeWindow;
    void create(const ComposeContext& context, const ComposeAreas& areas, bool hiddenUntilUnlock);
    void registerCloseGuard(const Uuid& id, CloseGuard guard);
    bool windowShouldClose(const Uuid& id);
    void windowWillClose(const Uuid& id);

    standalone::WindowSet m_windows;
    std::unordered_map<Uuid, CloseGuard> m_closeGuards;
    int m_cascadeOffset = 0;
};

} // namespace tessary
