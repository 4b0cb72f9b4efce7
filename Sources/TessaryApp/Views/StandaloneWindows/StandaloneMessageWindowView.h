// The content of a standalone reader window: one message at a time, kept in step with the
// changes made elsewhere (read, star, label, snooze, note), its body, thread and correspondence
// loaded for it, and stepping to the neighbours in the main window's list.
#pragma once

#include "Models/MailMessage.h"
#include "Platform/Uuid.h"
#include "Views/DesignSystem/DeferredRefresh.h"
#include "Views/Reader/ReaderAreas.h"

#include <QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tessary {

class ReaderPaneView;
struct StandaloneReaderInputs;

class StandaloneMessageWindowView final : public QWidget {
    Q_OBJECT

public:
    // What the window's manager gives its view; each does nothing once the manager or window is gone.
    struct WindowHooks {
        std::function<void(const QString& subject)> onUpdateTitle;
        std::function<void(const std::string& messageId)> onUpdateCurrentMessageId;
        std::function<void(std::function<void(int offset)> navigate)> onRegisterNavigate;
        std::function<void()> onCloseWindow;
    };

    // What the hosted reader shows.
    struct Presentation {
        MailMessage message; // the window's message with the live state laid over it
        bool isLoading = false;
        std::vector<MailMessage> threadMessages;
        std::vector<MailMessage> correspondenceMessages;
        bool canGoPrev = false;
        bool canGoNext = false;

        bool operator==(const Presentation&) const = default;
    };

    // The window's reader works on `areas`.
    StandaloneMessageWindowView(const Uuid& windowId, ReaderAreas areas, MailMessage message, WindowHooks hooks,
                                QWidget* parent = nullptr);
    ~StandaloneMessageWindowView() override;

    const MailMessage& currentMessage() const { return m_currentMessage; }
    bool isLoadingBody() const { return m_isLoadingBody; }
    const std::vector<MailMessage>& threadMessages() const { return m_threadMessages; }
    const std::vector<MailMessage>& correspondenceMessages() const { return m_correspondenceMessages; }

    // The window's message with the live state of the list and the reader laid over it.
    MailMessage liveSyncedMessage() const;
    // Where the message stands in the main window's visible list.
    std::optional<std::size_t> currentVisibleIndex() const;
    Presentation presentation() const;

    void navigateAdjacent(int offset);
    // Shows a message chosen from the thread or correspondence lists.
    void showMessage(const MailMessage& message);

    ReaderPaneView* readerView() const { return m_reader; }
    QWidget* lockCover() const { return m_lockCover; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setCurrentMessage(MailMessage message);
    QCoro::Task<> loadCurrentMessage();
    void scheduleRefresh();
    void refresh();
    void applyTint();
    // The shown presentation with this window's callbacks, for the reader.
    StandaloneReaderInputs readerInputs();

    Uuid m_windowId;
    ReaderAreas m_areas;
    WindowHooks m_hooks;
    MailMessage m_currentMessage;
    bool m_isLoadingBody = false;
    std::vector<MailMessage> m_threadMessages;
    std::vector<MailMessage> m_correspondenceMessages;
    std::uint64_t m_loadGeneration = 0;
    DeferredRefresh m_refresh{this, [this] { refresh(); }};
    Presentation m_shown; // what the reader was last given
    ReaderPaneView* m_reader;
    QWidget* m_lockCover;
};

} // namespace tessary
