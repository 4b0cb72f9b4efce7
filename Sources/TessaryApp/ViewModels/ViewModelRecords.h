// The small records the view model keeps in its state and hands to the views. Texts a view shows or
// edits are QString; identifiers and header values keep the library's UTF-8 std::string.
#pragma once

#include "Models/AttachmentCategory.h"
#include "Models/MailMessage.h"
#include "Models/MessageLocalState.h"
#include "Models/OutgoingMessage.h"
#include "Platform/Date.h"
#include "Platform/Uuid.h"
#include "ViewModels/ViewModelEnumerations.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessary {

// What the main window shows: a unified mailbox, one account, one folder or a tool page.
class SidebarSelection {
public:
    // Declaration order; the position feeds the hash first.
    enum class Kind {
        unifiedInbox,
        unread,
        starred,
        todoReminders,
        unifiedSent,
        unifiedDrafts,
        unifiedArchive,
        unifiedTrash,
        account,
        folder,
        tool,
    };

    // One of the eight unified mailboxes (a kind without a value).
    static SidebarSelection mailbox(Kind kind);
    static SidebarSelection account(const Uuid& accountId);
    static SidebarSelection folder(std::string folderId);
    static SidebarSelection tool(WorkspaceToolPage page);

    Kind kind() const { return m_kind; }
    // The value of `account`, `folder` and `tool`; none for the other kinds.
    std::optional<Uuid> accountId() const;
    std::optional<std::string> folderId() const;
    std::optional<WorkspaceToolPage> toolPage() const;

    bool operator==(const SidebarSelection&) const = default;

private:
    SidebarSelection(Kind kind, std::variant<std::monostate, Uuid, std::string, WorkspaceToolPage> value)
        : m_kind(kind), m_value(std::move(value)) {}

    Kind m_kind;
    std::variant<std::monostate, Uuid, std::string, WorkspaceToolPage> m_value;
};

// The transient banner; every notice made is a different notice, even with the same text.
struct BannerNotice {
    Uuid id;
    bool isError = false;
    QString message; // already in the language in effect
    bool canUndoDelete = false;

    // Draws a fresh id.
    static BannerNotice make(bool isError, QString message, bool canUndoDelete);

    bool operator==(const BannerNotice&) const = default;
};

// Everything a compose window starts from.
struct ComposeContext {
    Uuid id;
    std::optional<Uuid> defaultAccountId;
    QString initialTo;
    QString initialCc;
    QString initialSubject;
    QString initialBody;
    std::vector<OutgoingAttachment> initialAttachments;
    std::optional<QString> quotedBlockHTML;
    std::optional<QString> quotedPlainTextFallback;
    std::vector<OutgoingAttachment> quotedInlineAttachments;
    std::optional<QString> quotedSummaryTitle;
    std::optional<std::string> inReplyTo;
    std::optional<std::string> references;
    std::optional<std::string> existingDraftId;
    bool initialSendIndividually = false;
    QString title;

    bool operator==(const ComposeContext&) const = default;
};

// The undo-send toast.
struct PendingScheduledSend {
    Uuid id;
    QString recipientSummary;
    QString accountName;
    int remainingSeconds = 0;

    bool operator==(const PendingScheduledSend&) const = default;
};

// A delete or archive that can still be taken back, with the messages it concerned.
struct UndoableAction {
    enum class Kind { deleted, archived };
    Kind kind = Kind::deleted;
    std::vector<MailMessage> messages;

    bool operator==(const UndoableAction&) const = default;
};

// The attachment-centre filter remembered across a message search started there.
struct AttachmentReturnContext {
    AttachmentCategory category = AttachmentCategory::all;
    QString search;
    std::optional<Uuid> accountId;

    bool operator==(const AttachmentReturnContext&) const = default;
};

} // namespace tessary

template <> struct std::hash<tessary::SidebarSelection> {
    std::size_t operator()(const tessary::SidebarSelection& selection) const noexcept;
};
