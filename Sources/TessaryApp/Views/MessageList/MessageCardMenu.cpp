#include "Views/MessageList/MessageCardMenu.h"

#include "Localization/L10n.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MailViewModel.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/SnoozePreset.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/MessageListTexts.h"
#include "Views/MessageList/MessageRowWiring.h"

#include <QMenu>

namespace tessary {

namespace {

QColor menuIconColor(const QPalette& palette) { return primaryColor(palette, 0.75); }

} // namespace

QMenu* makeMessageCardMenu(MailViewModel& viewModel, MessageActions& actions, const MailMessage& shown, QWidget* parent) {
    const MessageRowInputs row = makeMessageRowInputs(viewModel, shown);
    const MessageRowCallbacks c = makeMessageRowCallbacks(viewModel, actions, row);
    const MailMessage& message = row.message;
    auto* menu = new QMenu(parent);
    const QColor iconColor = menuIconColor(parent ? parent->palette() : QPalette());
    const auto add = [](QMenu* into, const QString& text, std::function<void()> action) {
        QAction* item = into->addAction(actionText(text));
        QObject::connect(item, &QAction::triggered, into, [action = std::move(action)] { action(); });
        return item;
    };
    if (c.onResumeDraft)
        add(menu, ListText::menuResumeDraft.pick(), c.onResumeDraft);
    else
        add(menu, ListText::menuOpenWindow.pick(), c.onOpenInNewWindow);
    menu->addSeparator();
    add(menu, message.isRead ? ListText::menuMarkUnread.pick() : ListText::menuMarkRead.pick(), c.onToggleRead);
    add(menu, message.isStarred ? ListText::menuRemoveStar.pick() : ListText::menuAddStar.pick(), c.onToggleStar);

    QMenu* labels = menu->addMenu(actionText(ListText::menuColorLabel.pick()));
    for (MailLabelColor label : allCases<MailLabelColor>()) {
        const bool current = message.colorLabel == label;
        QAction* item = add(labels, (current ? QStringLiteral("✓ ") : QString()) + localizedName(label),
                            [c, label, current] { c.onSetLabel(current ? std::nullopt : std::optional(label)); });
        item->setIcon(SystemSymbol::icon("tag.fill", swiftUIColor(label)));
    }
    if (message.colorLabel) {
        labels->addSeparator();
        add(labels, ListText::menuClearLabel.pick(), [c] { c.onSetLabel(std::nullopt); });
    }

    QMenu* snooze = menu->addMenu(actionText(ListText::menuSnooze.pick()));
    for (SnoozePreset preset : allCases<SnoozePreset>())
        add(snooze, localizedTitle(preset), [c, preset] { c.onSnooze(targetDate(preset, Date::now())); });
    if (message.snoozeUntil) {
        snooze->addSeparator();
        add(snooze, ListText::menuClearReminder.pick(), [c] { c.onSnooze(std::nullopt); });
    }

    if (message.folderRole != FolderRole::archive && message.folderRole != FolderRole::trash)
        add(menu, ListText::menuArchive.pick(), c.onArchive);
    if (!row.moveTargetFolders.empty()) {
        QMenu* move = menu->addMenu(actionText(ListText::menuMove.pick()));
        for (const MailFolder& folder : row.moveTargetFolders) {
            QAction* item = add(move, shownFolderName(folder), [c, folder] { c.onMoveToFolder(folder); });
            item->setIcon(SystemSymbol::icon(sfSymbol(folder.role), iconColor));
        }
    }
    add(menu, ListText::menuBatch.pick(), c.onEnterBatchMode);
    menu->addSeparator();
    add(menu, L10n::shared().t(QStringLiteral("回复")), c.onReply);
    add(menu, L10n::shared().t(QStringLiteral("转发")), c.onForward);
    add(menu, ListText::menuForwardAttachment.pick(), c.onForwardAsAttachment);
    menu->addSeparator();
    add(menu, ListText::menuCorrespondence.pick(), c.onOpenCorrespondence);
    add(menu, ListText::menuFilterSender.pick(), c.onFilterSender);
    add(menu, ListText::menuCopySender.pick(), c.onCopySender);
    add(menu, ListText::menuExport.pick(), c.onExportEML);
    menu->addSeparator();
    QMenu* block = menu->addMenu(actionText(ListText::menuBlock.pick()));
    add(block, ListText::menuBlockSender.pick(), c.onBlockSender)->setProperty("destructive", true);
    add(block, ListText::menuBlockDomain.pick(), c.onBlockDomain)->setProperty("destructive", true);
    QAction* remove = add(menu,
                          row.bulkSelectedCount >= 2 ? ListText::menuDeleteSelected.with(row.bulkSelectedCount)
                                                     : ListText::menuDelete.pick(),
                          c.onDelete);
    remove->setProperty("destructive", true);
    return menu;
}

} // namespace tessary
