// The message waiting out its undo-send window: the toast that counts it down and what the toast's
// buttons do. The view model's scheduleSendWithUndo() starts the window; when it ends, or at "send
// now", the message goes to the view model's send.
#pragma once

#include "Models/OutgoingMessage.h"
#include "ViewModels/AreaState.h"
#include "ViewModels/ViewModelRecords.h"
#include "ViewModels/ViewModelTasks.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>
#include <string>

namespace tessary {

class AreaContext;

class SendingArea : public QObject {
    Q_OBJECT

public:
    // Hands the message to `context` to send, or to reopen for editing.
    explicit SendingArea(AreaContext& context);

    // The toast's buttons; both do nothing without a message in its window. Undo reopens the
    // message for editing (the draft it came from stays); "send now" sends it at once.
    void cancelPendingSendAndReopen();
    void sendPendingImmediately();

    // The sends' side (MailViewModel+Sending.cpp).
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

    AreaContext& m_context;
};

} // namespace tessary
