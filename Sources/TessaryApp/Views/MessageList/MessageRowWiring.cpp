#include "Views/MessageList/MessageRowWiring.h"

#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/Windows.h"

namespace tessary {

MessageRowCallbacks makeMessageRowCallbacks(MailViewModel& viewModel, const MessageRowInputs& row) {
    // The callbacks hold the view model by pointer and the row; the batch choice is the one the row
    // was built with.
    MailViewModel* vm = &viewModel;
    const MessageRow msg = row.message;
    const bool batch = row.bulkSelectedCount >= 2;
    MessageRowCallbacks c;
    c.onSelect = [vm, msg](Qt::KeyboardModifiers modifiers) { vm->list().handleMessageClick(*msg, modifiers); };
    c.onOpenInNewWindow = [vm, msg] { vm->windows().openMessageInStandaloneWindow(*msg); };
    c.onOpenCorrespondence = [vm, msg] { vm->list().openCorrespondence(*msg); };
    c.onToggleCheck = [vm, msg](Qt::KeyboardModifiers modifiers) {
        if (modifiers.testFlag(Qt::ShiftModifier))
            vm->list().handleMessageClick(*msg, modifiers);
        else
            vm->list().toggleChecked(msg->id);
    };
    c.onToggleRead = [vm, msg, batch] {
        if (batch)
            vm->batchMarkChecked(!msg->isRead);
        else
            vm->toggleRead(*msg);
    };
    c.onToggleStar = [vm, msg, batch] {
        if (batch)
            vm->batchStarChecked(!msg->isStarred);
        else
            vm->toggleStarred(*msg);
    };
    c.onSetLabel = [vm, msg](std::optional<MailLabelColor> label) { vm->setLabel(label, *msg); };
    c.onSnooze = [vm, msg](std::optional<Date> until) { vm->snoozeMessage(*msg, until); };
    c.onArchive = [vm, msg, batch] {
        if (batch)
            vm->batchArchiveChecked();
        else
            vm->archiveMessage(*msg);
    };
    c.onMoveToFolder = [vm, msg](const MailFolder& folder) { vm->moveMessage(*msg, folder); };
    c.onDelete = [vm, msg, batch] {
        if (batch)
            vm->batchDeleteChecked();
        else
            vm->deleteMessage(*msg);
    };
    c.onReply = [vm, msg] { vm->windows().openReply(*msg, false, QString()); };
    c.onForward = [vm, msg] { vm->windows().openForward(*msg); };
    c.onForwardAsAttachment = [vm, msg] { vm->windows().openForwardAsAttachment(*msg); };
    c.onFilterSender = [vm, msg] { vm->list().filterBySender(QString::fromStdString(msg->from.address)); };
    // The label is this fixed text in every language.
    c.onCopySender = [vm, msg] {
        vm->presentation().copyToClipboard(QString::fromStdString(msg->from.address), QStringLiteral("发件人邮箱"));
    };
    c.onExportEML = [vm, msg] { vm->exportMessageToEML(*msg); };
    c.onBlockSender = [vm, msg] { vm->blockSender(*msg, false); };
    c.onBlockDomain = [vm, msg] { vm->blockSender(*msg, true); };
    if (row.canResumeDraft)
        c.onResumeDraft = [vm, msg] { vm->windows().openDraft(*msg); };
    c.onEnterBatchMode = [vm, id = msg->id] { vm->list().startSelectionWith(id); };
    c.onQuickCopy = [vm](const QString& text, const QString& label) { vm->presentation().copyToClipboard(text, label); };
    return c;
}

} // namespace tessary
