// The page runs every load as its own task and keeps no handle: a load that finishes after a
// newer one overwrites it, which is what the last action the user took is expected to show.
// Opening and saving go through the reader's file operations (private folder, type check).
#include "Views/Workspace/AttachmentCenterView.h"

#include "Localization/L10n.h"
#include "Platform/Format.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/MessageFileOperations.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/AttachmentCatalogRow.h"
#include "Views/Workspace/AttachmentCenterCatalogue.h"
#include "Views/Workspace/WorkspaceEmptyCard.h"
#include "Views/Workspace/WorkspacePageParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <numeric>

namespace tessary {
namespace {

// The quiet time after the last change of the search text before a load starts.
constexpr int kSearchDebounceMs = 160;
constexpr int kTrailingSpacing = 10;
constexpr int kAccountPickerWidth = 175;
constexpr int kColumnSpacing = 18;
constexpr qreal kPanelRadius = 13;
constexpr int kPanelPadding = 16;
constexpr int kPanelSpacing = 12;
constexpr qreal kSearchRadius = 9;
constexpr int kSearchPadX = 12;
constexpr int kSearchPadY = 8; // 8.5 in design points; whole pixels here
constexpr int kSearchSpacing = 8;
constexpr int kChipSpacing = 8;
constexpr int kLoadingSpacing = 12;
constexpr int kLoadingMarginY = 64;
constexpr int kEmptySpacing = 14;
constexpr int kEmptyButtonSpacing = 10;

// The keys are the Chinese source texts themselves, written as UTF-8 literals.
QString t(const char* key) {
    return L10n::shared().t(QString::fromUtf8(key));
}
QString number(std::int64_t value) { return QString::number(value); }

QString searchMailText() {
    return L10n::shared().t(QStringLiteral("搜索含附件的邮件"));
}

// The centre's wording of the reader's file banners, chosen when the banner is shown.
MessageFiles::AttachmentBanners centreBanners() {
    return MessageFiles::AttachmentBanners{
        .saved =
            [](const QString& filename) {
                return L10n::shared().t(QStringLiteral("已保存附件「%1」"), filename);
            },
        .saveFailed =
            [](const QString& failure) { return L10n::shared().t(QStringLiteral("保存失败：%1"), failure); },
        .openFailed =
            [](const QString& failure) {
                return L10n::shared().t(QStringLiteral("打开附件失败：%1@@附件中心"), failure);
            }};
}

// The accent is captured by value, so a chip keeps its old colour until applyChips gives it a new
// look. The unselected colours resolve from the palette they are handed and need no such capture.
ShapeButton::Look chipLook(AttachmentCategory category, bool selected, const QColor& accent) {
    ShapeButton::Look look;
    look.symbol = std::string(systemImage(category));
    look.symbolSize = 12;
    look.font = systemFont(12, selected ? QFont::DemiBold : QFont::Medium);
    look.padding = QMarginsF(12, 5.5, 12, 5.5);
    look.radius = -1;
    look.spacing = 4;
    if (selected) {
        look.color = [](const QPalette&) { return QColor(Qt::white); };
        look.fill = [accent](const QPalette&) { return accent; };
    } else {
        look.color = [](const QPalette& colors) { return secondaryLabel(colors); };
        look.fill = [](const QPalette& colors) { return VelinTheme::subtleFill.resolve(colors); };
    }
    return look;
}

ShapeButton::Look symbolOnlyLook(const char* symbol, qreal size) {
    ShapeButton::Look look;
    look.symbol = symbol;
    look.symbolSize = size;
    look.font = systemFont(size);
    look.color = [](const QPalette& colors) { return tertiaryLabel(colors); };
    return look;
}

// The parameters are taken by value because the coroutine outlives the call that started it:
// references to the caller's locals would dangle after the first suspension. The page and the
// workspace are held as QPointers, since either may be deleted while the load runs.
QCoro::Task<> runLoad(QPointer<AttachmentCenterView> self, QPointer<WorkspaceArea> workspace, QString search,
                      AttachmentCategory category, std::optional<Uuid> accountId,
                      std::function<void(WorkspaceArea::AttachmentCatalogue)> apply) {
    if (!workspace) co_return;
    WorkspaceArea::AttachmentCatalogue catalogue = co_await workspace->loadAttachmentCatalogue(search, category, accountId);
    // The page may have been closed during the wait. Nothing suspends between this check and
    // apply, which is why the callback in reload can use the page without checking again.
    if (!self) co_return;
    apply(std::move(catalogue));
}

// Shared by open and save. The item is a copy because the callers pass a reference, which need not
// stay valid through the wait. It depends on the view model and not on the page, so closing the
// page does not cancel an open or save in progress.
QCoro::Task<> runOpenOrSave(QPointer<MailViewModel> model, AttachmentCatalogItem item, bool save) {
    if (!model) co_return;
    std::optional<MailAttachment> blob = co_await model->list().loadAttachmentBlob(item.id);
    // Checked again after the suspension, since the model may have gone while the data was being
    // read.
    if (!model) co_return;
    // Covers both a missing attachment and one whose record has no data; either ends here with an
    // error banner.
    if (!blob || !blob->data) {
        model->presentation().showBanner(QStringLiteral("无法读取附件数据"), true);
        co_return;
    }
    // Named, not built inside the co_await expressions (see onWorker).
    const MailAttachment attachment = std::move(*blob);
    const MessageFiles::AttachmentBanners banners = centreBanners();
    if (save) {
        co_await MessageFiles::saveAttachment(model->presentation(), model->desktop(), attachment, banners);
    } else {
        co_await MessageFiles::openAttachmentInDefaultApp(model->presentation(), model->windows(), attachment, banners);
    }
}

} // namespace

AttachmentCenterView::AttachmentCenterView(MailViewModel& viewModel, WorkspaceArea& workspace, AccountsArea& accounts,
                                           PreferencesArea& preferences, std::function<void()> dismissAction,
                                           QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_workspace(workspace), m_accounts(accounts), m_preferences(preferences),
      m_dismissAction(std::move(dismissAction)), m_searchTask(new QTimer(this)) {
    setObjectName(QStringLiteral("attachmentCenterPage"));
    // Single shot, so a pause in typing causes one load; scheduleSearchReload starts it again for
    // each change of the text.
    m_searchTask->setSingleShot(true);
    m_searchTask->setInterval(kSearchDebounceMs);
    m_searchTask->setTimerType(Qt::PreciseTimer);
    connect(m_searchTask, &QTimer::timeout, this, &AttachmentCenterView::reload);

    const VisualVibe vibe = m_preferences.visualVibe();
    const QColor accent = accentTint(vibe, colorScheme(palette()));
    m_backdrop = new AmbientAuraBackdrop(vibe, accent, this);
    // The backdrop is a child of the page outside its layout: it sits below the other widgets,
    // lets clicks through and gets its size from resizeEvent.
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backdrop->lower();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // Built with empty texts; applyTexts at the end of the constructor sets the title and the
    // trailing buttons, and applyContent the subtitle.
    m_header = new WorkspacePageHeader({}, {}, QStringLiteral("paperclip"), accent, vibe, nullptr, this);
    page->addWidget(m_header);
    page->addWidget(new HairlineDivider(this));

    // The filter panel stays above the list, which scrolls itself so that it can build its rows lazily.
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(kColumnSpacing);
    // Creates the search field, the chips and the grouping checkbox, which applyTexts and
    // applyContent use without null checks, so it has to run before them.
    columnLayout->addWidget(makeFilterPanel());

    // Holds the three states of the page, the spinner, the list and the empty state; applyContent
    // picks which one shows.
    m_content = new QStackedWidget(column);
    m_loading = new QWidget(m_content);
    m_loading->setObjectName(QStringLiteral("attachmentsLoading"));
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->setContentsMargins(0, kLoadingMarginY, 0, kLoadingMarginY);
    loadingLayout->setSpacing(kLoadingSpacing);
    auto* spinner = new QProgressBar(m_loading);
    // An empty range makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText = new QLabel(m_loading);
    loadingText->setObjectName(QStringLiteral("attachmentsLoadingText"));
    loadingText->setFont(systemFont(13));
    loadingLayout->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_content->addWidget(m_loading);

    // Created before the delegate, which keeps a reference to it and so needs the model to stay
    // alive as long as it paints.
    m_model = new AttachmentCatalogModel(this);
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("attachmentCatalogList"));
    m_list->setModel(m_model);
    // The buttons in the rows are painted, not widgets; the delegate reports clicks through these
    // callbacks, which lead back to the page's own methods.
    m_rows = new AttachmentCatalogRow(
        *m_model,
        AttachmentCatalogRow::Actions{
            .open = [this](const AttachmentCatalogItem& item) { openAttachment(item); },
            .save = [this](const AttachmentCatalogItem& item) { saveAttachment(item); },
            .jumpToMessage = [this](const AttachmentCatalogItem& item) { jumpToMessage(item); },
            .toggleGroup = [this](const std::string& fingerprint) { toggleGroup(fingerprint); }},
        m_list);
    m_rows->setAccent(accent);
    m_list->setItemDelegate(m_rows);
    // The list is a surface for the delegate's buttons: selecting an entry would mean nothing
    // here, and keyboard focus stays with the real controls.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, mouse moves arrive just while a button is held, and the rows could not
    // follow the pointer for their hover look.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    // Rows and copy lines differ in height, so the view must ask for the size of each entry
    // instead of reusing the first one.
    m_list->setUniformItemSizes(false);
    m_content->addWidget(m_list);

    m_empty = makeEmptyState();
    m_content->addWidget(m_empty);
    columnLayout->addWidget(m_content, 1);
    page->addWidget(workspacePageColumn(column, this), 1);

    // Account labels appear in the picker and in the entries, so both are rebuilt from the items
    // already loaded; no new load is needed.
    connect(&m_accounts, &AccountsArea::changed, this, [this] {
        rebuildAccountPicker();
        applyEntries();
    });
    connect(&m_preferences, &PreferencesArea::appearanceChanged, this,
            &AttachmentCenterView::applyTheme);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &AttachmentCenterView::applyTexts);
    // Comes last because it touches nearly every widget made above. It also creates the account
    // picker, through makeTrailing. No load starts here; the first showEvent does that.
    applyTexts();
}

