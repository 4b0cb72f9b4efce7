/*
 * Builds the sidebar column and keeps it in step with the app's state. The constructor lays out
 * empty rows once, and refresh then fills them from the areas, so a change travels from an area's
 * signal through scheduleRefresh to a new set of inputs for each row. Clicks go the other way: a
 * row's action calls select or an area, and the resulting signal brings the new state back. Rows
 * and data are paired by index, so the row vectors must be brought into line before inputs are
 * set. Each folder dialog keeps its target in a member from opening until its finish method takes
 * it.
 */
#include "Views/Sidebar/SidebarView.h"

#include "Localization/KeyCaption.h"
#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SlimScrollBar.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Sidebar/CustomAccountSidebarItem.h"
#include "Views/Sidebar/SidebarControls.h"
#include "Views/Sidebar/SidebarDialogs.h"
#include "Views/Sidebar/SidebarNavRow.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

// Column
constexpr int kSectionSpacing = 18;
constexpr int kContentInsetX = 8;
constexpr int kContentInsetTop = 10;
constexpr int kContentInsetBottom = 14;
// Spaces the saved-search rows as well as the mailbox rows, so changing it moves both sections.
constexpr int kMailboxRowSpacing = 2;
constexpr int kAccountSpacing = 3;
// Section headers
constexpr qreal kHeaderSize = 11;
constexpr int kHeaderInsetX = 10;
constexpr int kMailboxHeaderGap = 4;
// The gap under the saved-search title and under the whole account header row, where it is a
// layout margin instead of a title argument.
constexpr int kHeaderGap = 3;
constexpr QSize kAddButtonFrame{20, 20};

using Kind = SidebarSelection::Kind;

// Looks up plain texts only. The keys hold non-ASCII characters, hence the UTF-8 conversion, and
// texts with a %1 argument call L10n directly.
QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }

// The eight unified mailboxes in their order.
struct MailboxSpec {
    // One fixed row. The title key is the text to look up, not the text to show, and an empty
    // dropTarget means the row gets no drop handler at all.
    Kind kind;
    const char* titleKey;
    const char* icon;
    const char* selectedIcon;
    RowTint::Kind tint;
    bool emphasizeBadge;
    std::optional<SidebarDropTarget::Kind> dropTarget;
};

// The order here is the order on screen and also the index into m_mailboxRows, since
// buildMailboxSection makes one row per entry and refreshMailboxes reads both by the same index.
// Only starred, archive and trash accept dropped messages, and only the unified inbox asks for an
// emphasized badge.
constexpr MailboxSpec kMailboxes[] = {
    {Kind::unifiedInbox, "统一收件箱", "tray.2", "tray.2.fill", RowTint::Kind::accent, true, std::nullopt},
    {Kind::unread, "未读邮件", "envelope.badge", "envelope.badge.fill", RowTint::Kind::accent, false, std::nullopt},
    {Kind::starred, "星标邮件", "star", "star.fill", RowTint::Kind::orange, false, SidebarDropTarget::Kind::starred},
    {Kind::todoReminders, "待办提醒", "bell.badge", "bell.badge.fill", RowTint::Kind::orange, false, std::nullopt},
    {Kind::unifiedSent, "已发送", "paperplane", "paperplane.fill", RowTint::Kind::secondary, false, std::nullopt},
    {Kind::unifiedDrafts, "草稿箱", "doc.text", "doc.text.fill", RowTint::Kind::secondary, false, std::nullopt},
    {Kind::unifiedArchive, "归档", "archivebox", "archivebox.fill", RowTint::Kind::secondary, false,
     SidebarDropTarget::Kind::archive},
    {Kind::unifiedTrash, "废纸篓", "trash", "trash.fill", RowTint::Kind::secondary, false,
     SidebarDropTarget::Kind::trash},
};

QString mailboxTitle(const MailboxSpec& spec) {
    // The shared table gives this key the reader's longer wording; the sidebar row is short.
    if (spec.kind == Kind::todoReminders)
        return L10n::shared().t(QStringLiteral("待办提醒@@侧边栏"));
    return t(spec.titleKey);
}

