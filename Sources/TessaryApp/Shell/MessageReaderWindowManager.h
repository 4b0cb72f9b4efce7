// The owner of the standalone reader windows: opens a window per message (or brings forward the
// one showing it), places it in a cascade over the active window within the screen, follows the
// message each window shows, steps the active one for the menu, and hides them all while the
// privacy lock is on.
#pragma once

#include "Models/MailMessage.h"
#include "Platform/Uuid.h"
#include "Shell/StandaloneWindowSupport.h"
#include "ViewModels/DesktopServices.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <string>
#include <unordered_map>

namespace tessary {

class StandaloneMessageWindowView;
struct ReaderAreas;

class MessageReaderWindowManager final : public QObject, public StandaloneWindowManager {
    Q_OBJECT

public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 780;
    static constexpr int kMinimumWidth = 740;
    static constexpr int kMinimumHeight = 560;
    static constexpr int kScreenInset = 60;  // the window is at most this much smaller than the screen area
    static constexpr int kEdgeMargin = 16;   // closest a placed window comes to the screen area's edges
    static constexpr int kCascadeStep = 28;
    static constexpr int kCascadeCycle = 140;
    // The area used when there is no screen at all.
    static constexpr QRect kFallbackVisibleArea{80, 80, 1280, 820};

    explicit MessageReaderWindowManager(QObject* parent = nullptr);
    ~MessageReaderWindowManager() override;

    // Opens a window for the message, or brings forward the one showing it; nothing while locked.
    // The window's reader works on `areas`.
    void open(const MailMessage& message, ReaderAreas areas);
    // Closes the window without a close notification reaching the manager.
    void close(const Uuid& windowId);

    void setPrivacyLocked(bool locked) override;
    bool isKeyWindowStandalone() const override;
    bool hasOpenWindows() const override { return !m_windows.empty(); }
    // Steps the active reader window's message; false when the active window is no reader.
    bool navigateKeyWindow(int offset) override;

    // The window's title for a subject: trimmed, or the no-subject text.
    static QString windowTitle(const QString& subject);

    QWidget* window(const Uuid& windowId) const;
    StandaloneMessageWindowView* view(const Uuid& windowId) const;
    std::vector<Uuid> windowIds() const;
    std::optional<std::string> displayedMessageId(const Uuid& windowId) const;
    bool isHiddenForLock(const Uuid& windowId) const { return m_windows.isHiddenForLock(windowId); }
    int cascadeOffset() const { return m_cascadeOffset; }

private:
    friend class ReaderWindow;
    void windowWillClose(const Uuid& windowId);
    // Forgets everything of the window; returns it (null when gone).
    QPointer<QWidget> forget(const Uuid& windowId);

    standalone::WindowSet m_windows;
    std::unordered_map<Uuid, std::string> m_displayedMessageIds;
    std::unordered_map<Uuid, std::function<void(int)>> m_navigateHandlers;
    int m_cascadeOffset = 0;
};

} // namespace tessary