AttachmentCenterView::~AttachmentCenterView() = default;

QString AttachmentCenterView::searchText() const { return m_search->text(); }

QString AttachmentCenterView::totalCachedSizeText() const {
    // Adds up the items currently loaded, each copy counted separately, and not the whole cache.
    // The std::int64_t start value sets the type of the sum, so large totals do not overflow an
    // int.
    const std::int64_t total = std::accumulate(m_items.begin(), m_items.end(), std::int64_t{0},
                                               [](std::int64_t sum, const AttachmentCatalogItem& item) { return sum + item.size; });
    return total < 1 ? QStringLiteral("0 KB") : QString::fromStdString(format::fileSize(total));
}

// Switches to the spinner first, then starts a load with the search text, category and account as
// they are now. Later changes to the filters do not affect a load already started. Callers must
// update the filters before calling this.
void AttachmentCenterView::reload() {
    m_isLoading = true;
    applyContent();
    QPointer<AttachmentCenterView> self(this);
    runLoad(self, QPointer<WorkspaceArea>(&m_workspace), searchText(), m_selectedCategory, m_selectedAccountId,
            [self](WorkspaceArea::AttachmentCatalogue catalogue) {
                // The order matters: the items must be in place before applyEntries flattens them,
                // and m_isLoading must be false before applyContent, which would otherwise stay on
                // the spinner. loadFinished comes last, so listeners find the page already up to
                // date.
                self->m_items = std::move(catalogue.items);
                self->m_totalCachedInAccount = catalogue.totalInScope;
                self->m_isLoading = false;
                ++self->m_finishedLoads;
                self->applyEntries();
                self->applyContent();
                emit self->loadFinished();
            });
}