std::int64_t mailboxBadge(const AccountsArea& accounts, Kind kind) {
    // The inbox and unread rows count unread mail, while the starred row counts starred messages
    // and the reminder row counts reminders. Kinds without a case fall to 0, so a new mailbox
    // shows no count until it gets one here.
    switch (kind) {
    case Kind::unifiedInbox: return accounts.unifiedInboxUnread();
    case Kind::unread: return accounts.totalUnread();
    case Kind::starred: return accounts.totalStarred();
    case Kind::todoReminders: return accounts.todoReminderCount();
    default: return 0; // Sent, Drafts, Archive and Trash never show a count
    }
}

// A sidebar choice shown and reloaded, then one on-demand sync of a chosen folder that came back empty.
QCoro::Task<> showChosen(QPointer<Navigation> navigation, QPointer<MessageListArea> list, QPointer<SyncArea> sync,
                         SidebarSelection chosen) {
    // Account and folder views show one account: a filter of the unified views would only hide mail.
    const Kind kind = chosen.kind();
    const bool oneAccount = kind == Kind::account || kind == Kind::folder || kind == Kind::tool;
    // The coroutine can be suspended here for the whole reload, during which the areas may be
    // destroyed. That is why they come in as QPointers and are tested again before any further
    // use.
    co_await navigation->show(chosen, oneAccount ? Navigation::AccountFilter::clear
                                                 : Navigation::AccountFilter::keep);
    if (!navigation || !list || !sync)
        co_return;
    // Three things must hold before a sync: the choice is a folder, it has an id, and the reload
    // left the list empty. A folder that already shows one message is left as loaded.
    const std::optional<std::string> folderId = chosen.folderId();
    if (chosen.kind() != Kind::folder || !folderId || !list->messages().empty())
        co_return;
    // A folder left before its reload ended is not fetched: the empty list is another view's.
    if (navigation->selection() != chosen)
        co_return;
    std::string id = *folderId;
    co_await sync->syncFolderOnDemand(id);
}

// The two mark-all items: show the mailbox, reload, then mark what the list holds.
QCoro::Task<> markMailboxRead(QPointer<Navigation> navigation, QPointer<MessageActions> actions, Kind mailbox,
                              bool clearAccountFilter) {
    // The wait matters: the marking below works on the visible list, so starting it before the
    // reload ends would mark the messages of the view being left.
    co_await navigation->show(SidebarSelection::mailbox(mailbox), clearAccountFilter
                                                                  ? Navigation::AccountFilter::clear
                                                                  : Navigation::AccountFilter::keep);
    if (!navigation || !actions)
        co_return;
    co_await actions->markAllVisibleUnreadAsRead();
}

} // namespace

// Copying SidebarAreas copies references, so the areas must live as long as this view uses them.
// The sections are built first because refresh writes into their rows, and it runs directly at the
// end so the column starts out filled.
SidebarView::SidebarView(const SidebarAreas& areas, QWidget* parent) : QWidget(parent), m_areas(areas) {
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, which together with the disabled horizontal bar
    // makes rows fit the column instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(kContentInsetX, kContentInsetTop, kContentInsetX, kContentInsetBottom);
    sections->setSpacing(kSectionSpacing);
    // The build calls add to the same layout, so their order is the order from top to bottom. The
    // saved searches come from buildAccountSection, above the accounts.
    buildMailboxSection(sections);
    buildAccountSection(sections);
    buildToolSection(sections);
    // Takes up the spare height when the sections are shorter than the viewport, so they stay at
    // the top instead of spreading out.
    sections->addStretch(1);
    m_scroll->setWidget(content);
    // setWidget turns the content's own fill on; the backdrop must show through.
    content->setAutoFillBackground(false);
    applySlimScrollBar(*m_scroll->verticalScrollBar(), quaternaryLabel(palette()));
    // Only the scroll area has a stretch factor, so it absorbs height changes and the divider and
    // footer stay at the bottom edge.
    column->addWidget(m_scroll, 1);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("footerDivider"));
    column->addWidget(divider);
    column->addWidget(buildFooter());

    connect(&areas.navigation, &Navigation::changed, this, &SidebarView::scheduleRefresh);
    // The signals in a braced list must have one common member pointer type for the loop variable
    // to be deduced, so one with a different signature needs its own connect.
    for (auto signal :
         {&AccountsArea::changed, &AccountsArea::countsChanged, &AccountsArea::syncStateChanged})
        connect(&areas.accounts, signal, this, &SidebarView::scheduleRefresh);
    connect(&areas.workspace, &WorkspaceArea::changed, this, &SidebarView::scheduleRefresh);
    for (auto signal : {&PreferencesArea::appearanceChanged, &PreferencesArea::syncChanged})
        connect(&areas.preferences, signal, this, &SidebarView::scheduleRefresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &SidebarView::scheduleRefresh);
    // The sync time ages while nothing else changes.
    auto* clock = new QTimer(this);
    // In milliseconds, so a refresh is requested every 30 seconds and a relative time in the
    // footer lags by about that much at most.
    clock->setInterval(30'000);
    connect(clock, &QTimer::timeout, this, &SidebarView::scheduleRefresh);
    clock->start();
    refresh();
}

