/*
 * Turns the list's areas and one message into a ready QMenu: the message becomes row inputs, the
 * inputs become a set of callbacks, and the actions and submenus are hung on those callbacks.
 * Titles, ticks, icons and the choice of entries are settled while the menu is built, whereas the
 * callbacks run later, at a click. For that reason the lambdas here capture by value, since the
 * row inputs and callbacks are locals that are gone once the menu is returned.
 */
#include "Views/MessageList/MessageCardMenu.h"

#include "Localization/L10n.h"
#include "ViewModels/LocalizedNames.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/SnoozePreset.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/MessageListAreas.h"
#include "Views/MessageList/MessageListTexts.h"
#include "Views/MessageList/MessageRowWiring.h"

#include <QMenu>

namespace tessary {

namespace {

QColor menuIconColor(const QPalette& palette) { return primaryColor(palette, 0.75); }

} // namespace

QMenu* makeMessageCardMenu(const MessageListAreas& areas, const MailMessage& shown, QWidget* parent) {
    const MessageRowInputs row = makeMessageRowInputs(rowSources(areas), shown);
    const MessageRowCallbacks c = makeMessageRowCallbacks(areas, row);
    const MailMessage& message = row.message;
    auto* menu = new QMenu(parent);
    const QColor iconColor = menuIconColor(parent ? parent->palette() : QPalette());
    // The receiver `into` also serves as the context of the connection, which therefore ends with
    // the menu or submenu that owns the action. The action is returned so that an icon or a
    // property can be added to it.
    const auto add = [](QMenu* into, const QString& text, std::function<void()> action) {
        QAction* item = into->addAction(actionText(text));
        QObject::connect(item, &QAction::triggered, into, [action = std::move(action)] { action(); });
        return item;
    };
    // An empty resume callback means there is no draft to resume, and the first entry then opens
    // the message in a new window.
    if (c.onResumeDraft)
        add(menu, ListText::menuResumeDraft.text(), c.onResumeDraft);
    else
        add(menu, ListText::menuOpenWindow.text(), c.onOpenInNewWindow);
    menu->addSeparator();
    add(menu, message.isRead ? ListText::menuMarkUnread.text() : ListText::menuMarkRead.text(),
        c.onToggleRead);
    add(menu, message.isStarred ? ListText::menuRemoveStar.text() : ListText::menuAddStar.text(),
        c.onToggleStar);

    QMenu* labels = menu->addMenu(actionText(ListText::menuColorLabel.text()));
    for (MailLabelColor label : allCases<MailLabelColor>()) {
        // Picking the label the message already carries takes it off: its entry shows the tick and
        // passes nullopt, while the other entries pass their own label. A message without a label
        // matches none of them.
        const bool current = message.colorLabel == label;
        QAction* item = add(labels, (current ? QStringLiteral("✓ ") : QString()) + localizedName(label),
                            [c, label, current] { c.onSetLabel(current ? std::nullopt : std::optional(label)); });
        item->setIcon(SystemSymbol::icon("tag.fill", swiftUIColor(label)));
    }
    if (message.colorLabel) {
        labels->addSeparator();
        add(labels, ListText::menuClearLabel.text(), [c] { c.onSetLabel(std::nullopt); });
    }

    QMenu* snooze = menu->addMenu(actionText(ListText::menuSnooze.text()));
    // The target date is worked out at the click, so a menu left open for ten minutes still counts
    // from the moment of choice.
    for (SnoozePreset preset : allCases<SnoozePreset>())
        add(snooze, localizedTitle(preset), [c, preset] { c.onSnooze(targetDate(preset, Date::now())); });
    if (message.snoozeUntil) {
        snooze->addSeparator();
        add(snooze, ListText::menuClearReminder.text(), [c] { c.onSnooze(std::nullopt); });
    }

    // The same test decides about the archive button in hoverActions; the two should change
    // together.
    if (message.folderRole != FolderRole::archive && message.folderRole != FolderRole::trash)
        add(menu, ListText::menuArchive.text(), c.onArchive);
    // Without targets the submenu is left out, so an empty one can't open.
    if (!row.moveTargetFolders.empty()) {
        QMenu* move = menu->addMenu(actionText(ListText::menuMove.text()));
        for (const MailFolder& folder : row.moveTargetFolders) {
            QAction* item = add(move, shownFolderName(folder), [c, folder] { c.onMoveToFolder(folder); });
            item->setIcon(SystemSymbol::icon(sfSymbol(folder.role), iconColor));
        }
    }
    add(menu, ListText::menuBatch.text(), c.onEnterBatchMode);
    menu->addSeparator();
    add(menu, L10n::shared().t(QStringLiteral("回复")), c.onReply);
    add(menu, L10n::shared().t(QStringLiteral("转发")), c.onForward);
    add(menu, ListText::menuForwardAttachment.text(), c.onForwardAsAttachment);
    menu->addSeparator();
    add(menu, ListText::menuCorrespondence.text(), c.onOpenCorrespondence);
    add(menu, ListText::menuFilterSender.text(), c.onFilterSender);
    add(menu, ListText::menuCopySender.text(), c.onCopySender);
    add(menu, ListText::menuExport.text(), c.onExportEML);
    menu->addSeparator();
    QMenu* block = menu->addMenu(actionText(ListText::menuBlock.text()));
    add(block, ListText::menuBlockSender.text(), c.onBlockSender)->setProperty("destructive", true);
    add(block, ListText::menuBlockDomain.text(), c.onBlockDomain)->setProperty("destructive", true);
    // Only the text depends on the count: 3 selected messages give the text with the number, 0 or
    // 1 the plain one, and the callback is the same in both cases.
    QAction* remove =
        add(menu,
            row.bulkSelectedCount >= 2 ? ListText::menuDeleteSelected.with(row.bulkSelectedCount)
                                       : ListText::menuDelete.text(),
            c.onDelete);
    remove->setProperty("destructive", true);
    return menu;
}

} // namespace tessary
