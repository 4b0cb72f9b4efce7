// Automatic mark-as-read of the message open in the main window: at once, after it has stayed
// selected for a while, or never, as the preference says.
#include "ViewModels/MessageActions.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PreferencesArea.h"

#include <QPointer>

namespace tessary {

bool MessageActions::canAutoMarkReadMainWindow() const {
    return m_context.desktop().isApplicationActive() && !m_lock.isLocked() &&
           m_navigation.selection().kind() != SidebarSelection::Kind::tool &&
           m_context.desktop().isMainWindowVisible();
}

QCoro::Task<> MessageActions::triggerAutoMarkReadIfConfigured(MailMessage message, MailAccount account,
                                                             std::optional<MailFolder> folder) {
    cancelTask(m_delayedMarkReadTask);
    if (message.isRead) co_return;
    switch (m_preferences.autoMarkReadDelay()) {
    case AutoMarkReadDelay::manual:
        co_return;
    case AutoMarkReadDelay::immediate:
        if (canAutoMarkReadMainWindow()) co_await commitAutoMarkRead(std::move(message), std::move(account), std::move(folder));
        co_return;
    case AutoMarkReadDelay::twoSeconds:
    case AutoMarkReadDelay::fiveSeconds:
        break;
    }
    TaskHandle handle;
    m_delayedMarkReadTask = handle;
    // The handle stays stored after the mark ran, until the next trigger or cancellation.
    [](QPointer<MessageActions> self, TaskHandle handle, std::chrono::seconds delay, MailMessage message,
       MailAccount account, std::optional<MailFolder> folder) -> QCoro::Task<> {
        co_await handle.sleepFor(delay);
        if (handle.isCancelled() || !self) co_return;
        if (self->m_reader.selectedMessageId() != message.id) co_return;
        if (!self->canAutoMarkReadMainWindow()) co_return;
        if (self->m_manualReadOverrideIds.contains(message.id)) co_return;
        if (self->m_reader.selectedMessageDetail() && self->m_reader.selectedMessageDetail()->id == message.id &&
            self->m_reader.selectedMessageDetail()->isRead)
            co_return;
        co_await self->commitAutoMarkRead(std::move(message), std::move(account), std::move(folder));
    }(this, handle, std::chrono::seconds(rawValue(m_preferences.autoMarkReadDelay())), std::move(message), std::move(account),
      std::move(folder));
}

QCoro::Task<> MessageActions::commitAutoMarkRead(MailMessage message, MailAccount account,
                                                std::optional<MailFolder> folder) {
    if (!m_context.store() || !m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    // Like any change to a message: shown read and told to the server only once the store holds it.
    LocalChange change{
        .write = [store = m_context.store(), id = message.id] { store->setMessageRead(id, true); },
        .follow = [this, id = message.id] { return refreshCountsAndRow(id, true, std::nullopt); },
        .push = [engine = m_context.engine(), message, account = std::move(account), folder = std::move(folder)] {
            engine->pushRemoteRead(message, true, account, folder);
        },
    };
    co_await runLocalChange(std::move(change));
}

} // namespace tessary
