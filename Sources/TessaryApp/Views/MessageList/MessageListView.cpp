/*
 * Builds the list column and decides from the areas' state which of its bands are shown. Area
 * signals, search focus, language and palette changes lead to scheduleRefresh, which queues
 * refresh; refresh sets the visibility of the bands, picks the list or the celebration, and slides
 * the batch bar. The static conditions take their areas as arguments, so they can be asked without
 * a view. The two dialogs open without blocking, and their handlers act later on guarded pointers
 * to the areas. Painting is limited to the background fill, and refresh compares that fill with
 * the last painted one before asking for a repaint.
 */
#include "Views/MessageList/MessageListView.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/InboxZeroCelebrationView.h"
#include "ViewModels/AuraColor.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/AccountFilterPills.h"
#include "Views/MessageList/BatchActionBar.h"
#include "Views/MessageList/ListBanners.h"
#include "Views/MessageList/ListHeaderTexts.h"
#include "Views/MessageList/ListToolbar.h"
#include "Views/MessageList/MessageListBody.h"
#include "Views/MessageList/QuickFilterRow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoroTask>

namespace tessary {
namespace {

constexpr QMargins kHeaderPadding{12, 10, 12, 8};
constexpr int kHeaderSpacing = 8;
constexpr int kBatchSlideMs = 160;
constexpr int kFadeMs = 180;

using Kind = SidebarSelection::Kind;

// Shows a band, fading it in when it was hidden. Bands leave at once, so that the layout never
// waits for a fade.
void setBandVisible(QWidget* band, bool visible) {
    // isVisibleTo ignores whether the ancestors are on screen, so a band in a window that is not
    // yet shown still counts as shown. With isVisible, such a band would look new at each call.
    const bool appearing = visible && !band->isVisibleTo(band->parentWidget());
    band->setVisible(visible);
    // A band that was already there keeps its state, and while the window is not on screen, as
    // during construction, there is nobody to see a fade.
    if (!appearing || !band->window()->isVisible()) return;
    // The band takes ownership of the effect and the fade is the effect's child. Installing
    // another effect, when a band is hidden and shown again within 180 ms, therefore also ends the
    // earlier fade.
    auto* effect = new QGraphicsOpacityEffect(band);
    effect->setOpacity(0);
    band->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(kFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QPropertyAnimation::finished, band, [band] { band->setGraphicsEffect(nullptr); });
    fade->start();
}

// Empties what the Empty Trash bar counted. In the unified Trash under an account filter the bar
// counts only that account's mail, so only that account's Trash folders are emptied, one after
// the other, stopping at the first failure (its banner is already shown).
QCoro::Task<> emptyShownTrash(QPointer<MessageActions> actions, QPointer<PresentationArea> presentation,
                              std::optional<MailFolder> folder,
                              std::vector<MailFolder> filteredAccountTrash, bool onlyFilteredAccount) {
    // The parameters are taken by value, so they live in the coroutine's frame and outlast the
    // handler that started it. The areas are held as QPointer because they may be destroyed during
    // an await.
    if (!actions) co_return;
    // Without the account restriction there is one call: folder holds the chosen Trash or Junk
    // folder, or is empty when the unified Trash is shown.
    if (!onlyFilteredAccount) {
        co_await actions->emptyTrash(folder);
        co_return;
    }
    // An empty list makes no call at all, so a filtered account without a Trash folder leaves all
    // mail where it is.
    for (const MailFolder& trash : filteredAccountTrash) {
        // The copy sits in the coroutine's frame and so stays alive until the awaited call is
        // done.
        std::optional<MailFolder> target = trash;
        co_await actions->emptyTrash(target);
        // Checked again after each await, since either area may have gone while the call was
        // running.
        if (!actions || !presentation) co_return;
        // The result of emptyTrash is not looked at here; a failure is recognised by an error
        // notice in the presentation area.
        const std::optional<BannerNotice>& notice = presentation->bannerNotice();
        if (notice && notice->isError) co_return;
    }
}

} // namespace

// ---- Derived conditions

std::optional<MailFolder> MessageListView::activeTrashOrJunkFolder(const Navigation& navigation,
                                                                   const AccountsArea& accounts) {
    const std::optional<std::string> id = navigation.selection().folderId();
    // Unified selections stop here, so the unified Trash yields no folder and has to be tested by
    // its kind, as isViewingTrashOrJunk does.
    if (navigation.selection().kind() != Kind::folder || !id) return std::nullopt;
    // The id can name a folder the accounts no longer list; that counts as no folder.
    std::optional<MailFolder> folder = accounts.folder(*id);
    if (!folder || (folder->role != FolderRole::junk && folder->role != FolderRole::trash)) return std::nullopt;
    return folder;
}

bool MessageListView::isViewingTrashOrJunk(const Navigation& navigation, const AccountsArea& accounts) {
    // Two routes lead to true: the unified Trash by its kind, or a single folder by its role.
    return navigation.selection().kind() == Kind::unifiedTrash || activeTrashOrJunkFolder(navigation, accounts).has_value();
}

bool MessageListView::isUnreadEmptyCelebration(const Navigation& navigation, const MessageListArea& list) {
    // The unread view can come from the quick filter or from the sidebar, and either is enough. An
    // empty list under a search is a search without hits, not a cleared inbox.
    return list.messages().empty() && navigation.searchQuery().isEmpty() &&
           (navigation.quickFilter() == MessageQuickFilter::unread || navigation.selection().kind() == Kind::unread);
}

bool MessageListView::allVisibleSelected(const MessageListArea& list) {
    return BatchActionBar::allVisibleSelected(list);
}

bool MessageListView::isUnifiedMailbox(const Navigation& navigation) {
    // Only the three listed kinds are excluded, so a kind added to the enum later counts as
    // unified until it is named here.
    switch (navigation.selection().kind()) {
    case Kind::account:
    case Kind::folder:
    case Kind::tool: return false;
    default: return true;
    }
}

bool MessageListView::areFiltersActive(const Navigation& navigation) {
    // The query is trimmed here but not in refresh: for a query of two blanks this returns false,
    // if no other filter is set, while the match bar is still shown.
    return !navigation.searchQuery().trimmed().isEmpty() || navigation.quickFilter() != MessageQuickFilter::all ||
           navigation.accountFilterId().has_value();
}

// ---- MessageListView

MessageListView::MessageListView(const MessageListAreas& areas, QWidget* parent)
    : QWidget(parent), m_areas(areas), m_batchMotion(new QVariantAnimation(this)) {
    // The order of the addWidget calls is the order on screen from top to bottom. Margins and
    // spacing are zero so that the dividers reach both edges and the bands touch.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    auto* header = new QVBoxLayout(m_header);
    header->setContentsMargins(kHeaderPadding);
    header->setSpacing(kHeaderSpacing);
    m_toolbar = new ListToolbar(areas.navigation, areas.list, areas.preferences, areas.actions, m_header);
    m_chips = new SearchChipsRow(areas.navigation, m_header);
    m_quickFilters = new QuickFilterRow(areas, m_header);
    m_returnBanner = new AttachmentReturnBanner(areas.list, m_header);
    m_matchBar = new MatchCountBar(areas.navigation, areas.list, m_header);
    m_pills = new AccountFilterPillsRow(areas.navigation, areas.accounts, m_header);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* band : {static_cast<QWidget*>(m_toolbar), static_cast<QWidget*>(m_chips),
                          static_cast<QWidget*>(m_quickFilters), static_cast<QWidget*>(m_returnBanner),
                          static_cast<QWidget*>(m_matchBar), static_cast<QWidget*>(m_pills)})
        header->addWidget(band);
    column->addWidget(m_header);
    column->addWidget(new HairlineDivider(this));