void AttachmentCenterView::openAttachment(const AttachmentCatalogItem& item) {
    runOpenOrSave(QPointer<MailViewModel>(&m_viewModel), item, false);
}

void AttachmentCenterView::saveAttachment(const AttachmentCatalogItem& item) {
    runOpenOrSave(QPointer<MailViewModel>(&m_viewModel), item, true);
}

void AttachmentCenterView::jumpToMessage(const AttachmentCatalogItem& item) {
    // Dismissing may delete this page: keep what the jump needs first.
    MailViewModel& model = m_viewModel;
    const std::string messageId = item.messageId;
    // Calls a local copy, because the member goes away with the page if the call deletes it. After
    // this line no member may be used; `model` is still fine, as it refers to an object outside
    // the page.
    if (const std::function<void()> dismiss = m_dismissAction) dismiss();
    model.list().jumpToMessage(messageId);
}

// Hands the page's current filters over to a search of the message list. They are copied before
// the page is dismissed, for the same reason as in jumpToMessage.
void AttachmentCenterView::searchMailWithAttachments() {
    MailViewModel& model = m_viewModel;
    const AttachmentCategory category = m_selectedCategory;
    const QString search = searchText();
    const std::optional<Uuid> accountId = m_selectedAccountId;
    if (const std::function<void()> dismiss = m_dismissAction) dismiss();
    model.list().searchMessagesWithAttachments(category, search, accountId);
}

