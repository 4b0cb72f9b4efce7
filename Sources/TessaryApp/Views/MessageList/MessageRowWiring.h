// The one place where a list row's inputs are read from the view model and where each gesture,
// hover button and menu item of a card becomes a view-model call.
#pragma once

#include "Content/SmartContentExtractor.h"
#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Platform/Date.h"
#include "ViewModels/ViewModelEnumerations.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

class MailViewModel;

// Everything a card draws, taken from the view model when the card is drawn or acted on.
struct MessageRowInputs {
    MailMessage message;
    std::optional<MailAccount> account;
    std::optional<QString> accountBadgeLabel;
    std::optional<SmartHighlight> primarySmartHighlight;
    QString searchQuery;
    std::int64_t threadCount = 1;
    bool isSelected = false;
    bool isSelectionMode = false;
    bool isChecked = false;
    // The checked count when this checked row is one of two or more checked rows, else 0.
    std::int64_t bulkSelectedCount = 0;
    bool showAccountOrigin = false;
    ListDensity density = ListDensity::comfortable;
    int previewLines = 1;
    bool showAvatar = false;
    bool subjectFirst = false;
    VisualVibe vibe = VisualVibe::aurora;
    std::vector<MailFolder> moveTargetFolders;
    QString dragPayload;
    std::int64_t dragBadgeCount = 1;
    // A Drafts message: the card offers to resume editing it.
    bool canResumeDraft = false;

    bool operator==(const MessageRowInputs&) const = default;
};

// The hairline under a row: absent after the last row of its section, transparent next to the
// selected row.
struct MessageRowDivider {
    bool present = false;
    double opacity = 1;
    double leadingInset = 34;
    static constexpr double trailingInset = 12;

    bool operator==(const MessageRowDivider&) const = default;
};

// `nextInSection` is the id of the row after this one in its section (none for the last row).
MessageRowInputs makeMessageRowInputs(const MailViewModel& viewModel, const MailMessage& message);
MessageRowDivider makeMessageRowDivider(const MailViewModel& viewModel, const MailMessage& message,
                                        const std::optional<std::string>& nextInSection);

// The ids a drag of this row carries: every checked id when this checked row is one of several
// checked rows in selection mode, else the row's own.
std::vector<std::string> dragMessageIds(const MailViewModel& viewModel, const MailMessage& message);

// The card's callbacks, each bound to the view model with a copy of the row's inputs.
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

MessageRowCallbacks makeMessageRowCallbacks(MailViewModel& viewModel, const MessageRowInputs& row);

} // namespace tessary