SidebarView::~SidebarView() = default;

// Accounts that never synced are skipped. With dates none, 100, 250 and 200 the result moves from
// none to 100 to 250 and stays there. An empty list gives none, and on a tie the first account's
// date is kept.
std::optional<Date> SidebarView::latestSyncDate(const std::vector<MailAccount>& accounts) {
    std::optional<Date> latest;
    for (const MailAccount& account : accounts) {
        if (account.lastSyncDate && (!latest || account.lastSyncDate->secondsSince1970 > latest->secondsSince1970))
            latest = account.lastSyncDate;
    }
    return latest;
}

std::optional<Date> SidebarView::latestSyncDate() const {
    return latestSyncDate(m_areas.accounts.accounts());
}

// Only asks for a refresh; m_refresh calls back into refresh. Handlers pass no detail of what
// changed, because refresh reads the whole state again.
void SidebarView::scheduleRefresh() { m_refresh.request(); }

void SidebarView::refreshNow() { m_refresh.flush(); }

void SidebarView::refresh() {
    // Comes before the work, so a request raised while the rows are being filled is not marked
    // done together with this pass.
    m_refresh.markDone();
    refreshMailboxes();
    refreshSavedSearches();
    refreshAccounts();
    refreshTools();
    refreshFooter();
    // The rows repaint themselves when what they show changes. The view itself paints only its
    // fill, which follows the look (and the palette, which repaints it on its own).
    const VisualVibe vibe = m_areas.preferences.visualVibe();
    // m_filledVibe starts empty and an empty optional differs from any value, so the first refresh
    // always asks for a paint. Later ones do so only when the look has changed.
    if (vibe != m_filledVibe) {
        m_filledVibe = vibe;
        update();
    }
}

// ---- Unified mailboxes

