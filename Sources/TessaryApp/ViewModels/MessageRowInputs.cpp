/*
 * Gathers what one message card shows into a value that can be compared with an earlier one,
 * reading the areas behind MessageRowSources through const references and keeping no state of its
 * own. Account, highlight, thread count and folders are looked up by id, then the selection and
 * the display preferences are added. The ids a drag carries are worked out once and feed both its
 * payload and its badge. The divider is built apart, since it also needs the id of the following
 * row. The results are snapshots: a change in an area shows only once they are built again.
 */
#include "ViewModels/MessageRowInputs.h"

#include "MIME/HTMLText.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/MessageDragText.h"

namespace tessary {

namespace {

// Names the kinds that are not unified; a kind added later falls into the default and counts as
// unified, so its rows show their account when the badge preference is on.
bool isUnifiedMailbox(const SidebarSelection& selection) {
    using Kind = SidebarSelection::Kind;
    switch (selection.kind()) {
    case Kind::account:
    case Kind::folder:
    case Kind::tool:
        return false;
    default:
        return true;
    }
}

// A single checked row yields 0, not 1; with three checked, those three rows get 3 and the
// unchecked rows 0.
std::int64_t bulkCount(const MessageRowSources& sources, const MailMessage& message) {
    const auto& checked = sources.list.checkedMessageIds();
    if (sources.list.isSelectionMode() && checked.contains(message.id) && checked.size() >= 2)
        return std::int64_t(checked.size());
    return 0;
}

} // namespace

// The result holds at least the row's own id. Several checked ids come in the iteration order of
// the checked set, which need not be the order on screen.
std::vector<std::string> dragMessageIds(const MessageRowSources& sources, const MailMessage& message) {
    const auto& checked = sources.list.checkedMessageIds();
    if (sources.list.isSelectionMode() && checked.contains(message.id) && checked.size() > 1)
        return {checked.begin(), checked.end()};
    return {message.id};
}

MessageRowInputs makeMessageRowInputs(const MessageRowSources& sources, const MailMessage& message) {
    // The new row holds its own copy of the message, so it is equal to the listed row but fails
    // isSameRowAs, and comparing the two reads the contents.
    return makeMessageRowInputs(sources, MessageRow(message));
}

MessageRowInputs makeMessageRowInputs(const MessageRowSources& sources, const MessageRow& listed) {
    // Dereferences the shared pointer, so `listed` must hold a message; a default-made row must
    // not be passed.
    const MailMessage& message = *listed;
    MessageRowInputs row;
    row.message = listed;
    row.account = sources.accounts.account(message.accountId);
    if (row.account)
        row.accountBadgeLabel = sources.accounts.disambiguatedLabel(*row.account);
    if (sources.preferences.showListSmartHighlights()) {
        const auto& highlights = sources.list.primaryHighlightsByMessageId();
        if (const auto found = highlights.find(message.id); found != highlights.end())
            row.primarySmartHighlight = found->second;
    }
    row.searchQuery = sources.navigation.searchQuery();
    const auto& threads = sources.list.threadCountByMessageId();
    // A message missing from the map keeps the default count of 1.
    if (const auto found = threads.find(message.id); found != threads.end())
        row.threadCount = found->second;
    row.isSelected = sources.reader.selectedMessageId() == message.id;
    row.isSelectionMode = sources.list.isSelectionMode();
    row.isChecked = sources.list.checkedMessageIds().contains(message.id);
    row.bulkSelectedCount = bulkCount(sources, message);
    row.showAccountOrigin = isUnifiedMailbox(sources.navigation.selection()) &&
                            sources.preferences.showListAccountBadge();
    row.density = sources.preferences.listDensity();
    row.previewLines = sources.preferences.listPreviewLines();
    row.showAvatar = sources.preferences.showListAvatars();
    row.subjectFirst = sources.preferences.listSubjectFirst();
    row.vibe = sources.preferences.visualVibe();
    const auto& folders = sources.accounts.foldersByAccount();
    // Move targets come from the message's own account only, without the folder it is already in;
    // an unknown account leaves the list empty.
    if (const auto found = folders.find(message.accountId); found != folders.end()) {
        for (const MailFolder& folder : found->second)
            if (folder.id != message.folderId)
                row.moveTargetFolders.push_back(folder);
    }
    const std::vector<std::string> ids = dragMessageIds(sources, message);
    row.dragPayload = messageDragPayload(ids);
    row.dragBadgeCount = std::int64_t(ids.size());
    row.canResumeDraft = message.folderRole == FolderRole::drafts;
    return row;
}

MessageRowDivider makeMessageRowDivider(const MessageRowSources& sources, const MailMessage& message,
                                        const std::optional<std::string>& nextInSection) {
    MessageRowDivider divider;
    divider.present = nextInSection.has_value();
    divider.leadingInset = sources.preferences.showListAvatars() ? 54 : 34;
    const auto& selected = sources.reader.selectedMessageId();
    // The selected row clears the line below it and the one above: with A, B, C in a section and B
    // selected, A matches through `nextInSection` and B through its own id, so both get opacity 0
    // while `present` stays true.
    const bool besideSelection =
        selected && (*selected == message.id || (nextInSection && *selected == *nextInSection));
    divider.opacity = besideSelection ? 0 : 1;
    return divider;
}

MessageRowSources::MessageRowSources(const MessageListArea& list, const Navigation& navigation,
                                     const PreferencesArea& preferences, const AccountsArea& accounts,
                                     const ReaderArea& reader)
    : list(list), navigation(navigation), preferences(preferences), accounts(accounts), reader(reader) {}

QString cardPreviewText(const std::string& snippet) {
    constexpr int previewMaxLength = 180;
    return QString::fromStdString(MIMEParser::makeSnippet(snippet, previewMaxLength));
}

} // namespace tessary