void AttachmentCenterView::toggleGroup(const std::string& fingerprint) {
    // erase returns the number of elements removed, so 0 means the group was folded and is now
    // unfolded. The set is not cleared by a reload, so a group stays unfolded when its fingerprint
    // comes back in a later result.
    if (!m_expandedFingerprints.erase(fingerprint)) m_expandedFingerprints.insert(fingerprint);
    applyEntries();
}

void AttachmentCenterView::selectCategory(AttachmentCategory category) {
    m_selectedCategory = category;
    // Chips change at once, without waiting for the load to finish.
    applyChips();
    reload();
}

void AttachmentCenterView::viewAll() {
    // Resets the category and the search text but leaves the chosen mailbox alone, so "all" means
    // all within that mailbox.
    m_selectedCategory = AttachmentCategory::all;
    applyChips();
    m_search->setText(QString()); // a change schedules its own debounced load as well
    reload();
}

void AttachmentCenterView::scheduleSearchReload() {
    // Runs for every change of the text, including those made by code, so the clear button always
    // matches the field.
    m_clearSearch->setVisible(!m_search->text().isEmpty());
    m_searchTask->start(); // restarting drops the pending one
}

void AttachmentCenterView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring filters and the first load belong to the first showing; hiding the page and
    // showing it again keeps its state.
    if (m_appeared) return;
    m_appeared = true;
    // The context is taken, not just read, and is absent when there is no filter to restore. The
    // fields then keep their defaults.
    if (const std::optional<AttachmentReturnContext> restored = m_viewModel.list().takeRestoredAttachmentFilter()) {
        m_selectedCategory = restored->category;
        applyChips();
        m_search->setText(restored->search);
        if (restored->accountId != m_selectedAccountId) {
            m_selectedAccountId = restored->accountId;
            // The picker is rebuilt to show the restored mailbox. Its signals are blocked
            // meanwhile, so its change handler does not run.
            rebuildAccountPicker();
            reload();
        }
    }
    reload();
}

void AttachmentCenterView::resizeEvent(QResizeEvent* event) {
    // The backdrop is in no layout, so it is fitted to the page by hand.
    m_backdrop->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void AttachmentCenterView::changeEvent(QEvent* event) {
    // The accent depends on the light or dark scheme, which is derived from the palette, so a
    // palette change needs the whole theme applied again.
    if (event->type() == QEvent::PaletteChange) applyTheme();
    QWidget::changeEvent(event);
}

// Builds a fresh set of header controls. applyTexts calls it for every language change, as these
// buttons get their texts when they are constructed; m_accountPicker then points to the newest
// picker.
QWidget* AttachmentCenterView::makeTrailing() {
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kTrailingSpacing);
    m_accountPicker = new QComboBox(trailing);
    m_accountPicker->setObjectName(QStringLiteral("attachmentAccountPicker"));
    m_accountPicker->setFixedWidth(kAccountPickerWidth);
    connect(m_accountPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        // Each entry stores its account id as a string; the empty string of the first entry stands
        // for all mailboxes and becomes nullopt.
        const QString raw = m_accountPicker->itemData(index).toString();
        const std::optional<Uuid> chosen = raw.isEmpty() ? std::nullopt : Uuid::parse(raw.toStdString());
        // Choosing the current mailbox again does not cause a load.
        if (chosen == m_selectedAccountId) return;
        m_selectedAccountId = chosen;
        reload();
    });
    row->addWidget(m_accountPicker);

    auto* search = new ShapeButton(searchMailText(), ButtonLooks::bordered(false, true, "magnifyingglass"), trailing);
    search->setObjectName(QStringLiteral("searchMailWithAttachmentsButton"));
    connect(search, &QAbstractButton::clicked, this, &AttachmentCenterView::searchMailWithAttachments);
    row->addWidget(search);
    auto* refresh = new ShapeButton(t("刷新"), ButtonLooks::bordered(false, true, "arrow.clockwise"), trailing);
    refresh->setObjectName(QStringLiteral("refreshAttachmentsButton"));
    connect(refresh, &QAbstractButton::clicked, this, &AttachmentCenterView::reload);
    row->addWidget(refresh);
    // A page without a dismiss action has nothing to close, so it gets neither the button nor its
    // Escape shortcut.
    if (m_dismissAction) {
        auto* close = new ShapeButton(t("关闭"), ButtonLooks::bordered(false, true), trailing);
        close->setObjectName(QStringLiteral("closePageButton"));
        close->setShortcut(QKeySequence(Qt::Key_Escape));
        connect(close, &QAbstractButton::clicked, this, [this] {
            // The copy keeps the function alive while it runs, even if it deletes the page that
            // owns the member.
            if (const std::function<void()> dismiss = m_dismissAction) dismiss();
        });
        row->addWidget(close);
    }
    // Must follow the creation of the picker: the entries, the selection and the visibility are
    // all set there.
    rebuildAccountPicker();
    return trailing;
}