void SidebarView::buildMailboxSection(QVBoxLayout* into) {
    auto* section = new QWidget(this);
    auto* rows = new QVBoxLayout(section);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kMailboxRowSpacing);
    m_mailboxHeader = new SidebarSectionTitle(section, kMailboxHeaderGap);
    rows->addWidget(m_mailboxHeader);
    // Rows get their behaviour here, once, and their texts, badges and selection later in
    // refreshMailboxes. The lambdas capture copies of the target and drop, because these locals
    // end with each turn of the loop.
    for (const MailboxSpec& spec : kMailboxes) {
        auto* row = new SidebarNavRow(section);
        const SidebarSelection target = SidebarSelection::mailbox(spec.kind);
        row->setAction([this, target] { select(target); });
        if (spec.dropTarget) {
            const SidebarDropTarget drop{.kind = *spec.dropTarget, .folder = std::nullopt};
            row->setDropHandler([this, drop](const QString& payload) { return queueDrop(payload, drop); });
        }
        if (spec.kind == Kind::unifiedInbox) {
            // The item texts are looked up when the filler runs, so they follow the language in
            // use then. The menu is the context of these connections and the areas are held by
            // QPointer, so the handlers do not depend on this view still being there.
            row->setMenuFiller([this](QMenu& menu) {
                QPointer<Navigation> navigation(&m_areas.navigation);
                QPointer<MessageActions> actions(&m_areas.actions);
                QPointer<SyncArea> sync(&m_areas.sync);
                connect(menu.addAction(actionText(t("将当前收件箱全部标为已读"))), &QAction::triggered, &menu,
                        [navigation, actions] {
                            // Passing true clears the account filter first, so the unified inbox
                            // of all accounts is shown and marked. The unread row below passes
                            // false, so with a filter on one account only that account's unread
                            // mail is affected.
                            if (navigation && actions) markMailboxRead(navigation, actions, Kind::unifiedInbox, true);
                        });
                connect(menu.addAction(actionText(t("同步全部邮箱"))), &QAction::triggered, &menu,
                        [sync] { if (sync) sync->syncAllAccounts(false); });
            });
        } else if (spec.kind == Kind::unread) {
            row->setMenuFiller([this](QMenu& menu) {
                QPointer<Navigation> navigation(&m_areas.navigation);
                QPointer<MessageActions> actions(&m_areas.actions);
                connect(menu.addAction(actionText(t("全部标为已读"))), &QAction::triggered, &menu,
                        [navigation, actions] {
                            if (navigation && actions) markMailboxRead(navigation, actions, Kind::unread, false);
                        });
            });
        } else if (spec.kind == Kind::unifiedTrash) {
            row->setMenuFiller([this](QMenu& menu) {
                // Here the view itself is the context, since the handler calls one of its methods.
                // The empty optional stands for all trash folders, as opposed to a single one.
                connect(menu.addAction(actionText(t("清空全部废纸篓…"))), &QAction::triggered, this,
                        [this] { openEmptyTrashAlert(std::nullopt); });
            });
        }
        rows->addWidget(row);
        m_mailboxRows.push_back(row);
    }
    into->addWidget(section);
}

// Titles are looked up again on each refresh, which is how a language change reaches rows that are
// built only once.
void SidebarView::refreshMailboxes() {
    m_mailboxHeader->setText(t("统一收件"));
    const SidebarSelection& current = m_areas.navigation.selection();
    for (std::size_t i = 0; i < std::size(kMailboxes); ++i) {
        const MailboxSpec& spec = kMailboxes[i];
        m_mailboxRows[i]->setInputs({
            .title = mailboxTitle(spec),
            .icon = spec.icon,
            .selectedIcon = spec.selectedIcon,
            .tint = {spec.tint, {}},
            .badge = mailboxBadge(m_areas.accounts, spec.kind),
            .emphasizeBadge = spec.emphasizeBadge,
            .isSelected = current == SidebarSelection::mailbox(spec.kind),
        });
    }
}

// ---- Selection and drops

void SidebarView::select(const SidebarSelection& selection) {
    // The returned task is dropped on purpose: a QCoro task starts running when called and carries
    // on without its task object. Control comes back here at its first real suspension, so the
    // reload may still be under way when select returns.
    showChosen(QPointer<Navigation>(&m_areas.navigation), QPointer<MessageListArea>(&m_areas.list),
               QPointer<SyncArea>(&m_areas.sync), selection);
}

bool SidebarView::queueDrop(const QString& payload, SidebarDropTarget target) {
    // The drop is answered now; the message actions decode and move on the next turn.
    QPointer<MessageActions> actions(&m_areas.actions);
    // The lambda holds its own copies of the payload and target, as the drop event is over when it
    // runs. With this view as context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [actions, payload, target] {
        if (actions)
            actions->handleDroppedMessages(payload, target);
    });
    // True is returned before the payload has been looked at, so the drag source sees an accepted
    // drop even if the payload later yields no messages.
    return true;
}

// ---- Folder dialogs

