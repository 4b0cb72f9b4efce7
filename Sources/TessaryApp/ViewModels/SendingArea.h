// Sending with an undo window: the message waits 5 or 10 s (or not at all) while the toast counts
// it down, then goes out through the engine; undo reopens it, a failure reopens it with the error.
// The toast's buttons and the send itself, which the scheduled sends use too; the scheduled sends
// with the dispatcher that sends the due ones and raises the due snooze reminders.
#pragma once

#include "Models/OutgoingMessage.h"
#include "ViewModels/AreaState.h"
#include "ViewModels/ViewModelRecords.h"
#include "ViewModels/ViewModelTasks.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>

namespace tessary {

class AccountsArea;
class AreaContext;
class PreferencesArea;
class WorkspaceArea;

class SendingArea : public QObject {
    Q_OBJECT

public:
    // Sends through `context`'s engine from the accounts of `accounts`, with the undo window that
    // `preferences` sets, and hands a cancelled or failed message back to `context` to reopen. The
    // queue of scheduled sends it keeps is `workspace`'s.
    SendingArea(AreaContext& context, AccountsArea& accounts, PreferencesArea& preferences, WorkspaceArea& workspace);
    // The dispatcher asleep between its passes ends on the next turn of the event loop.
    ~SendingArea() override;

    // Returns once the message is sent (no window) or its window has started (the toast shows it);
    // throws when it cannot start (the compose window then stays open).
    QCoro::Task<> scheduleSendWithUndo(OutgoingMessage message, std::optional<std::string> existingDraftId);
    // At quit: a message still in its undo window is not sent but kept as a local draft (the draft it
    // came from replaced), waiting at most 4 s for the store.
    void keepPendingSendAsDraftSynchronously();
    // Sends through the engine, then reloads and shows the banner; what the send throws reaches
    // the caller.
    QCoro::Task<> sendOutgoingMessage(OutgoingMessage message);
    // The same send for a caller that carries on after a failure: the failure's text, or none once
    // the message is out.
    QCoro::Task<std::optional<QString>> sendOutgoingMessageOrFailure(OutgoingMessage message);
    // Removes the stored draft a sent message came from; a failure leaves it, silently.
    QCoro::Task<> deleteDraftIfNeeded(std::optional<std::string> draftId);

    // The toast's buttons; both do nothing without a message in its window. Undo reopens the
    // message for editing (the draft it came from stays); "send now" sends it at once.
    void cancelPendingSendAndReopen();
    void sendPendingImmediately();

    // The message in its window and the stored draft it came from.
    struct Payload {
        OutgoingMessage draft;
        std::optional<std::string> existingDraftId;
    };
    // Shows the toast for `seconds` and counts it down, then sends the message. A message still in
    // its window goes out first.
    void beginUndoWindow(Payload payload, QString accountName, int seconds);
    // Ends the window (the countdown stops, the toast goes) and hands back its message, if any.
    std::optional<Payload> takePending();

    // ---- Scheduled sends (SendingArea+Scheduled.cpp)
    // Queues the message in the store; throws when it cannot (no store, no sending account, a store
    // error), and the compose window then stays open.
    QCoro::Task<> scheduleFutureSend(OutgoingMessage message, Date at, std::optional<std::string> existingDraftId);
    // Takes the job off the queue and reopens its message for editing.
    QCoro::Task<> cancelScheduledSend(ScheduledSendJob job);
    QCoro::Task<> sendScheduledNow(ScheduledSendJob job);
    // The dispatcher: every 20 s the due jobs are sent and the due snooze reminders raised. A start
    // replaces the running one; the background loops' stop ends it.
    void startScheduledSendDispatcher();
    void stopScheduledSendDispatcher();

private:
    // Sends a message whose undo window is over; a failure shows the error and reopens it.
    QCoro::Task<> deliverPendingSend(OutgoingMessage draft, std::optional<std::string> existingDraftId);
    QCoro::Task<> runScheduledSendPass(TaskHandle handle);
    // A failed scheduled send kept as a local draft in place of the one it came from.
    QCoro::Task<> keepUnsentAsDraft(OutgoingMessage message, std::optional<std::string> existingDraftId);

signals:
    void changed();

private:
    friend struct MailViewModelProbe;

    // The undo-send toast; only the window above shows and counts it.
    TESSARY_AREA_OWN_STATE(std::optional<PendingScheduledSend>, pendingSend, setPendingSend, changed);

    std::optional<Payload> m_payload;
    std::optional<TaskHandle> m_countdown;
    // One step of the countdown (tests shorten it).
    std::chrono::milliseconds m_step{1000};

    std::optional<TaskHandle> m_scheduledSendPollTask;
    // The dispatcher's pause (tests shorten it).
    std::chrono::milliseconds m_scheduledSendPeriod{20000};
    // Due jobs whose stored row the store could not remove: already sent or tried, never again.
    std::unordered_set<Uuid> m_dispatchedScheduledSendIds;
    // Due snoozes the store could not clear: announced once, not at every pass.
    std::unordered_set<std::string> m_announcedUnclearedSnoozeIds;

    AreaContext& m_context;
    AccountsArea& m_accounts;
    PreferencesArea& m_preferences;
    WorkspaceArea& m_workspace;
};

} // namespace tessary