void AttachmentCenterView::rebuildAccountPicker() {
    if (!m_accountPicker) return;
    // Clearing and filling a combo box changes its current index. Without the blocker the handler
    // would take the first entry for a choice by the user, drop the selected mailbox and start a
    // load.
    const QSignalBlocker blocker(m_accountPicker);
    m_accountPicker->clear();
    m_accountPicker->setToolTip(t("邮箱"));
    m_accountPicker->addItem(t("全部邮箱"), QString());
    for (const MailAccount& account : m_accounts.accounts())
        m_accountPicker->addItem(m_accounts.disambiguatedLabel(account),
                                 QString::fromStdString(account.id.string()));
    // Index 0 is the entry for all mailboxes, so it is the one shown when no account is selected.
    const int selected =
        m_selectedAccountId ? m_accountPicker->findData(QString::fromStdString(m_selectedAccountId->string())) : 0;
    m_accountPicker->setCurrentIndex(std::max(selected, 0));
    // With fewer than two accounts there is nothing to choose between, so the picker is hidden.
    m_accountPicker->setVisible(m_accounts.accounts().size() >= 2);
}

QWidget* AttachmentCenterView::makeFilterPanel() {
    auto* panel = new ShapeSurface(
        kPanelRadius, [](const QPalette& colors) { return materialFill(Material::regular, colors); },
        [](const QPalette& colors) { return VelinTheme::hairline.resolve(colors); });
    panel->setObjectName(QStringLiteral("attachmentFilterPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    layout->setSpacing(kPanelSpacing);

    auto* searchRow = new ShapeSurface(
        kSearchRadius, [](const QPalette& colors) { return withOpacity(VelinTheme::paperSurface.resolve(colors), 0.8); },
        [](const QPalette& colors) { return VelinTheme::hairline.resolve(colors); }, panel);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(kSearchPadX, kSearchPadY, kSearchPadX, kSearchPadY);
    searchLayout->setSpacing(kSearchSpacing);
    // A button used purely as a picture, so it takes neither clicks nor focus.
    auto* icon = new ShapeButton(QString(), symbolOnlyLook("magnifyingglass", 13), searchRow);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setFocusPolicy(Qt::NoFocus);
    searchLayout->addWidget(icon);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("attachmentSearchField"));
    m_search->setFrame(false);
    m_search->setFont(systemFont(13));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // textChanged also fires when code sets the text, unlike textEdited. The clear button, viewAll
    // and the restored search all rely on this to schedule a load.
    connect(m_search, &QLineEdit::textChanged, this, &AttachmentCenterView::scheduleSearchReload);
    searchLayout->addWidget(m_search, 1);
    m_clearSearch = new ShapeButton(QString(), symbolOnlyLook("xmark.circle.fill", 12), searchRow);
    m_clearSearch->setObjectName(QStringLiteral("clearAttachmentSearchButton"));
    m_clearSearch->setVisible(false);
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { m_search->setText(QString()); });
    searchLayout->addWidget(m_clearSearch);
    layout->addWidget(searchRow);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(kChipSpacing);
    for (AttachmentCategory category : allCases<AttachmentCategory>()) {
        // The text and the real look are placeholders until applyChips fills them in, once the
        // language and the accent are known.
        auto* chip = new ShapeButton(QString(), chipLook(category, false, QColor()), panel);
        chip->setObjectName(QStringLiteral("attachmentCategoryChip-") + QString::fromUtf8(rawValue(category)));
        // applyChips reads the category back from this property, so the cast here and the one
        // there must agree.
        chip->setProperty("category", static_cast<int>(category));
        connect(chip, &QAbstractButton::clicked, this, [this, category] { selectCategory(category); });
        chips->addWidget(chip);
        m_chips.push_back(chip);
    }
    chips->addStretch(1);
    m_grouping = new QCheckBox(panel);
    m_grouping->setObjectName(QStringLiteral("groupIdenticalContent"));
    // Set before the signal is connected. The panel is built before m_model exists, and a toggle
    // handled now would reach applyEntries and use a model that is not there yet.
    m_grouping->setChecked(m_groupByContent);
    m_grouping->setFont(systemFont(11.5, QFont::Medium));
    // Grouping only changes how the loaded items are laid out, so the entries are rebuilt without
    // a load.
    connect(m_grouping, &QCheckBox::toggled, this, [this](bool on) {
        m_groupByContent = on;
        applyEntries();
    });
    chips->addWidget(m_grouping);
    layout->addLayout(chips);
    return panel;
}