void SidebarView::openEmptyTrashAlert(std::optional<MailFolder> folder) {
    // Opening again replaces the earlier alert. Should the old one still report finished, the
    // pointer comparison in the handler below fails, so it cannot clear or confirm the new target.
    if (m_emptyTrashAlert)
        m_emptyTrashAlert->deleteLater();
    m_emptyTargetFolder = std::move(folder);
    m_showingEmptyTrashAlert = true;
    const QString title = m_emptyTargetFolder
                              ? EmptyTrashAlert::folderTitle(shownFolderName(*m_emptyTargetFolder))
                              : t("确定清空全部废纸篓吗？");
    auto* alert = new EmptyTrashAlert(title, this);
    connect(alert, &QDialog::finished, this, [this, alert] {
        if (alert == m_emptyTrashAlert)
            finishEmptyTrashAlert(alert->wasConfirmed());
    });
    // Has to be set before the alert can finish, because the handler ignores any alert that is not
    // the current one.
    m_emptyTrashAlert = alert;
    // open returns at once instead of waiting for an answer, so the outcome arrives only through
    // the finished signal.
    alert->open();
}

// All state of the alert is cleared before emptyTrash is called, so code reached from that call
// already sees the alert as closed. An empty target passed on means all trash folders.
void SidebarView::finishEmptyTrashAlert(bool confirmed) {
    m_showingEmptyTrashAlert = false;
    const std::optional<MailFolder> taken = std::move(m_emptyTargetFolder);
    // Moving from an optional leaves it engaged with a moved-from value, so without this reset
    // emptyTargetFolder would still report a folder.
    m_emptyTargetFolder.reset();
    // This runs inside the dialog's own finished signal, so it must be deleted later and not on
    // the spot.
    if (m_emptyTrashAlert)
        m_emptyTrashAlert->deleteLater();
    m_emptyTrashAlert = nullptr;
    if (confirmed)
        m_areas.actions.emptyTrash(taken);
}

void SidebarView::openNewFolderDialog(const MailAccount& account) {
    if (m_newFolderDialog)
        m_newFolderDialog->deleteLater();
    // Cleared before the dialog is made, because it is passed in as the starting text and
    // otherwise still holds the name from the previous dialog.
    m_newFolderNameInput.clear();
    // A copy, so a reload of the account list while the dialog is open cannot leave it with a
    // dangling reference.
    m_newFolderTargetAccount = account;
    auto* dialog = new FolderNameDialog(
        t("新建自定义文件夹"),
        FolderNameDialog::newFolderMessage(m_areas.accounts.disambiguatedLabel(account)),
        t("文件夹名称（例如：重要合同）"), t("创建"), m_newFolderNameInput, this);
    // Mirrors the field into the member on each edit, so finishNewFolderDialog can read the name
    // without touching the dialog.
    connect(dialog->field(), &QLineEdit::textChanged, this, [this](const QString& text) { m_newFolderNameInput = text; });
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (dialog == m_newFolderDialog)
            finishNewFolderDialog(result == QDialog::Accepted);
    });
    m_newFolderDialog = dialog;
    dialog->open();
}

// Follows the same order as finishEmptyTrashAlert: take the target, reset the state, then act. The
// typed name is not cleared here, as it is still needed for the call below.
void SidebarView::finishNewFolderDialog(bool confirmed) {
    const std::optional<MailAccount> account = std::move(m_newFolderTargetAccount);
    m_newFolderTargetAccount.reset();
    if (m_newFolderDialog)
        m_newFolderDialog->deleteLater();
    m_newFolderDialog = nullptr;
    // The name goes as typed: trimming and the empty check are the workspace area's.
    if (confirmed && account)
        m_areas.workspace.createCustomFolder(m_newFolderNameInput, *account);
}

void SidebarView::openRenameDialog(const MailFolder& folder, const MailAccount& account) {
    if (m_renameDialog)
        m_renameDialog->deleteLater();
    // Seeded with the present name because textChanged reports only later edits. Confirming
    // without typing therefore passes on the old name, not an empty one.
    m_renameFolderNameInput = QString::fromStdString(folder.displayName);
    // Folder and account are copied together, so the rename goes to the pair the dialog was opened
    // for even if the selection or the lists change meanwhile.
    m_renameFolderTarget = RenameTarget{folder, account};
    auto* dialog = new FolderNameDialog(t("重命名自定义文件夹"),
                                        FolderNameDialog::renameMessage(QString::fromStdString(folder.displayName)),
                                        t("新文件夹名称"), t("确定重命名"), m_renameFolderNameInput, this);
    connect(dialog->field(), &QLineEdit::textChanged, this, [this](const QString& text) { m_renameFolderNameInput = text; });
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (dialog == m_renameDialog)
            finishRenameDialog(result == QDialog::Accepted);
    });
    m_renameDialog = dialog;
    dialog->open();
}