    m_trashBar = new EmptyTrashBar(areas.list, this);
    m_trashDivider = new HairlineDivider(this);
    column->addWidget(m_trashBar);
    column->addWidget(m_trashDivider);

    m_bodyStack = new QStackedWidget(this);
    m_celebration = new InboxZeroCelebrationView(activeAuraColor(areas.navigation, areas.accounts, areas.reader, palette()), m_bodyStack);
    m_body = new MessageListBody(areas, m_bodyStack);
    m_bodyStack->addWidget(m_body);
    m_bodyStack->addWidget(m_celebration);
    // The stretch of 1 gives the body the spare height, so the body is what shrinks when the batch
    // area grows.
    column->addWidget(m_bodyStack, 1);

    m_batchArea = new QWidget(this);
    auto* batch = new QVBoxLayout(m_batchArea);
    batch->setContentsMargins(0, 0, 0, 0);
    batch->setSpacing(0);
    batch->addWidget(new HairlineDivider(m_batchArea));
    m_batchBar = new BatchActionBar(areas.list, areas.actions, m_batchArea);
    batch->addWidget(m_batchBar);
    batch->setAlignment(Qt::AlignTop);
    column->addWidget(m_batchArea);
    // Height 0 and hidden match the initial m_batchShown of false, so the first opening slides up
    // from nothing.
    m_batchArea->setMaximumHeight(0);
    m_batchArea->hide();
    m_batchMotion->setDuration(kBatchSlideMs);
    m_batchMotion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_batchMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_batchArea->setMaximumHeight(value.toInt()); });
    // After closing, the area is hidden so that it takes no part in the layout. After opening, the
    // height cap is lifted, or the bar would stay pinned to the height measured when the slide
    // began.
    connect(m_batchMotion, &QVariantAnimation::finished, this, [this] {
        if (!m_batchShown) m_batchArea->hide();
        else m_batchArea->setMaximumHeight(QWIDGETSIZE_MAX);
    });

    connect(m_toolbar, &ListToolbar::saveSearchRequested, this, &MessageListView::presentSaveSearchAlert);
    // Search focus is not part of any area, yet the chips row depends on it, so it needs its own
    // trigger.
    connect(m_toolbar->searchBox(), &SearchBox::focusChanged, this, &MessageListView::scheduleRefresh);
    // The motion has to be stored before the filter changes, because the quick filter row uses it
    // up in the first refresh that sees another filter.
    connect(m_matchBar, &MatchCountBar::aboutToReset, this,
            [this] { m_quickFilters->setNextUnderlineMotion(QuickFilterRow::Motion::easeInOut); });
    connect(m_trashBar, &EmptyTrashBar::emptyRequested, this, &MessageListView::presentEmptyTrashConfirm);
    connect(m_celebration, &InboxZeroCelebrationView::showAll, this, &MessageListView::showAll);

    connect(&areas.list, &MessageListArea::changed, this, &MessageListView::scheduleRefresh);
    for (auto changed : {&AccountsArea::changed, &AccountsArea::countsChanged})
        connect(&areas.accounts, changed, this, &MessageListView::scheduleRefresh);
    for (auto signal : {&PreferencesArea::appearanceChanged, &PreferencesArea::listChanged})
        connect(&areas.preferences, signal, this, &MessageListView::scheduleRefresh);
    connect(&areas.navigation, &Navigation::changed, this, &MessageListView::scheduleRefresh);
    connect(&areas.navigation, &Navigation::focusSearchTriggered, this, &MessageListView::focusSearchField);
    // Titles and tooltips are read again in refresh, so a language change needs nothing more than
    // this.
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &MessageListView::scheduleRefresh);
    // Called directly instead of queued, so that the column has its bands and texts right before
    // it is first shown.
    refresh();
}

