#include "ViewModels/MessageRowInputs.h"

#include "MIME/HTMLText.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/MessageDragText.h"

namespace tessary {

namespace {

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

std::int64_t bulkCount(const MailViewModel& viewModel, const MailMessage& message) {
    const auto& checked = viewModel.list().checkedMessageIds();
    if (viewModel.list().isSelectionMode() && checked.contains(message.id) && checked.size() >= 2)
        return std::int64_t(checked.size());
    return 0;
}

} // namespace

std::vector<std::string> dragMessageIds(const MailViewModel& viewModel, const MailMessage& message) {
    const auto& checked = viewModel.list().checkedMessageIds();
    if (viewModel.list().isSelectionMode() && checked.contains(message.id) && checked.size() > 1)
        return {checked.begin(), checked.end()};
    return {message.id};
}

MessageRowInputs makeMessageRowInputs(const MailViewModel& viewModel, const MailMessage& message) {
    return makeMessageRowInputs(viewModel, MessageRow(message));
}

MessageRowInputs makeMessageRowInputs(const MailViewModel& viewModel, const MessageRow& listed) {
    const MailMessage& message = *listed;
    MessageRowInputs row;
    row.message = listed;
    row.account = viewModel.accountsArea().account(message.accountId);
    if (row.account)
        row.accountBadgeLabel = viewModel.accountsArea().disambiguatedLabel(*row.account);
    if (viewModel.preferences().showListSmartHighlights()) {
        const auto& highlights = viewModel.list().primaryHighlightsByMessageId();
        if (const auto found = highlights.find(message.id); found != highlights.end())
            row.primarySmartHighlight = found->second;
    }
    row.searchQuery = viewModel.navigation().searchQuery();
    const auto& threads = viewModel.list().threadCountByMessageId();
    if (const auto found = threads.find(message.id); found != threads.end())
        row.threadCount = found->second;
    row.isSelected = viewModel.reader().selectedMessageId() == message.id;
    row.isSelectionMode = viewModel.list().isSelectionMode();
    row.isChecked = viewModel.list().checkedMessageIds().contains(message.id);
    row.bulkSelectedCount = bulkCount(viewModel, message);
    row.showAccountOrigin = isUnifiedMailbox(viewModel.navigation().selection()) &&
                            viewModel.preferences().showListAccountBadge();
    row.density = viewModel.preferences().listDensity();
    row.previewLines = viewModel.preferences().listPreviewLines();
    row.showAvatar = viewModel.preferences().showListAvatars();
    row.subjectFirst = viewModel.preferences().listSubjectFirst();
    row.vibe = viewModel.preferences().visualVibe();
    const auto& folders = viewModel.accountsArea().foldersByAccount();
    if (const auto found = folders.find(message.accountId); found != folders.end()) {
        for (const MailFolder& folder : found->second)
            if (folder.id != message.folderId)
                row.moveTargetFolders.push_back(folder);
    }
    const std::vector<std::string> ids = dragMessageIds(viewModel, message);
    row.dragPayload = messageDragPayload(ids);
    row.dragBadgeCount = std::int64_t(ids.size());
    row.canResumeDraft = message.folderRole == FolderRole::drafts;
    return row;
}

MessageRowDivider makeMessageRowDivider(const MailViewModel& viewModel, const MailMessage& message,
                                        const std::optional<std::string>& nextInSection) {
    MessageRowDivider divider;
    divider.present = nextInSection.has_value();
    divider.leadingInset = viewModel.preferences().showListAvatars() ? 54 : 34;
    const auto& selected = viewModel.reader().selectedMessageId();
    const bool besideSelection =
        selected && (*selected == message.id || (nextInSection && *selected == *nextInSection));
    divider.opacity = besideSelection ? 0 : 1;
    return divider;
}

QString cardPreviewText(const std::string& snippet) {
    constexpr int previewMaxLength = 180;
    return QString::fromStdString(MIMEParser::makeSnippet(snippet, previewMaxLength));
}

} // namespace tessary