void SidebarView::finishRenameDialog(bool confirmed) {
    const std::optional<RenameTarget> target = std::move(m_renameFolderTarget);
    m_renameFolderTarget.reset();
    if (m_renameDialog)
        m_renameDialog->deleteLater();
    m_renameDialog = nullptr;
    // Cancelling ends here with the target already dropped, so only an accepted dialog reaches the
    // workspace area.
    if (confirmed && target)
        m_areas.workspace.renameCustomFolder(target->folder, m_renameFolderNameInput, target->account);
}

// ---- Saved searches and accounts

void SidebarView::buildAccountSection(QVBoxLayout* into) {
    // The saved searches get a widget of their own so that refreshSavedSearches can hide title and
    // rows in one step; a hidden widget takes no room in the column.
    m_savedSearchSection = new QWidget(this);
    m_savedSearchLayout = new QVBoxLayout(m_savedSearchSection);
    m_savedSearchLayout->setContentsMargins(0, 0, 0, 0);
    m_savedSearchLayout->setSpacing(kMailboxRowSpacing);
    m_savedSearchHeader = new SidebarSectionTitle(m_savedSearchSection, kHeaderGap);
    m_savedSearchLayout->addWidget(m_savedSearchHeader);
    into->addWidget(m_savedSearchSection);

    auto* section = new QWidget(this);
    m_accountLayout = new QVBoxLayout(section);
    m_accountLayout->setContentsMargins(0, 0, 0, 0);
    m_accountLayout->setSpacing(kAccountSpacing);
    // Must stay the first entry of m_accountLayout. refreshAccounts takes out and appends only
    // account items, so they always land below it.
    m_accountHeader = new QWidget(section);
    auto* header = new QHBoxLayout(m_accountHeader);
    header->setContentsMargins(0, 0, kHeaderInsetX, kHeaderGap);
    // The title's own gap is 0 because the row around it already carries kHeaderGap; a gap in both
    // places would add up.
    m_accountCountTitle = new SidebarSectionTitle(m_accountHeader, 0);
    header->addWidget(m_accountCountTitle);
    header->addStretch(1);
    m_addAccountButton = new SidebarSymbolButton("plus", kHeaderSize, {RowTint::Kind::secondary, {}}, kAddButtonFrame, m_accountHeader);
    connect(m_addAccountButton, &QAbstractButton::clicked, this,
            [this] { m_areas.presentation.showAddAccount(); });
    header->addWidget(m_addAccountButton);
    m_accountLayout->addWidget(m_accountHeader);
    into->addWidget(section);
}

QString SidebarView::accountCountText() const {
    return m_accountCountTitle->text();
}

QAbstractButton* SidebarView::addAccountButton() const { return m_addAccountButton; }

// Matches on the inputs last given to each item, and returns null for an unknown id. The item
// belongs to this view and is deleted by refreshAccounts once its account is gone, so don't keep
// the pointer across a refresh.
CustomAccountSidebarItem* SidebarView::accountItem(const Uuid& accountId) const {
    const auto found = std::find_if(m_accountItems.begin(), m_accountItems.end(), [&](CustomAccountSidebarItem* item) {
        return item->inputs().account.id == accountId;
    });
    return found == m_accountItems.end() ? nullptr : *found;
}

