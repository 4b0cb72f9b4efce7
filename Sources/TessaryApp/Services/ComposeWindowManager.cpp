/*
 * Keeps the compose windows in a map by context id and runs their life from creation to deletion.
 * Opening leads to one creation step, which builds the window, gives its content callbacks for
 * registering a close guard and for closing, and records it. A close by the user asks the guard
 * first and is then reported back, while a close ordered through the manager drops the records and
 * detaches the window, so the guard is not asked. Ids of windows hidden by the privacy lock are
 * kept in a set, from which unlocking shows them again.
 */
#include "Services/ComposeWindowManager.h"

#include "Services/StandaloneWindowSupport.h"
#include "ViewModels/MailViewModel.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/StandaloneWindows/ComposeViewPlaceholder.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <utility>

namespace tessary {

// A compose window: asks its manager before a close by the user and reports the close.
class ComposeWindow final : public QWidget {
public:
    ComposeWindow(ComposeWindowManager* manager, const Uuid& id) : QWidget(nullptr, Qt::Window), m_manager(manager), m_id(id) {
        setObjectName(QString::fromStdString(id.string()));
    }
    // After this the window closes without asking or telling anyone.
    void detach() { m_manager = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (m_manager && !m_manager->windowShouldClose(m_id)) {
            // An ignored event leaves the window open with its records untouched.
            event->ignore();
            return;
        }
        event->accept();
        if (ComposeWindowManager* manager = m_manager) {
            // Cleared before the report, so a further close event neither asks nor reports a
            // second time.
            m_manager = nullptr;
            manager->windowWillClose(m_id);
        }
    }

private:
    // Turns null when the manager is destroyed; the window then closes without asking.
    QPointer<ComposeWindowManager> m_manager;
    Uuid m_id;
};

ComposeWindowManager::ComposeWindowManager(QObject* parent) : QObject(parent) {}

ComposeWindowManager::~ComposeWindowManager() {
    // Deletes directly and sends no close event, so no guard is asked. A window that is already
    // gone reads as null, which delete accepts.
    for (auto& [id, window] : m_windows) delete window.data();
}

void ComposeWindowManager::open(const ComposeContext& context, MailViewModel& viewModel) {
    if (viewModel.isLocked()) return;
    if (QWidget* existing = window(context.id)) {
        standalone::bringToFront(existing);
        return;
    }
    create(context, viewModel, false);
}

void ComposeWindowManager::reopen(const ComposeContext& context, MailViewModel& viewModel) {
    if (!viewModel.isLocked()) {
        open(context, viewModel);
        return;
    }
    // An id that already has a window gets no second one, so repeated calls while locked are
    // harmless.
    if (window(context.id)) return; // already waiting for the unlock, or kept as it is
    create(context, viewModel, true);
}

void ComposeWindowManager::create(const ComposeContext& context, MailViewModel& viewModel, bool hiddenUntilUnlock) {
    const Uuid id = context.id;
    auto* window = new ComposeWindow(this, id);
    // The content's callbacks hold this guarded pointer and do nothing once the manager is gone.
    QPointer<ComposeWindowManager> self(this);
    auto* content = new ComposeViewPlaceholder(
        viewModel, context,
        [self, id](CloseGuard guard) {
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
    switch (viewModel.appearance()) {
    case AppAppearance::light: window->setPalette(ColorSchemeController::lightPalette()); break;
    case AppAppearance::dark: window->setPalette(ColorSchemeController::darkPalette()); break;
    // No palette of its own is set, so the window follows the application's.
    case AppAppearance::system: break;
    }

    const bool quoted = context.quotedBlockHTML.has_value();
    const QSize size(quoted ? kQuotedWidth : kPlainWidth, quoted ? kQuotedHeight : kPlainHeight);
    window->setWindowTitle(context.title);
    window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    window->resize(size);

    if (QWidget* main = standalone::currentMainWindow()) {
        const QPoint centre = main->frameGeometry().center();
        // Centred with the requested size, as the window has not been shown yet. Each new window
        // shifts further right and down until the remainder by kCascadeCycle wraps the shift
        // around.
        window->move(centre.x() - size.width() / 2 + m_cascadeOffset, centre.y() - size.height() / 2 + m_cascadeOffset);
        m_cascadeOffset = (m_cascadeOffset + kCascadeStep) % kCascadeCycle;
    } else {
        const QRect area = standalone::visibleArea(nullptr, QRect(0, 0, size.width(), size.height()));
        window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }

    m_windows[id] = window;
    if (hiddenUntilUnlock) {
        // The window is built and recorded but not shown; setPrivacyLocked(false) brings it up.
        m_hiddenForLockWindowIds.insert(id);
        return;
    }
    standalone::bringToFront(window);
}

void ComposeWindowManager::close(const Uuid& id) {
    m_closeGuards.erase(id);
    m_hiddenForLockWindowIds.erase(id);
    const auto found = m_windows.find(id);
    if (found == m_windows.end()) return;
    // Copied out before the erase, which destroys the map's own entry. With the records gone
    // first, a repeated close for the same id returns early.
    QPointer<QWidget> window = found->second;
    m_windows.erase(found);
    if (auto* compose = static_cast<ComposeWindow*>(window.data())) {
        compose->detach();
        compose->close();
        compose->deleteLater();
    }
}

void ComposeWindowManager::setPrivacyLocked(bool locked) {
    if (locked) {
        for (auto& [id, window] : m_windows) {
            // A window that is not on screen is not added here, but ids already waiting stay in
            // the set, so locking twice loses none.
            if (!window || !standalone::isOnScreen(window)) continue;
            m_hiddenForLockWindowIds.insert(id);
            window->hide();
        }
        return;
    }
    // The set is emptied before any window is shown, so a lock that arrives meanwhile records into
    // a fresh one. Ids whose window has gone are skipped.
    const auto hidden = std::exchange(m_hiddenForLockWindowIds, {});
    for (const Uuid& id : hidden) {
        if (QWidget* window = this->window(id)) standalone::orderFrontWithoutActivating(window);
    }
}

bool ComposeWindowManager::isKeyWindowStandalone() const {
    const auto id = standalone::activeWindowId();
    return id && m_windows.contains(*id);
}

QWidget* ComposeWindowManager::window(const Uuid& id) const {
    const auto found = m_windows.find(id);
    // Null means either an unknown id or an entry whose window has been destroyed.
    return found == m_windows.end() ? nullptr : found->second.data();
}

std::vector<Uuid> ComposeWindowManager::windowIds() const {
    std::vector<Uuid> ids;
    for (const auto& [id, window] : m_windows) ids.push_back(id);
    return ids;
}

void ComposeWindowManager::registerCloseGuard(const Uuid& id, CloseGuard guard) { m_closeGuards[id] = std::move(guard); }

bool ComposeWindowManager::windowShouldClose(const Uuid& id) {
    const auto found = m_closeGuards.find(id);
    // A window whose content registered no guard, or an empty one, may close at once.
    if (found == m_closeGuards.end() || !found->second) return true;
    // Copied: the guard may replace itself while it asks.
    const CloseGuard guard = found->second;
    return guard();
}

void ComposeWindowManager::windowWillClose(const Uuid& id) {
    const auto found = m_windows.find(id);
    QPointer<QWidget> window = found == m_windows.end() ? nullptr : found->second;
    if (found != m_windows.end()) m_windows.erase(found);
    m_closeGuards.erase(id);
    m_hiddenForLockWindowIds.erase(id);
    // Deletion is deferred because this is called from the window's own closeEvent, which is still
    // running, and the id passed in is that window's member.
    if (window) window->deleteLater();
}

} // namespace tessary
