// What a standalone reader window hands the reader it hosts: the window's own message and lists,
// whether it can step, and the window's callbacks. The main window's reader takes none of this.
#pragma once

#include "Models/MailMessage.h"
#include "Platform/Uuid.h"

#include <functional>
#include <vector>

namespace tessary {

struct StandaloneReaderInputs {
    // Also the window's objectName (canonical text), so the reader can tell whether its window is active.
    Uuid windowId;
    MailMessage message; // kept in step with the view model's copy
    bool isLoading = false;
    std::vector<MailMessage> threadMessages;
    std::vector<MailMessage> correspondenceMessages;
    bool canGoPrev = false;
    bool canGoNext = false;

    bool operator==(const StandaloneReaderInputs&) const = default;
};

struct StandaloneReaderCallbacks {
    std::function<void()> onPrev;
    std::function<void()> onNext;
    std::function<void()> onClose;
    std::function<void(const MailMessage&)> onSelectMessage;
};

} // namespace tessary