void SidebarView::refreshSavedSearches() {
    const std::vector<SavedSearchView>& searches = m_areas.workspace.savedSearches();
    m_savedSearchHeader->setText(t("智能筛选"));
    m_savedSearchSection->setVisible(!searches.empty());
    std::vector<Uuid> ids;
    for (const SavedSearchView& search : searches)
        ids.push_back(search.id);
    // Rows are rebuilt only when the ids or their order change. Going from a, b to b, a makes new
    // rows, while renaming a keeps the rows and just gives them new inputs below.
    if (ids != m_savedSearchIds) {
        for (SidebarNavRow* row : m_savedSearchRows)
            delete row;
        // The pointers were just deleted, so the vector is emptied before new rows are added.
        // Deleting a row also takes it out of the layout.
        m_savedSearchRows.clear();
        for (std::size_t i = 0; i < searches.size(); ++i) {
            auto* row = new SidebarNavRow(m_savedSearchSection);
            m_savedSearchLayout->addWidget(row);
            m_savedSearchRows.push_back(row);
        }
        m_savedSearchIds = std::move(ids);
    }
    // A saved search counts as selected only in the unified inbox and only while the search text
    // equals its query exactly. Editing that text by one character unlights the row.
    const bool onUnifiedInbox = m_areas.navigation.selection() == SidebarSelection::mailbox(Kind::unifiedInbox);
    for (std::size_t i = 0; i < searches.size(); ++i) {
        const SavedSearchView& search = searches[i];
        SidebarNavRow* row = m_savedSearchRows[i];
        const QString query = QString::fromStdString(search.query);
        row->setInputs({
            .title = QString::fromStdString(search.name),
            .icon = "bookmark",
            .selectedIcon = "bookmark.fill",
            .tint = RowTint::fixed(swiftUIColor(AccountColor::indigo)),
            .badge = 0,
            .emphasizeBadge = false,
            .isSelected = onUnifiedInbox && m_areas.navigation.searchQuery() == query,
        });
        row->setToolTip(L10n::shared().t(QStringLiteral("筛选条件：%1"), query));
        // Set again on each refresh, not only for new rows: a search can keep its id while its
        // name or query changes, and the captured copy would then be out of date.
        row->setAction([this, search] { m_areas.list.applySavedSearch(search); });
        row->setMenuFiller([this, search](QMenu& menu) {
            QPointer<MessageListArea> list(&m_areas.list);
            connect(menu.addAction(actionText(t("应用此智能筛选"))), &QAction::triggered, &menu,
                    [list, search] { if (list) list->applySavedSearch(search); });
            menu.addSeparator();
            connect(menu.addAction(actionText(t("删除智能筛选"))), &QAction::triggered, &menu,
                    [list, search] { if (list) list->deleteSavedSearch(search); });
        });
    }
}

// The item comes back without inputs. refreshAccounts has to call setInputs on it before
// accountItem or a later refresh can find it by account id.
CustomAccountSidebarItem* SidebarView::makeAccountItem(const MailAccount& account) {
    const Uuid id = account.id;
    // Every callback reads the account as it is at the click, not as it was when the item was made.
    const auto current = [this, id] { return m_areas.accounts.account(id); };
    CustomAccountSidebarItem::Callbacks calls;
    calls.onToggleExpand = [this, id] {
        // erase returns the number of ids removed. An expanded account gives 1 and ends up
        // collapsed; a collapsed one gives 0 and is inserted. The item changes only when the
        // requested refresh passes isExpanded on.
        if (!m_expandedAccountIds.erase(id))
            m_expandedAccountIds.insert(id);
        scheduleRefresh();
    };
    calls.onSelectAccount = [this, id] { select(SidebarSelection::account(id)); };
    calls.onSelectFolder = [this](const std::string& folderId) { select(SidebarSelection::folder(folderId)); };
    calls.onSync = [this, current] {
        // Runs only if the lookup still finds the account; a click for one that has since been
        // removed does nothing. The other callbacks using current follow the same rule.
        if (const auto found = current())
            m_areas.sync.syncAccount(*found, false, true);
    };
    calls.onMarkAllRead = [this, current] {
        if (const auto found = current())
            m_areas.actions.markAccountAllRead(*found);
    };
    calls.onCreateFolder = [this, current] {
        if (const auto found = current())
            openNewFolderDialog(*found);
    };
    // Passing a folder limits both the alert's title and the emptying to it, unlike the trash
    // row's menu, which passes none.
    calls.onEmptyFolder = [this](const MailFolder& folder) { openEmptyTrashAlert(folder); };
    calls.onRenameFolder = [this, current](const MailFolder& folder) {
        if (const auto found = current())
            openRenameDialog(folder, *found);
    };
    calls.onDeleteFolder = [this, current](const MailFolder& folder) {
        if (const auto found = current())
            m_areas.workspace.deleteCustomFolder(folder, *found);
    };
    calls.onDropToFolder = [this](const QString& payload, const MailFolder& folder) {
        return queueDrop(payload, SidebarDropTarget{.kind = SidebarDropTarget::Kind::folder, .folder = folder});
    };
    calls.onEdit = [this, current] {
        if (const auto found = current())
            m_areas.presentation.editAccount(*found);
    };
    calls.onDelete = [this, current] {
        if (const auto found = current())
            m_areas.accounts.deleteAccount(*found);
    };
    return new CustomAccountSidebarItem(std::move(calls), m_accountHeader->parentWidget());
}

