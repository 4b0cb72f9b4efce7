// The recipe every change to messages follows: the store first, then what the user sees, then
// the server in the background. Nothing is shown changed that the store refused.
#include "ViewModels/MessageActions.h"

#include "Localization/L10n.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/PresentationArea.h"

#include <QPointer>

#include <utility>

namespace tessary {

MessageActions::MessageActions(AreaContext& context, Areas areas)
    : m_context(context), m_navigation(areas.navigation), m_accounts(areas.accounts), m_lock(areas.lock),
      m_preferences(areas.preferences), m_presentation(areas.presentation), m_workspace(areas.workspace),
      m_list(areas.list), m_reader(areas.reader) {}

// The coroutines hold the area weakly and end on their own once it is gone; the undo window asleep
// on its timer is cancelled so that it ends on the next turn of the event loop.
MessageActions::~MessageActions() {
    if (m_pendingRemoteMutationFlush) runDetached(std::exchange(m_pendingRemoteMutationFlush, nullptr));
    cancelTask(m_pendingRemoteMutationTask);
}

QCoro::Task<> MessageActions::runLocalChange(LocalChange change) {
    QPointer<MessageActions> self(this);
    try {
        co_await onWorker(change.write);
    } catch (const TessaryError& error) {
        // An earlier removal keeps its undo record and its pending push.
        // Without a row of its own (reading, starring) the error's description stands alone.
        const QString failure = failureText(error);
        if (self)
            m_presentation.showBanner(change.failureRow.isEmpty() ? failure : L10n::shared().t(change.failureRow, failure),
                                       true);
        co_return;
    }
    if (!self) co_return;
    if (change.patchRows) change.patchRows();
    if (change.removal) {
        co_await finishUndoableRemoval(std::move(change.removal->undo), std::move(change.removal->ids),
                                       std::move(change.removal->nextSelection), std::move(change.banner),
                                       std::move(change.push));
        co_return;
    }
    if (change.follow) co_await change.follow();
    if (self && !change.banner.isEmpty()) m_presentation.showBanner(change.banner);
    // The store holds the change: the server hears of it also when the area went away meanwhile.
    if (change.push) runDetached(std::move(change.push));
}

} // namespace tessary