// Makes the part of the empty state that stays: the two buttons and the stretch below. The card
// with the texts is not made here; applyContent inserts it above the buttons when it is needed.
QWidget* AttachmentCenterView::makeEmptyState() {
    auto* empty = new QWidget(m_content);
    empty->setObjectName(QStringLiteral("attachmentsEmptyState"));
    auto* layout = new QVBoxLayout(empty);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kEmptySpacing);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kEmptyButtonSpacing);
    ShapeButton::Look viewAllLook = ButtonLooks::bordered(true, true, "arrow.counterclockwise");
    viewAllLook.font = systemFont(12.5, QFont::DemiBold);
    m_viewAll = new ShapeButton(QString(), viewAllLook, empty);
    m_viewAll->setObjectName(QStringLiteral("viewAllCachedAttachmentsButton"));
    connect(m_viewAll, &QAbstractButton::clicked, this, &AttachmentCenterView::viewAll);
    ShapeButton::Look searchLook = ButtonLooks::bordered(false, true, "magnifyingglass");
    searchLook.font = systemFont(12.5, QFont::Medium);
    m_emptySearch = new ShapeButton(searchMailText(), searchLook, empty);
    m_emptySearch->setObjectName(QStringLiteral("emptyStateSearchMailButton"));
    connect(m_emptySearch, &QAbstractButton::clicked, this, &AttachmentCenterView::searchMailWithAttachments);
    buttons->addStretch(1);
    buttons->addWidget(m_viewAll);
    buttons->addWidget(m_emptySearch);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return empty;
}

void AttachmentCenterView::applyTheme() {
    const VisualVibe vibe = m_preferences.visualVibe();
    const QColor accent = accentTint(vibe, colorScheme(palette()));
    m_backdrop->setVibe(vibe);
    m_backdrop->setAuraColor(accent);
    m_header->setVibe(vibe);
    m_rows->setAccent(accent);
    // The delegate is not a widget and cannot repaint itself, so a new accent shows only once the
    // viewport is painted again.
    m_list->viewport()->update();
    applyChips();
    // Called for the empty card, which receives its accent when it is constructed and so has to be
    // replaced.
    applyContent();
}

// Sets every text that depends on the language. It runs once from the constructor and again
// whenever the language preference changes, so a new translated control has to be added here or be
// built in makeTrailing.
void AttachmentCenterView::applyTexts() {
    m_header->setTitle(L10n::shared().t(QStringLiteral("附件中心（已缓存）")));
    m_header->setTrailing(makeTrailing());
    m_search->setPlaceholderText(t("搜索文件名、邮件主题或发件人…"));
    m_grouping->setText(L10n::shared().t(QStringLiteral("按相同内容分组")));
    m_grouping->setToolTip(
        L10n::shared().t(QStringLiteral("仅合并内容哈希完全一致的文件，同名不同内容的文件会分别保留")));
    // The label has no member of its own and is found by its object name; renaming it in the
    // constructor alone would make this a null dereference.
    m_loading->findChild<QLabel*>(QStringLiteral("attachmentsLoadingText"))->setText(t("正在检索本地已缓存附件…"));
    m_emptySearch->setText(searchMailText());
    applyChips();
    // The rows' button widths follow the language.
    m_list->doItemsLayout();
    applyContent();
}