QMessageBox* MessageListView::emptyTrashAlert() const { return m_emptyTrashAlert; }
QDialog* MessageListView::saveSearchAlert() const { return m_saveSearchAlert; }
QLineEdit* MessageListView::saveSearchNameField() const { return m_saveSearchField; }

bool MessageListView::isSearchFocused() const { return m_toolbar->searchBox()->isFieldFocused(); }

void MessageListView::scheduleRefresh() { m_refresh.request(); }

void MessageListView::focusSearchField() {
    m_toolbar->searchBox()->field()->setFocus(Qt::ShortcutFocusReason);
}

void MessageListView::refresh() {
    const Navigation& navigation = m_areas.navigation;
    const MessageListArea& list = m_areas.list;
    m_toolbar->refresh();
    // The chips are offered while the field has focus and is still empty; the first typed
    // character, even a blank, hides them.
    setBandVisible(m_chips, isSearchFocused() && navigation.searchQuery().isEmpty());
    // Bands that stay hidden are not refreshed. That is why visibility is set first: a band that
    // has just appeared gets its content in the same pass.
    if (m_chips->isVisibleTo(this)) m_chips->refresh();
    m_quickFilters->refresh();

    setBandVisible(m_returnBanner, list.attachmentReturnContext().has_value());
    if (m_returnBanner->isVisibleTo(this)) m_returnBanner->refresh();
    // The untrimmed query: blanks count.
    setBandVisible(m_matchBar, !navigation.searchQuery().isEmpty() || navigation.quickFilter() != MessageQuickFilter::all ||
                                   navigation.accountFilterId().has_value());
    if (m_matchBar->isVisibleTo(this)) m_matchBar->refresh();
    // Choosing between accounts makes sense from two upwards, and only where the selection mixes
    // them.
    m_pills->setVisible(isUnifiedMailbox(navigation) && m_areas.accounts.accounts().size() >= 2);
    if (m_pills->isVisibleTo(this)) m_pills->refresh();

    // The bar and its divider share one condition, so no stray line remains when the list is
    // empty.
    const bool trashBar = isViewingTrashOrJunk(navigation, m_areas.accounts) && !list.messages().empty();
    m_trashBar->setVisible(trashBar);
    m_trashDivider->setVisible(trashBar);
    if (trashBar) m_trashBar->refresh();

    const bool celebrate = list.messages().empty() && isUnreadEmptyCelebration(navigation, list);
    // Updated even while the list is in front, so the celebration already has the right colour
    // when the stack switches to it.
    m_celebration->setAuraColor(activeAuraColor(navigation, m_areas.accounts, m_areas.reader, palette()));
    m_bodyStack->setCurrentWidget(celebrate ? static_cast<QWidget*>(m_celebration) : m_body);

    setBatchBarShown(list.isSelectionMode());
    // The column paints only its fill; the bands and the list repaint what changed in them.
    if (columnFill() != m_paintedFill) update();
}

