/*
 * Creates the standalone compose windows, one per context id, and keeps each window in m_windows
 * and its close guard in m_closeGuards under that id. create() gives the compose sheet two
 * callbacks, one to register a guard and one to close its window. A close by the user runs from
 * closeEvent() through windowShouldClose() to windowWillClose(), while close() detaches the window
 * first and so bypasses the guard. Under the privacy lock open() does nothing, whereas reopen()
 * prepares a window that stays hidden.
 */
#include "Shell/ComposeWindowManager.h"

#include "ViewModels/LockArea.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/Compose/ComposeSheet.h"
#include "Views/DesignSystem/ColorSchemeController.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <utility>

namespace tessary {

// A compose window: asks its manager before a close by the user and reports the close.
class ComposeWindow final : public QWidget {
public:
    ComposeWindow(ComposeWindowManager* manager, const Uuid& id) : QWidget(nullptr, Qt::Window), m_manager(manager), m_id(id) {
        // The name lets standalone::windowId() read the id back from a plain QWidget.
        setObjectName(QString::fromStdString(id.string()));
    }
    // After this the window closes without asking or telling anyone.
    void detach() { m_manager = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (m_manager && !m_manager->windowShouldClose(m_id)) {
            event->ignore();
            return;
        }
        event->accept();
        if (ComposeWindowManager* manager = m_manager) {
            // Cleared before the report, so a further close event finds no manager and the close
            // is reported once.
            m_manager = nullptr;
            manager->windowWillClose(m_id);
        }
    }

private:
    QPointer<ComposeWindowManager> m_manager;
    Uuid m_id;
};

ComposeWindowManager::ComposeWindowManager(QObject* parent) : QObject(parent) {}

// The windows have no parent widget, so Qt's parent-child ownership would not remove them with the
// manager.
ComposeWindowManager::~ComposeWindowManager() { m_windows.deleteAll(); }

void ComposeWindowManager::open(const ComposeContext& context, const LockArea& lock, const ComposeAreas& areas) {
    if (lock.isLocked()) return;
    // For an id that is already open, the context and areas passed in are not applied; the window
    // keeps its content.
    if (QWidget* existing = window(context.id)) {
        standalone::bringToFront(existing);
        return;
    }
    create(context, areas, false);
}

void ComposeWindowManager::reopen(const ComposeContext& context, const LockArea& lock, const ComposeAreas& areas) {
    if (!lock.isLocked()) {
        open(context, lock, areas);
        return;
    }
    if (window(context.id)) return; // already waiting for the unlock, or kept as it is
    create(context, areas, true);
}

void ComposeWindowManager::create(const ComposeContext& context, const ComposeAreas& areas, bool hiddenUntilUnlock) {
    const Uuid id = context.id;
    auto* window = new ComposeWindow(this, id);
    // The sheet's callbacks hold a guarded pointer and a copy of the id, so a call after the
    // manager is gone does nothing.
    QPointer<ComposeWindowManager> self(this);
    auto* content = new ComposeSheet(
        areas, context,
        [self, id](CloseGuard guard) {
            // This writes to the guard map alone, so a guard can be registered even before the
            // window is added to m_windows.
            if (self) self->registerCloseGuard(id, std::move(guard));
        },
        [self, id] {
            if (self) self->close(id);
        },
        window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    // The scheme asked for now stays with the window while it is open.
    switch (areas.preferences.appearance()) {
    case AppAppearance::light: window->setPalette(ColorSchemeController::lightPalette()); break;
    case AppAppearance::dark: window->setPalette(ColorSchemeController::darkPalette()); break;
    // No palette is set here, so the window goes on following the application's palette.
    case AppAppearance::system: break;
    }

    const bool quoted = context.quotedBlockHTML.has_value();
    const QSize size(quoted ? kQuotedWidth : kPlainWidth, quoted ? kQuotedHeight : kPlainHeight);
    window->setWindowTitle(context.title);
    window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    window->resize(size);

    if (QWidget* main = standalone::currentMainWindow()) {
        const QPoint centre = main->frameGeometry().center();
        // Centres the new window on the active one, then shifts it by the cascade. A plain 800 x
        // 640 window over a centre of (1000, 700) with offset 28 goes to (628, 408).
        window->move(centre.x() - size.width() / 2 + m_cascadeOffset, centre.y() - size.height() / 2 + m_cascadeOffset);
        // The offset runs 0, 28, 56, 84, 112 and then wraps to 0, so the cascade has five
        // positions.
        m_cascadeOffset = (m_cascadeOffset + kCascadeStep) % kCascadeCycle;
    } else {
        // With no active window the new one is centred on the primary screen, and the cascade
        // offset is neither used nor advanced.
        const QRect area = standalone::visibleArea(nullptr, QRect(0, 0, size.width(), size.height()));
        window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }

    m_windows.add(id, window);
    if (hiddenUntilUnlock) {
        m_windows.markHiddenUntilUnlock(id);
        return;
    }
    standalone::bringToFront(window);
}

void ComposeWindowManager::close(const Uuid& id) {
    // The sheet can call this from its own code through the callback above, so the window is
    // deleted later, once that code has returned. Detaching before close() makes closeEvent()
    // accept without consulting or notifying the manager.
    m_closeGuards.erase(id);
    const QPointer<QWidget> window = m_windows.take(id);
    // The cast holds because create() is the one place that adds to m_windows, and it adds a
    // ComposeWindow.
    if (auto* compose = static_cast<ComposeWindow*>(window.data())) {
        compose->detach();
        compose->close();
        compose->deleteLater();
    }
}

void ComposeWindowManager::setPrivacyLocked(bool locked) { m_windows.setPrivacyLocked(locked); }

bool ComposeWindowManager::isKeyWindowStandalone() const { return m_windows.holdsActiveWindow(); }

QWidget* ComposeWindowManager::window(const Uuid& id) const { return m_windows.window(id); }

std::vector<Uuid> ComposeWindowManager::windowIds() const { return m_windows.ids(); }

void ComposeWindowManager::registerCloseGuard(const Uuid& id, CloseGuard guard) { m_closeGuards[id] = std::move(guard); }

bool ComposeWindowManager::windowShouldClose(const Uuid& id) {
    const auto found = m_closeGuards.find(id);
    // A window whose sheet registered no guard, or an empty one, may close freely.
    if (found == m_closeGuards.end() || !found->second) return true;
    // Copied: the guard may replace itself while it asks.
    const CloseGuard guard = found->second;
    return guard();
}

void ComposeWindowManager::windowWillClose(const Uuid& id) {
    const QPointer<QWidget> window = m_windows.take(id);
    m_closeGuards.erase(id);
    // Runs inside the window's own closeEvent(), so an immediate delete would destroy the object
    // whose method is still executing.
    if (window) window->deleteLater();
}

} // namespace tessary