// Brings all chips in line with the selected category, the accent and the language in one go,
// which is why every change of one of these ends here.
void AttachmentCenterView::applyChips() {
    const QColor accent = accentTint(m_preferences.visualVibe(), colorScheme(palette()));
    for (ShapeButton* chip : m_chips) {
        const auto category = static_cast<AttachmentCategory>(chip->property("category").toInt());
        chip->setText(localizedName(category));
        chip->setLook(chipLook(category, category == m_selectedCategory, accent));
        chip->setChecked(category == m_selectedCategory);
    }
}

void AttachmentCenterView::applyEntries() {
    // The lambdas capture the page, which is fine as the layout is used up within this call. With
    // grouping off the unfolded fingerprints are ignored but kept, so the groups return as they
    // were when it is switched on again.
    AttachmentCatalogueLayout layout{
        .groupByContent = m_groupByContent,
        .expandedFingerprints = m_expandedFingerprints,
        .accountOf = [this](const Uuid& id) { return m_accounts.account(id); },
        .labelOf =
            [this](const MailAccount& account) {
                return m_accounts.disambiguatedLabel(account);
            }};
    // The model works out the difference itself, so calling this with nothing changed sends no
    // signals and leaves the scroll position alone.
    m_model->setEntries(attachmentCatalogEntries(m_items, layout));
}

// Decides what the page shows, in this order: the spinner while loading, the list when there are
// items, otherwise the empty state. The subtitle is set before any of these, so during a load it
// still shows the numbers of the previous result.
void AttachmentCenterView::applyContent() {
    const QString n = number(static_cast<std::int64_t>(m_items.size()));
    const QString total = number(m_totalCachedInAccount);
    const QString size = totalCachedSizeText();
    m_header->setSubtitle(L10n::shared().t(QStringLiteral("仅检索本地已缓存附件 · 当前显示 %1 个 / 共缓存 %2 个（%3）"), n, total, size));
    if (m_isLoading) {
        m_content->setCurrentWidget(m_loading);
        return;
    }
    if (!m_items.empty()) {
        m_content->setCurrentWidget(m_list);
        return;
    }

    const QString search = searchText();
    // A search of blanks alone does not count as searching for the title, but the untrimmed text
    // still makes the button for viewing all available below, which clears the field.
    const bool searching = !search.trimmed().isEmpty();
    const bool filtered = m_selectedCategory != AttachmentCategory::all;
    QString title;
    // A search takes precedence over the category. With no search, a category chosen and 12
    // attachments cached, the title names the category, the subtitle says that 12 exist, and the
    // button offers to show them.
    if (searching) {
        title = L10n::shared().t(QStringLiteral("没有找到匹配「%1」的已缓存附件"), search);
    } else if (!filtered || m_totalCachedInAccount < 1) {
        title = L10n::shared().t(QStringLiteral("暂无本地已缓存附件"));
    } else {
        const QString category = localizedName(m_selectedCategory);
        title = L10n::shared().t(QStringLiteral("当前没有已缓存的%1"), category);
    }
    const QString subtitle =
        filtered && m_totalCachedInAccount > 0
            ? L10n::shared().t(QStringLiteral("当前筛选条件下有 0 个结果，但共有 %1 个已缓存附件；未打开过的邮件附件需先搜索对应邮件后查看。"),
                               total)
            : L10n::shared().t(QStringLiteral("附件中心仅列出已打开邮件缓存到本地的文件；想找更早的未缓存附件，可直接搜索含附件的邮件。"));

    // The card's subtitle is laid out once; a new text is a new card.
    auto* layout = static_cast<QVBoxLayout*>(m_empty->layout());
    if (m_emptyCard) {
        layout->removeWidget(m_emptyCard);
        // The old card leaves the layout at once but is deleted later, from the event loop.
        m_emptyCard->deleteLater();
    }
    m_emptyCard = new WorkspaceEmptyCard("paperclip", accentTint(m_preferences.visualVibe(), colorScheme(palette())),
                                         title, subtitle, m_empty);
    m_emptyCard->setObjectName(QStringLiteral("attachmentsEmptyCard"));
    // Position 0 puts the card above the buttons, whichever card was there before.
    layout->insertWidget(0, m_emptyCard);
    m_viewAll->setText(L10n::shared().t(QStringLiteral("查看全部 %1 个已缓存附件"), total));
    // Offered just when it can lead somewhere: a category or search text is there to be reset, and
    // at least one attachment is cached.
    m_viewAll->setVisible((filtered || !search.isEmpty()) && m_totalCachedInAccount > 0);
    m_content->setCurrentWidget(m_empty);
}

} // namespace tessary