QColor MessageListView::columnFill() const {
    // Derived from the preferences and the palette on each call; refresh and paintEvent both use
    // it, so their comparison is between like values.
    return listFill(m_areas.preferences.visualVibe(), colorScheme(palette()));
}

void MessageListView::setBatchBarShown(bool shown) {
    // refresh calls this each time, so an unchanged state must return early or the slide would
    // start over with each refresh.
    if (shown == m_batchShown) return;
    m_batchShown = shown;
    // The bar moves in from the bottom edge and the list above it shrinks along.
    const int full = m_batchArea->sizeHint().height();
    // A slide reversed midway goes on from where it is: with a full height of 40 and the bar
    // closing at 25, reopening runs from 25 to 40. A hidden area starts at 0.
    const int from = m_batchArea->isVisible() ? std::min(m_batchArea->height(), full) : 0;
    m_batchArea->show();
    // Stopping a slide before its end does not emit finished, so the handler that hides the area
    // or lifts the cap runs only for slides that complete.
    m_batchMotion->stop();
    m_batchMotion->setStartValue(from);
    m_batchMotion->setEndValue(shown ? full : 0);
    m_batchMotion->start();
}

void MessageListView::showAll() {
    m_areas.navigation.showAll();
}

void MessageListView::presentEmptyTrashConfirm() {
    // The QPointer becomes null when the closed box deletes itself, so this blocks a second box
    // while one is open and lets a later request through.
    if (m_emptyTrashAlert) return;
    auto* alert = new QMessageBox(QMessageBox::Warning, headertext::emptyTrashTitle(), headertext::emptyTrashTitle(),
                                  QMessageBox::NoButton, this);
    alert->setInformativeText(headertext::emptyTrashMessage());
    QPushButton* confirm = alert->addButton(headertext::emptyTrashConfirm(), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(headertext::cancelButton(), QMessageBox::RejectRole);
    // Both Enter and Escape lead to Cancel, so emptying takes a deliberate choice of the other
    // button.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the box has to live on the heap and delete itself after closing.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // A window does not normally inherit from its parent widget; this passes the column's palette
    // and font on to the box.
    alert->setAttribute(Qt::WA_WindowPropagation);
    m_emptyTrashAlert = alert;
    QPointer<Navigation> navigation(&m_areas.navigation);
    QPointer<AccountsArea> accounts(&m_areas.accounts);
    connect(alert, &QMessageBox::buttonClicked, this, [this, confirm, navigation, accounts](QAbstractButton* clicked) {
        // buttonClicked also fires for Cancel, and the areas may be gone by the time the user
        // answers.
        if (clicked != confirm || !navigation || !accounts) return;
        // Taken now, at the moment of the confirmation.
        const std::optional<MailFolder> folder = activeTrashOrJunkFolder(*navigation, *accounts);
        // The account filter matters only for the unified Trash. With a single folder selected,
        // that folder is already the exact target.
        const bool onlyFilteredAccount =
            navigation->selection().kind() == Kind::unifiedTrash && navigation->accountFilterId().has_value();
        std::vector<MailFolder> filteredAccountTrash;
        // One account can have several folders with the trash role, so all of them are collected.
        // An account without an entry in the map leaves the list empty, and then nothing is
        // emptied.
        if (onlyFilteredAccount) {
            const auto found = accounts->foldersByAccount().find(*navigation->accountFilterId());
            if (found != accounts->foldersByAccount().end())
                for (const MailFolder& candidate : found->second)
                    if (candidate.role == FolderRole::trash) filteredAccountTrash.push_back(candidate);
        }
        // The task is not awaited. It works on its own copies and guarded pointers, so it does not
        // depend on this handler or on the box, which closes meanwhile.
        emptyShownTrash(QPointer<MessageActions>(&m_areas.actions), QPointer<PresentationArea>(&m_areas.presentation),
                        folder, std::move(filteredAccountTrash), onlyFilteredAccount);
    });
    alert->open();
}

void MessageListView::presentSaveSearchAlert() {
    if (m_saveSearchAlert) return;
    // The name starts as the query exactly as typed.
    m_saveSearchNameInput = m_areas.navigation.searchQuery();
    auto* alert = new QDialog(this);
    alert->setWindowTitle(headertext::saveSearchTitle());
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setAttribute(Qt::WA_WindowPropagation);
    auto* column = new QVBoxLayout(alert);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* title = new QLabel(headertext::saveSearchTitle(), alert);
    title->setFont(systemFont(13, QFont::Bold));
    auto* message = new QLabel(headertext::saveSearchMessage(m_areas.navigation.searchQuery()), alert);
    message->setWordWrap(true);
    // The message contains the user's query; as plain text, a query such as <b>x</b> is shown
    // literally instead of being rendered as markup.
    message->setTextFormat(Qt::PlainText);
    message->setFont(systemFont(11.5));
    auto* field = new QLineEdit(m_saveSearchNameInput, alert);
    field->setPlaceholderText(headertext::saveSearchPlaceholder());
    field->setMinimumWidth(260);
    auto* buttons = new QDialogButtonBox(alert);
    QPushButton* cancel = buttons->addButton(headertext::cancelButton(), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(headertext::saveButton(), QDialogButtonBox::AcceptRole);
    // Enter in the name field saves. Cancel gives up autoDefault because a focused autoDefault
    // button would take the default role from Save.
    save->setDefault(true);
    cancel->setAutoDefault(false);
    column->addWidget(title);
    column->addWidget(message);
    column->addWidget(field);
    column->addWidget(buttons);
    m_saveSearchAlert = alert;
    m_saveSearchField = field;
    // textEdited reports only the user's edits, and the member is what the accepted handler reads,
    // so the handler does not need the field.
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_saveSearchNameInput = text; });
    connect(buttons, &QDialogButtonBox::rejected, alert, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, alert, &QDialog::accept);
    // The dialog stays open for as long as the user likes, so the list area is checked again
    // before it is used.
    QPointer<MessageListArea> list(&m_areas.list);
    connect(alert, &QDialog::accepted, this, [this, list] {
        // The list area trims the name and the query and ignores a blank one.
        if (list) list->saveCurrentSearch(m_saveSearchNameInput);
    });
    alert->open();
    field->setFocus(Qt::OtherFocusReason);
    // With the whole proposed name selected, typing replaces it and Enter accepts it unchanged.
    field->selectAll();
}

void MessageListView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Recorded at the moment of painting, so refresh compares with what is really on screen.
    m_paintedFill = columnFill();
    painter.fillRect(rect(), m_paintedFill);
}

void MessageListView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The fill and the aura colour are derived from the palette, so a theme change has to run
    // through refresh.
    if (event->type() == QEvent::PaletteChange) scheduleRefresh();
}

} // namespace tessary
