// The one place where each gesture, hover button and menu item of a card becomes an area's call,
// bound with the row's inputs.
#pragma once

#include "Models/MailFolder.h"
#include "Platform/Date.h"
#include "ViewModels/MessageRowInputs.h"

#include <QString>

#include <functional>
#include <optional>

namespace tessary {

struct MessageListAreas;

// The card's callbacks, each bound to the list's areas with a copy of the row's inputs.
struct MessageRowCallbacks {
    std::function<void(Qt::KeyboardModifiers)> onSelect;
    std::function<void()> onOpenInNewWindow;
    std::function<void()> onOpenCorrespondence;
    // Takes the modifiers of the event being handled (Shift extends the range instead).
    std::function<void(Qt::KeyboardModifiers)> onToggleCheck;
    std::function<void()> onToggleRead;
    std::function<void()> onToggleStar;
    std::function<void(std::optional<MailLabelColor>)> onSetLabel;
    std::function<void(std::optional<Date>)> onSnooze;
    std::function<void()> onArchive;
    std::function<void(const MailFolder&)> onMoveToFolder;
    std::function<void()> onDelete;
    std::function<void()> onReply;
    std::function<void()> onForward;
    std::function<void()> onForwardAsAttachment;
    std::function<void()> onFilterSender;
    std::function<void()> onCopySender;
    std::function<void()> onExportEML;
    std::function<void()> onBlockSender;
    std::function<void()> onBlockDomain;
    // Set only for a Drafts message.
    std::function<void()> onResumeDraft;
    std::function<void()> onEnterBatchMode;
    std::function<void(const QString& text, const QString& label)> onQuickCopy;
};

MessageRowCallbacks makeMessageRowCallbacks(const MessageListAreas& areas, const MessageRowInputs& row);

} // namespace tessary