// Brings the items into line with the accounts, then fills them. With old items A, B, C and
// accounts C, A, D, the items for C and A are reused, D gets a new one and B is deleted.
void SidebarView::refreshAccounts() {
    const std::vector<MailAccount>& accounts = m_areas.accounts.accounts();
    m_accountCountTitle->setText(
        L10n::shared().t(QStringLiteral("邮箱账号 (%1)"), QString::number(accounts.size())));
    m_addAccountButton->setToolTip(linuxKeyCaption(t("添加邮箱账号 (⌘⇧A)")));

    // Items follow the accounts by id, so hover and an open popover survive a reload.
    std::vector<CustomAccountSidebarItem*> items;
    // The move leaves m_accountItems empty until it is assigned again below, so accountItem finds
    // nothing in between.
    std::vector<CustomAccountSidebarItem*> old = std::move(m_accountItems);
    for (const MailAccount& account : accounts) {
        // Slots already claimed are null, so the pointer is tested before its inputs are read.
        auto reuse = std::find_if(old.begin(), old.end(), [&](CustomAccountSidebarItem* item) {
            return item && item->inputs().account.id == account.id;
        });
        CustomAccountSidebarItem* item = nullptr;
        if (reuse != old.end()) {
            item = *reuse;
            *reuse = nullptr;
        } else {
            item = makeAccountItem(account);
        }
        items.push_back(item);
    }
    // What is still non-null belongs to accounts that are gone. Deleting the null slots of reused
    // items has no effect.
    for (CustomAccountSidebarItem* stale : old)
        delete stale;
    // Taking each item out and appending it again puts the layout in account order without
    // recreating a widget. For a new item the removal does nothing, as it is not in the layout
    // yet.
    for (CustomAccountSidebarItem* item : items) {
        m_accountLayout->removeWidget(item);
        m_accountLayout->addWidget(item);
    }
    m_accountItems = std::move(items);

    const FoldersByAccount& folders = m_areas.accounts.foldersByAccount();
    // Items and accounts now match one to one by index. New items get their first inputs here, and
    // reused ones take over changed names, folders, selection and sync state.
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const MailAccount& account = accounts[i];
        // An account may have no entry yet in the folder map; it is then shown with an empty
        // folder list.
        const auto accountFolders = folders.find(account.id);
        m_accountItems[i]->setInputs({
            .account = account,
            .disambiguatedName = m_areas.accounts.disambiguatedLabel(account),
            .folders = accountFolders == folders.end() ? std::vector<MailFolder>{} : accountFolders->second,
            .selection = m_areas.navigation.selection(),
            .isSyncing = m_areas.accounts.syncingAccountIds().contains(account.id),
            .isExpanded = m_expandedAccountIds.contains(account.id),
        });
    }
}

void SidebarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The bar was given a colour computed from the old palette, so it has to be computed and
        // applied again when the palette changes.
        applySlimScrollBar(*m_scroll->verticalScrollBar(), quaternaryLabel(palette()));
        update();
    }
}

} // namespace tessary
