/*
 * Turns a card's gestures into calls on the areas by filling a struct of std::function members.
 * Each lambda captures just the pointers it needs and, where it concerns a message, that message
 * or its id, so it does not refer back to the row inputs. The areas must outlive the callbacks,
 * because the captured pointers are not guarded.
 */
#include "Views/MessageList/MessageRowWiring.h"

#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/Windows.h"
#include "Views/MessageList/MessageListAreas.h"

namespace tessary {

MessageRowSources rowSources(const MessageListAreas& areas) {
    return MessageRowSources(areas.list, areas.navigation, areas.preferences, areas.accounts, areas.reader);
}

MessageRowCallbacks makeMessageRowCallbacks(const MessageListAreas& areas, const MessageRowInputs& row) {
    // The callbacks hold the areas by pointer and the row; the batch choice is the one the row was
    // built with.
    MessageListArea* list = &areas.list;
    Windows* windows = &areas.windows;
    PresentationArea* presentation = &areas.presentation;
    MessageActions* actions = &areas.actions;
    const MessageRow msg = row.message;
    // From two checked messages on, read, star, archive and delete act on the checked set; with
    // one or none they act on this card's message. The flag is fixed here, so a changed count
    // takes effect only through newly built callbacks.
    const bool batch = row.bulkSelectedCount >= 2;
    MessageRowCallbacks c;
    c.onSelect = [list, msg](Qt::KeyboardModifiers modifiers) { list->handleMessageClick(*msg, modifiers); };
    c.onOpenInNewWindow = [windows, msg] { windows->openMessageInStandaloneWindow(*msg); };
    c.onOpenCorrespondence = [list, msg] { list->openCorrespondence(*msg); };
    // A Shift click on the check box takes the same path as a Shift click on the card, so both
    // treat a range alike.
    c.onToggleCheck = [list, msg](Qt::KeyboardModifiers modifiers) {
        if (modifiers.testFlag(Qt::ShiftModifier))
            list->handleMessageClick(*msg, modifiers);
        else
            list->toggleChecked(msg->id);
    };
    // In a batch, this card sets the direction for all: if it is unread, every checked message is
    // marked read, including those that already are.
    c.onToggleRead = [msg, batch, actions] {
        if (batch)
            actions->batchMarkChecked(!msg->isRead);
        else
            actions->toggleRead(*msg);
    };
    // As with read, the state of this card's star decides whether the whole batch gains or loses
    // it.
    c.onToggleStar = [msg, batch, actions] {
        if (batch)
            actions->batchStarChecked(!msg->isStarred);
        else
            actions->toggleStarred(*msg);
    };
    // Label, snooze and move have no batch branch; they act on this message even when several are
    // checked.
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
    c.onReply = [windows, msg] { windows->openReply(*msg, false, QString()); };
    c.onForward = [windows, msg] { windows->openForward(*msg); };
    c.onForwardAsAttachment = [windows, msg] { windows->openForwardAsAttachment(*msg); };
    c.onFilterSender = [list, msg] { list->filterBySender(QString::fromStdString(msg->from.address)); };
    // The label is this fixed text in every language.
    c.onCopySender = [presentation, msg] {
        presentation->copyToClipboard(QString::fromStdString(msg->from.address), QStringLiteral("发件人邮箱"));
    };
    c.onExportEML = [msg, actions] { actions->exportMessageToEML(*msg); };
    // The same call serves both entries; the flag widens the block from the sender to the domain.
    c.onBlockSender = [msg, actions] { actions->blockSender(*msg, false); };
    c.onBlockDomain = [msg, actions] { actions->blockSender(*msg, true); };
    // Otherwise the function stays empty. Calling an empty std::function throws, so the caller
    // must test it first.
    if (row.canResumeDraft)
        c.onResumeDraft = [windows, msg] { windows->openDraft(*msg); };
    c.onEnterBatchMode = [list, id = msg->id] { list->startSelectionWith(id); };
    c.onQuickCopy = [presentation](const QString& text, const QString& label) {
        presentation->copyToClipboard(text, label);
    };
    return c;
}

} // namespace tessary
