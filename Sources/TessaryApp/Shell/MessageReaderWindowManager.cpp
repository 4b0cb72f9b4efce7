/*
 * Opens, places, steps and closes the standalone reader windows. State is kept under one random id
 * for each window: the window itself, the message it shows and the handler that steps it. The view
 * inside a window reports back through hooks that update these records, and a close started by the
 * user or by the program ends in forget(), which drops all of them together. The same id is the
 * window's object name, which is how the active window is matched to its handler.
 */
#include "Shell/MessageReaderWindowManager.h"

#include "Localization/L10n.h"
#include "ViewModels/LockArea.h"
#include "Views/StandaloneWindows/StandaloneMessageWindowView.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tessary {

// A reader window: tells its manager when the user closes it.
class ReaderWindow final : public QWidget {
public:
    ReaderWindow(MessageReaderWindowManager* manager, const Uuid& id) : QWidget(nullptr, Qt::Window), m_manager(manager), m_id(id) {
        setObjectName(QString::fromStdString(id.string()));
    }
    void detach() { m_manager = nullptr; }
    StandaloneMessageWindowView* view = nullptr;

protected:
    // The manager pointer is cleared before the call, so a second close event on the same window
    // sends no second notice. The manager only schedules the deletion, since this object is still
    // handling its event.
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (MessageReaderWindowManager* manager = m_manager) {
            m_manager = nullptr;
            manager->windowWillClose(m_id);
        }
    }

private:
    QPointer<MessageReaderWindowManager> m_manager;
    Uuid m_id;
};

MessageReaderWindowManager::MessageReaderWindowManager(QObject* parent) : QObject(parent) {}

MessageReaderWindowManager::~MessageReaderWindowManager() { m_windows.deleteAll(); }

QString MessageReaderWindowManager::windowTitle(const QString& subject) {
    const QString trimmed = subject.trimmed();
    return trimmed.isEmpty() ? L10n::shared().t(QStringLiteral("（无主题）")) : trimmed;
}

void MessageReaderWindowManager::open(const MailMessage& message, ReaderAreas areas) {
    if (areas.lock.isLocked()) return;
    // Compares with the message each window shows now, which the hook below updates, and not the
    // one it was opened with. An entry whose window is gone is passed over and a new window is
    // made.
    for (const auto& [id, shown] : m_displayedMessageIds) {
        if (shown != message.id) continue;
        if (QWidget* existing = window(id)) {
            standalone::bringToFront(existing);
            return;
        }
    }

    const Uuid id = Uuid::random();
    auto* window = new ReaderWindow(this, id);
    // The hooks hold guarded pointers and test them at each call, so a hook that runs after the
    // manager or the window was destroyed does nothing.
    QPointer<MessageReaderWindowManager> self(this);
    QPointer<QWidget> target(window);
    StandaloneMessageWindowView::WindowHooks hooks{
        [target](const QString& subject) {
            if (target) target->setWindowTitle(windowTitle(subject));
        },
        [self, target, id](const std::string& messageId) {
            if (self && target) self->m_displayedMessageIds[id] = messageId;
        },
        [self, target, id](std::function<void(int)> navigate) {
            if (self && target) self->m_navigateHandlers[id] = std::move(navigate);
        },
        [self, id] {
            if (self) self->close(id);
        },
    };
    window->setWindowTitle(windowTitle(QString::fromStdString(message.subject)));
    window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    window->view = new StandaloneMessageWindowView(id, areas, message, std::move(hooks), window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window->view);

    QWidget* main = standalone::currentMainWindow();
    const QRect area = standalone::visibleArea(main, kFallbackVisibleArea);
    // On the fallback area of 1280 by 820 this gives min(1220, 1000) = 1000 wide and min(760, 780)
    // = 760 high.
    const QSize size(std::min(area.width() - kScreenInset, kWidth), std::min(area.height() - kScreenInset, kHeight));
    window->resize(size);
    if (main) {
        // Right and down by the offset from the centre of the main window, inside the screen area.
        const QPoint centre = main->frameGeometry().center();
        // With the main window centred on (960, 540), a size of 1000 by 780 and an offset of 28,
        // the window goes to x = 960 - 500 + 28 = 488 and y = 540 - 390 + 28 = 178.
        int x = centre.x() - size.width() / 2 + m_cascadeOffset;
        int y = centre.y() - size.height() / 2 + m_cascadeOffset;
        // The size is at least 60 smaller than the area, so the right-hand limit lies at least 60
        // - 16 = 44 past the left edge and never falls below the left margin of 16. The same holds
        // for the height.
        x = std::max(area.left() + kEdgeMargin, std::min(area.left() + area.width() - size.width() - kEdgeMargin, x));
        y = std::max(area.top() + kEdgeMargin, std::min(area.top() + area.height() - size.height() - kEdgeMargin, y));
        window->move(x, y);
        // The offsets run 0, 28, 56, 84, 112 and then 140 % 140 = 0, so the sixth window placed
        // over a main window starts the cascade again.
        m_cascadeOffset = (m_cascadeOffset + kCascadeStep) % kCascadeCycle;
    } else {
        window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }

    m_windows.add(id, window);
    m_displayedMessageIds[id] = message.id;
    standalone::bringToFront(window);
}

// Detaching comes before close(), so the close event finds no manager and does not come back
// through windowWillClose(). The deletion is deferred because the view's own hook can be the
// caller. An id that is not known does nothing.
void MessageReaderWindowManager::close(const Uuid& windowId) {
    const QPointer<QWidget> window = forget(windowId);
    if (auto* reader = static_cast<ReaderWindow*>(window.data())) {
        reader->detach();
        reader->close();
        reader->deleteLater();
    }
}

void MessageReaderWindowManager::windowWillClose(const Uuid& windowId) {
    const QPointer<QWidget> window = forget(windowId);
    if (window) window->deleteLater();
}

QPointer<QWidget> MessageReaderWindowManager::forget(const Uuid& windowId) {
    m_displayedMessageIds.erase(windowId);
    m_navigateHandlers.erase(windowId);
    return m_windows.take(windowId);
}

void MessageReaderWindowManager::setPrivacyLocked(bool locked) { m_windows.setPrivacyLocked(locked); }

bool MessageReaderWindowManager::isKeyWindowStandalone() const { return m_windows.holdsActiveWindow(); }

bool MessageReaderWindowManager::navigateKeyWindow(int offset) {
    const auto id = standalone::activeWindowId();
    if (!id) return false;
    const auto handler = m_navigateHandlers.find(*id);
    if (handler == m_navigateHandlers.end() || !handler->second) return false;
    // Called through a copy, because stepping can make the view register a new handler or close
    // the window, and either would change the stored function while it runs.
    const auto navigate = handler->second;
    navigate(offset);
    return true;
}

QWidget* MessageReaderWindowManager::window(const Uuid& windowId) const { return m_windows.window(windowId); }

StandaloneMessageWindowView* MessageReaderWindowManager::view(const Uuid& windowId) const {
    // The cast holds because open() alone adds to m_windows, and it adds only ReaderWindow
    // objects.
    auto* reader = static_cast<ReaderWindow*>(window(windowId));
    return reader ? reader->view : nullptr;
}

std::vector<Uuid> MessageReaderWindowManager::windowIds() const { return m_windows.ids(); }

std::optional<std::string> MessageReaderWindowManager::displayedMessageId(const Uuid& windowId) const {
    const auto found = m_displayedMessageIds.find(windowId);
    if (found == m_displayedMessageIds.end()) return std::nullopt;
    return found->second;
}

} // namespace tessary
