#include "Views/MessageList/MessageRowWiring.h"

#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/Windows.h"

namespace tessary {

MessageRowCallbacks makeMessageRowCallbacks(MailViewModel& viewModel, MessageActions& messageActions,
                                            const MessageRowInputs& row) {
    // The callbacks hold the view model and the message actions by pointer and the row; the batch
    // choice is the one the row was built with.
    MailViewModel* vm = &viewModel;
    MessageActions* actions = &messageActions;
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
    c.onToggleRead = [msg, batch, actions] {
        if (batch)
            actions->batchMarkChecked(!msg->isRead);
        else
            actions->toggleRead(*msg);
    };
    c.onToggleStar = [msg, batch, actions] {
        if (batch)
            actions->batchStarChecked(!msg->isStarred);
        else
            actions->toggleStarred(*msg);
    };
    c.onSetLabel = [msg, actions](std::optional<MailLabelColor> label) { actions->setLabel(label, *msg); };
    c.onSnooze = [msg, actions](std::optional<Date> until) { actions->snoozeMessage(*msg, until); };
    c.onArchive = [msg, batch, actions] {
        if (batch)
            actions->batchArchiveChecked();
        else
            actions->archiveMessage(*msg);
    };
    c.onMoveToFolder = [msg, actions](const MailFolder& folder) { actions->moveMessage(*msg, folder); };
    c.onDelete = [msg, batch, actions] {
        if (batch)
            actions->batchDeleteChecked();
        else
            actions->deleteMessage(*msg);
    };
    c.onReply = [vm, msg] { vm->windows().openReply(*msg, false, QString()); };
    c.onForward = [vm, msg] { vm->windows().openForward(*msg); };
    c.onForwardAsAttachment = [vm, msg] { vm->windows().openForwardAsAttachment(*msg); };
    c.onFilterSender = [vm, msg] { vm->list().filterBySender(QString::fromStdString(msg->from.address)); };
    // The label is this fixed text in every language.
    c.onCopySender = [vm, msg] {
        vm->presentation().copyToClipboard(QString::fromStdString(msg->from.address), QStringLiteral("发件人邮箱"));
    };
    c.onExportEML = [msg, actions] { actions->exportMessageToEML(*msg); };
    c.onBlockSender = [msg, actions] { actions->blockSender(*msg, false); };
    c.onBlockDomain = [msg, actions] { actions->blockSender(*msg, true); };
    if (row.canResumeDraft)
        c.onResumeDraft = [vm, msg] { vm->windows().openDraft(*msg); };
    c.onEnterBatchMode = [vm, id = msg->id] { vm->list().startSelectionWith(id); };
    c.onQuickCopy = [vm](const QString& text, const QString& label) { vm->presentation().copyToClipboard(text, label); };
    return c;
}

} // namespace tessary
