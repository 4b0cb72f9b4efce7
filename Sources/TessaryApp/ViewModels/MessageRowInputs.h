// What one row of the message list shows, read from the areas: the message, its account and
// badge, the highlight and thread count, the selection and the list's display preferences, the
// move targets and the drag it starts. The list area builds its rows from these; the card draws
// them and the row wiring binds its gestures with them.
#pragma once

#include "Content/SmartContentExtractor.h"
#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Platform/Date.h"
#include "ViewModels/MessageRow.h"
#include "ViewModels/ViewModelEnumerations.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tessary {

class AccountsArea;
class MessageListArea;
class Navigation;
class PreferencesArea;
class ReaderArea;

// The areas a row is read from.
struct MessageRowSources {
    MessageRowSources(const MessageListArea& list, const Navigation& navigation, const PreferencesArea& preferences,
                      const AccountsArea& accounts, const ReaderArea& reader);

    const MessageListArea& list;
    const Navigation& navigation;
    const PreferencesArea& preferences;
    const AccountsArea& accounts;
    const ReaderArea& reader;
};

// Everything a card draws, taken from the areas when the list is built or a card acted on.
struct MessageRowInputs {
    // The listed row itself, shared with the list (none for a section header).
    MessageRow message;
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
MessageRowInputs makeMessageRowInputs(const MessageRowSources& sources, const MessageRow& row);
// The inputs of a message that is no listed row (it gets a row of its own).
MessageRowInputs makeMessageRowInputs(const MessageRowSources& sources, const MailMessage& message);
MessageRowDivider makeMessageRowDivider(const MessageRowSources& sources, const MailMessage& message,
                                        const std::optional<std::string>& nextInSection);

// The ids a drag of this row carries: every checked id when this checked row is one of several
// checked rows in selection mode, else the row's own.
std::vector<std::string> dragMessageIds(const MessageRowSources& sources, const MailMessage& message);

// The one-paragraph preview of a snippet, at most 180 characters.
QString cardPreviewText(const std::string& snippet);

} // namespace tessary
