/*
 * Shows one account in the sidebar as a header row with a collapsible list of folders, plus a
 * popover for a sync error. The owner pushes a complete set of inputs; the item compares it with
 * the previous set, updates the header, and rebuilds folder rows where needed. Clicks, menu
 * choices and drops go out through callbacks and change nothing here themselves, so expansion and
 * selection move when new inputs arrive. The header paints its own texts and fill, while its
 * chevron, badge, spinner and error button are child widgets placed by hand.
 */
#include "Views/Sidebar/CustomAccountSidebarItem.h"

#include "Localization/L10n.h"
#include "Providers/ProviderCatalog.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/ProviderMonogram.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Sidebar/SidebarControls.h"
#include "Views/Sidebar/SidebarFolderRow.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

// Header
constexpr int kInsetLeading = 4;
constexpr int kInsetTrailing = 10;
constexpr int kInsetY = 6;
constexpr int kHeaderSpacing = 6;
constexpr QSize kChevronFrame{16, 22};
constexpr qreal kChevronSize = 9.5;
constexpr qreal kBadgeSide = 22;
constexpr int kPartSpacing = 8;
constexpr int kMinimumGap = 4;
constexpr qreal kNameSize = 12.5;
constexpr qreal kTagSize = 9;
constexpr qreal kTagGap = 4;
constexpr qreal kAddressSize = 10.5;
constexpr qreal kLineGap = 1;
constexpr qreal kCountSize = 11;
constexpr qreal kErrorSymbolSize = 10;
constexpr qreal kRadius = 7.5;
// Item
constexpr int kItemSpacing = 2;
constexpr int kFolderIndent = 24;
constexpr int kFolderSpacing = 1;
// Used for both the chevron's turn and the folder list's fade, so the two finish together.
constexpr int kExpandMs = 180;
// Popover
constexpr int kPopoverInset = 14;
constexpr int kPopoverSpacing = 10;

// Selection changes the weight and with it the text's width, so callers have to measure with the
// same flag they paint with.
QFont nameFont(bool selected) { return systemFont(kNameSize, selected ? QFont::DemiBold : QFont::Medium); }
QFont tagFont() { return systemFont(kTagSize, QFont::Medium); }
QFont addressFont() { return systemFont(kAddressSize); }
QFont countFont() { return systemFont(kCountSize, QFont::Medium, FontDesign::rounded); }

QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }

} // namespace

// ---- AccountErrorPopover

AccountErrorPopover::AccountErrorPopover(const QString& name, const QString& error, std::function<void()> onEdit,
                                         std::function<void()> onRetry, QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    // Closing the popover also destroys it. As a Qt::Popup it closes on a press outside it too,
    // not just through its two buttons.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPopoverInset, kPopoverInset, kPopoverInset, kPopoverInset);
    column->setSpacing(kPopoverSpacing);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(SystemSymbol::icon("exclamationmark.triangle.fill", systemOrange(colorScheme(palette())), 14).pixmap(14, 14));
    auto* heading = new QLabel(title(name), this);
    heading->setObjectName(QStringLiteral("title"));
    heading->setFont(systemFont(12.5, QFont::DemiBold));
    titleRow->addWidget(icon);
    titleRow->addWidget(heading);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    // The whole error, wrapped at the width limit and never cut.
    auto* message = new QLabel(error, this);
    message->setObjectName(QStringLiteral("error"));
    message->setWordWrap(true);
    // Plain text shows an error that contains angle brackets literally instead of treating it as
    // markup.
    message->setTextFormat(Qt::PlainText);
    // The font has to be set before the width is fixed below, because that width is measured with
    // the label's font metrics.
    message->setFont(systemFont(11.5));
    // A fixed width lets the label's height follow its wrapped lines.
    message->setFixedWidth(std::min(kMaxTextWidth, message->fontMetrics().horizontalAdvance(error) + 2));
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette secondary = message->palette();
    secondary.setColor(QPalette::WindowText, secondaryLabel(palette()));
    message->setPalette(secondary);
    column->addWidget(message);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* edit = new QPushButton(t("编辑 / 重新授权"), this);
    auto* retry = new QPushButton(t("立即重试"), this);
    for (QPushButton* button : {edit, retry})
        button->setFont(systemFont(11));
    QPalette prominent = retry->palette();
    prominent.setColor(QPalette::Button, accentColor(palette()));
    prominent.setColor(QPalette::ButtonText, Qt::white);
    retry->setPalette(prominent);
    retry->setDefault(true);
    buttons->addWidget(edit);
    buttons->addStretch(1);
    buttons->addWidget(retry);
    column->addLayout(buttons);
    m_edit = edit;
    m_retry = retry;

    // Each button closes the popover first, then hands over.
    connect(edit, &QPushButton::clicked, this, [this, onEdit = std::move(onEdit)] {
        // With delete-on-close, close() schedules the deletion for later and does not delete at
        // once, so the captured callback is still alive for the call that follows.
        close();
        if (onEdit)
            onEdit();
    });
    connect(retry, &QPushButton::clicked, this, [this, onRetry = std::move(onRetry)] {
        close();
        if (onRetry)
            onRetry();
    });
}

// The name takes the place of %1 in the translated text, which lets a translation put it elsewhere
// in the sentence.
QString AccountErrorPopover::title(const QString& name) {
    return L10n::shared().t(QStringLiteral("「%1」同步异常"), name);
}

// ---- AccountHeaderRow

AccountHeaderRow::AccountHeaderRow(QWidget* parent)
    : QWidget(parent),
      m_chevron(new SidebarSymbolButton("chevron.right", kChevronSize, {RowTint::Kind::secondary, {}}, kChevronFrame, this)),
      m_errorButton(new SidebarSymbolButton("exclamationmark.triangle.fill", kErrorSymbolSize, {RowTint::Kind::orange, {}},
                                     QSize(16, 16), this)),
      m_spinner(new SidebarSpinner(this)) {
    setAttribute(Qt::WA_Hover);
    // The fixed vertical policy holds the row at the height sizeHint() works out, while its width
    // follows the sidebar.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_errorButton->hide();
    m_spinner->hide();
}

// Takes over the account's identity and state, and repaints only if something the row paints
// itself has changed. The comparison has to come before the members are overwritten.
void AccountHeaderRow::setContent(const MailAccount& account, const QString& name, bool isSelected, bool isExpanded,
                                  bool animateChevron) {
    const QString badgeText = QString::fromStdString(ProviderCatalog::preset(account.providerId).shortBadge);
    const QColor badgeColor = swiftUIColor(account.color);
    // The monogram receives its text and colour at construction, so a change in either means a new
    // widget. An unchanged badge is kept.
    if (!m_badge || badgeText != m_badgeText || badgeColor != m_badgeColor) {
        delete m_badge;
        m_badge = new ProviderMonogram(badgeText, badgeColor, kBadgeSide, this);
        // Lets presses on the badge fall through to the row, where they count as a press on the
        // account.
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_badge->show();
        m_badgeText = badgeText;
        m_badgeColor = badgeColor;
    }
    const QString address = QString::fromStdString(account.emailAddress);
    // The row paints its texts and its fill; the chevron, the badge and the accessories paint
    // themselves. Its fonts and its demo tag follow the language.
    const ResolvedLanguage language = L10n::shared().resolvedLanguage();
    const bool looksTheSame = name == m_name && address == m_address && account.isDemo == m_isDemo &&
                              isSelected == m_isSelected && language == m_paintedLanguage;
    m_name = name;
    m_address = address;
    m_isDemo = account.isDemo;
    m_isSelected = isSelected;
    m_paintedLanguage = language;
    // Set on every call, even if nothing else differs, so the tooltips also follow a language
    // change.
    m_chevron->setToolTip(t(isExpanded ? "收起文件夹" : "展开文件夹"));
    m_errorButton->setToolTip(t("点击查看同步错误并重试"));
    // Without animation the angle is set in any case, so the first inputs put the chevron right
    // even when the state equals the member's initial value. Later calls turn it just when the
    // state flips, for example from 0 to 90 degrees over 180 ms.
    if (isExpanded != m_isExpanded || !animateChevron)
        m_chevron->setRotation(isExpanded ? 90 : 0, animateChevron ? kExpandMs : 0);
    m_isExpanded = isExpanded;
    // A new badge has no position yet, so the children are placed again.
    placeChildren();
    if (!looksTheSame)
        update();
}

// Shows at most one accessory: the spinner wins over the error button, and either one suppresses
// the count.
void AccountHeaderRow::setAccessory(bool spinner, bool errorButton, const QString& count) {
    const bool showsError = !spinner && errorButton;
    const QString shownCount = (spinner || errorButton) ? QString() : count;
    // Where the texts end depends on which accessory shows.
    const bool looksTheSame = spinner == m_spinner->isVisibleTo(this) &&
                              showsError == m_errorButton->isVisibleTo(this) && shownCount == m_count;
    m_spinner->setVisible(spinner);
    m_errorButton->setVisible(showsError);
    m_count = shownCount;
    placeChildren();
    if (!looksTheSame)
        update();
}

// The part of the row that selects the account: everything right of the chevron's column. With the
// constants above it starts at 4 + 16 + 6 = 26, so a row 200 wide has 174 selectable. The badge
// and the texts are placed from the same left edge.
QRect AccountHeaderRow::selectableRect() const {
    const int left = kInsetLeading + kChevronFrame.width() + kHeaderSpacing;
    return QRect(left, 0, std::max(0, width() - left), height());
}

// Measures the name in its selected weight whatever the state, so selecting an account does not
// change the row's height. The tallest of text block, badge and chevron decides: if the two lines
// need 22 or less, the height is 22 + 2 × 6 = 34.
QSize AccountHeaderRow::sizeHint() const {
    const qreal lines = QFontMetricsF(nameFont(true)).height() + kLineGap + QFontMetricsF(addressFont()).height();
    const qreal content = std::max<qreal>({lines, kBadgeSide, qreal(kChevronFrame.height())});
    return {200, int(std::ceil(content + 2 * kInsetY))};
}

QSize AccountHeaderRow::minimumSizeHint() const { return {80, sizeHint().height()}; }

// The row has no layout, so this must run after a resize or any change of children. The spinner
// and the error button share the same trailing place, since setAccessory() never shows both.
// Before the first content there is no badge, hence the check.
void AccountHeaderRow::placeChildren() {
    const int midY = height() / 2;
    m_chevron->move(kInsetLeading, midY - kChevronFrame.height() / 2);
    const int partLeft = selectableRect().left();
    if (m_badge)
        m_badge->move(partLeft, midY - m_badge->height() / 2);
    const int right = width() - kInsetTrailing;
    m_spinner->move(right - m_spinner->width(), midY - m_spinner->height() / 2);
    m_errorButton->move(right - m_errorButton->width(), midY - m_errorButton->height() / 2);
}

void AccountHeaderRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

// Paints the fill, then the trailing count, then the texts in the space left over. Selection takes
// precedence over hover for the fill.
void AccountHeaderRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    QColor fill = Qt::transparent;
    if (m_isSelected)
        fill = VelinTheme::selectedFill.resolve(colors);
    else if (m_isHovered)
        fill = VelinTheme::hoverFill.resolve(colors);
    paintRoundedRect(painter, QRectF(rect()), kRadius, fill);

    // The trailing accessory keeps its place; the texts give way to it.
    qreal trailing = width() - kInsetTrailing;
    if (m_spinner->isVisible())
        trailing = m_spinner->x();
    else if (m_errorButton->isVisible())
        trailing = m_errorButton->x();
    else if (!m_count.isEmpty()) {
        // The count is painted here and not by a child, so its measured width is taken off the
        // space for the texts.
        const QFont font = countFont();
        const qreal w = QFontMetricsF(font).horizontalAdvance(m_count);
        painter.setFont(font);
        painter.setPen(secondaryLabel(colors));
        painter.drawText(QRectF(trailing - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter, m_count);
        trailing -= w;
    }
    trailing -= kMinimumGap;

    // With a row 200 wide and no accessory, the texts start at 26 + 22 + 8 = 56 and end at 200 -
    // 10 - 4 = 186, which leaves 130. The clamp to zero covers a row too narrow for any text.
    const qreal left = selectableRect().left() + kBadgeSide + kPartSpacing;
    const qreal available = std::max<qreal>(0, trailing - left);
    const QFont name = nameFont(m_isSelected);
    const QFont address = addressFont();
    const qreal nameHeight = QFontMetricsF(name).height();
    const qreal addressHeight = QFontMetricsF(address).height();
    const qreal top = (height() - (nameHeight + kLineGap + addressHeight)) / 2;

    // The demo tag is measured first and its width held back from the name, so a long name is
    // elided before the tag is pushed out.
    qreal tagWidth = 0;
    const QString tag = m_isDemo ? t("演示") : QString();
    if (!tag.isEmpty())
        tagWidth = QFontMetricsF(tagFont()).horizontalAdvance(tag) + kTagGap;
    const QString shownName = QFontMetricsF(name).elidedText(m_name, Qt::ElideRight, std::max<qreal>(0, available - tagWidth));
    painter.setFont(name);
    painter.setPen(primaryColor(colors));
    // Measures the elided name, not the full one, so the tag follows directly after what is really
    // shown.
    const qreal nameWidth = QFontMetricsF(name).horizontalAdvance(shownName);
    painter.drawText(QRectF(left, top, nameWidth + 1, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, shownName);
    if (!tag.isEmpty()) {
        painter.setFont(tagFont());
        painter.setPen(systemOrange(colorScheme(colors)));
        painter.drawText(QRectF(left + nameWidth + kTagGap, top, tagWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, tag);
    }
    painter.setFont(address);
    painter.setPen(tertiaryLabel(colors));
    // The second line has no tag beside it and may use the full available width.
    painter.drawText(QRectF(left, top + nameHeight + kLineGap, available, addressHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(address).elidedText(m_address, Qt::ElideRight, available));
}

void AccountHeaderRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_isHovered = true;
    update();
}

void AccountHeaderRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_isHovered = false;
    update();
}

// Remembers whether a left press began in the selectable part. The event is accepted wherever it
// lands, so it does not travel on to the parent widgets.
void AccountHeaderRow::mousePressEvent(QMouseEvent* event) {
    m_pressedInside = event->button() == Qt::LeftButton && selectableRect().contains(event->position().toPoint());
    event->accept();
}

// Counts as a click when both press and release were with the left button inside the selectable
// part, so dragging off the row before letting go cancels it. The flag is cleared by any release,
// and before the signal is emitted, so a handler finds the row already reset.
void AccountHeaderRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressedInside && event->button() == Qt::LeftButton &&
                       selectableRect().contains(event->position().toPoint());
    m_pressedInside = false;
    event->accept();
    if (click)
        emit selectRequested();
}

// Unlike a click, a menu request is taken from anywhere on the row, including the chevron's column
// margin. The position is global because the menu opens as its own window.
void AccountHeaderRow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    emit menuRequested(event->globalPos());
}

// ---- CustomAccountSidebarItem

CustomAccountSidebarItem::CustomAccountSidebarItem(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_header(new AccountHeaderRow(this)),
      m_folderList(new QWidget(this)), m_folderLayout(new QVBoxLayout(m_folderList)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kItemSpacing);
    column->addWidget(m_header);
    column->addWidget(m_folderList);
    m_folderLayout->setContentsMargins(kFolderIndent, 0, 0, 0);
    m_folderLayout->setSpacing(kFolderSpacing);
    // The list starts hidden and appears when setInputs() reports an expanded account.
    m_folderList->hide();

    // Only reports the wish to expand or collapse. The chevron and the list change once the owner
    // answers with new inputs.
    connect(m_header->chevron(), &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onToggleExpand)
            m_callbacks.onToggleExpand();
    });
    connect(m_header, &AccountHeaderRow::selectRequested, this, [this] {
        if (m_callbacks.onSelectAccount)
            m_callbacks.onSelectAccount();
    });
    connect(m_header, &AccountHeaderRow::menuRequested, this, [this](const QPoint& at) { openHeaderMenu(at); });
    connect(m_header->errorButton(), &QAbstractButton::clicked, this, &CustomAccountSidebarItem::openErrorPopover);
}

CustomAccountSidebarItem::~CustomAccountSidebarItem() {
    if (m_popover)
        m_popover->deleteLater();
}

// Uses the first folder with the inbox role and gives 0 if there is none; unread mail in other
// folders is not counted.
std::int64_t CustomAccountSidebarItem::inboxUnread(const std::vector<MailFolder>& folders) {
    const auto inbox = std::find_if(folders.begin(), folders.end(),
                                    [](const MailFolder& folder) { return folder.role == FolderRole::inbox; });
    return inbox == folders.end() ? 0 : inbox->unreadCount;
}

// The order of the tests is the priority. An account that is syncing, has an old error and holds 5
// unread messages shows the spinner; once syncing ends it shows the error button, and the count 5
// appears only after the error is gone. An error that is present but empty counts as no error.
CustomAccountSidebarItem::Accessory CustomAccountSidebarItem::accessory() const {
    if (m_inputs.isSyncing)
        return Accessory::spinner;
    if (m_inputs.account.lastError && !m_inputs.account.lastError->empty())
        return Accessory::errorButton;
    if (inboxUnread(m_inputs.folders) >= 1)
        return Accessory::count;
    return Accessory::none;
}

bool CustomAccountSidebarItem::isHeaderSelected() const {
    return m_inputs.selection == SidebarSelection::account(m_inputs.account.id);
}

QAbstractButton* CustomAccountSidebarItem::chevron() const { return m_header->chevron(); }
QAbstractButton* CustomAccountSidebarItem::errorButton() const { return m_header->errorButton(); }

// The single entry for new state. What depends on the previous inputs is worked out first, because
// the move below overwrites them.
void CustomAccountSidebarItem::setInputs(Inputs inputs) {
    const bool wasExpanded = m_hasInputs && m_inputs.isExpanded;
    // A changed selection counts as well, since each folder row is told whether it is selected
    // when the rows are rebuilt.
    const bool foldersChanged = !m_hasInputs || inputs.folders != m_inputs.folders ||
                                inputs.selection != m_inputs.selection;
    m_inputs = std::move(inputs);
    // m_hasInputs is still false on the first call, so the chevron then takes its position without
    // turning.
    m_header->setContent(m_inputs.account, m_inputs.disambiguatedName, isHeaderSelected(), m_inputs.isExpanded,
                         m_hasInputs);
    const Accessory shown = accessory();
    m_header->setAccessory(shown == Accessory::spinner, shown == Accessory::errorButton,
                           shown == Accessory::count ? QString::number(inboxUnread(m_inputs.folders)) : QString());
    // The popover goes with its button.
    if (shown != Accessory::errorButton)
        closeErrorPopover();
    if (foldersChanged)
        rebuildFolderRows();

    if (m_inputs.isExpanded && !wasExpanded) {
        m_folderList->show();
        // The first inputs show an expanded list at once; only a later expansion fades in.
        if (m_hasInputs) {
            // The effect owns its animation. If the list is expanded again during a fade,
            // installing the new effect deletes the old one together with its unfinished
            // animation.
            auto* fade = new QGraphicsOpacityEffect(m_folderList);
            m_folderList->setGraphicsEffect(fade);
            auto* animation = new QPropertyAnimation(fade, "opacity", fade);
            animation->setDuration(kExpandMs);
            animation->setEasingCurve(QEasingCurve::InOutQuad);
            animation->setStartValue(0.0);
            animation->setEndValue(1.0);
            connect(animation, &QPropertyAnimation::finished, m_folderList, [list = m_folderList] {
                list->setGraphicsEffect(nullptr);
            });
            animation->start();
        }
    } else if (!m_inputs.isExpanded) {
        m_folderList->hide();
    }
    // Set last, because the steps above use it to recognise the first call.
    m_hasInputs = true;
}

// Matches rows to folders by id. Going from folders A, B, C to C, A, D reuses the rows of C and A,
// creates one for D and deletes B's. Reused rows still receive fresh inputs, so a renamed folder
// or a new unread count shows.
void CustomAccountSidebarItem::rebuildFolderRows() {
    // Rows keep their place (and hover) while their folder stays; only the set's changes rebuild.
    std::vector<SidebarFolderRow*> rows;
    rows.reserve(m_inputs.folders.size());
    std::vector<SidebarFolderRow*> old = std::move(m_folderRows);
    for (const MailFolder& folder : m_inputs.folders) {
        // A row that has been reused is nulled in the old list, so it cannot be taken twice; a
        // repeated id would get a new row of its own.
        auto reuse = std::find_if(old.begin(), old.end(), [&](SidebarFolderRow* row) {
            return row && row->folder().id == folder.id;
        });
        SidebarFolderRow* row = nullptr;
        if (reuse != old.end()) {
            row = *reuse;
            *reuse = nullptr;
        } else {
            row = new SidebarFolderRow(m_folderList);
        }
        // The role decides which optional actions a row gets: junk and trash can be emptied,
        // custom folders can be renamed or deleted, and the rest leave these callbacks unset.
        SidebarFolderRow::Inputs rowInputs{.folder = folder,
                                           .isSelected = m_inputs.selection == SidebarSelection::folder(folder.id)};
        const Callbacks& calls = m_callbacks; // rows are children: the item outlives them
        if (folder.role == FolderRole::junk || folder.role == FolderRole::trash)
            rowInputs.onEmpty = [&calls, folder] { if (calls.onEmptyFolder) calls.onEmptyFolder(folder); };
        if (folder.role == FolderRole::custom) {
            rowInputs.onRename = [&calls, folder] { if (calls.onRenameFolder) calls.onRenameFolder(folder); };
            rowInputs.onDelete = [&calls, folder] { if (calls.onDeleteFolder) calls.onDeleteFolder(folder); };
        }
        row->setInputs(std::move(rowInputs));
        // The handlers hold their own copy of the folder or its id, because the loop's reference
        // points into inputs that the next setInputs() replaces. The callbacks themselves are
        // looked up when the handler runs.
        row->setAction([&calls, id = folder.id] { if (calls.onSelectFolder) calls.onSelectFolder(id); });
        // Returns the owner's answer to the drop, or false when no drop callback is set.
        row->setDropHandler([&calls, folder](const QString& payload) {
            return calls.onDropToFolder ? calls.onDropToFolder(payload, folder) : false;
        });
        rows.push_back(row);
    }
    // Reused entries are null by now, and deleting null does nothing, so this removes just the
    // rows whose folder is gone.
    for (SidebarFolderRow* stale : old)
        delete stale;
    // Taking each row out and adding it at the end puts the layout in the folders' order.
    // removeWidget() neither deletes nor hides the row.
    for (SidebarFolderRow* row : rows) {
        m_folderLayout->removeWidget(row);
        m_folderLayout->addWidget(row);
    }
    m_folderRows = std::move(rows);
}

// popup() returns at once without waiting for a choice, so the menu must outlive this function; it
// is a child of the item and is replaced at the next opening. The menu is also returned to the
// caller.
QMenu* CustomAccountSidebarItem::openHeaderMenu(const QPoint& globalPos) {
    if (m_menu)
        m_menu->deleteLater();
    auto* menu = new QMenu(this);
    const auto add = [&](const char* key, const std::function<void()>& call) {
        QAction* item = menu->addAction(actionText(t(key)));
        // Copies the callback into the handler, since the reference parameter is gone by the time
        // an entry is chosen. An unset callback leaves an entry that does nothing.
        connect(item, &QAction::triggered, menu, [call] {
            if (call)
                call();
        });
    };
    add("立即同步此邮箱", m_callbacks.onSync);
    add("将该邮箱全部标为已读", m_callbacks.onMarkAllRead);
    add("新建文件夹…", m_callbacks.onCreateFolder);
    menu->addSeparator();
    add("编辑服务器与颜色设置…", m_callbacks.onEdit);
    menu->addSeparator();
    add("移除账号", m_callbacks.onDelete);
    m_menu = menu;
    menu->popup(globalPos);
    return menu;
}

// Checks the state again, so the popover opens only while the error button is the accessory in
// force. A popover still open is closed first.
void CustomAccountSidebarItem::openErrorPopover() {
    if (accessory() != Accessory::errorButton)
        return;
    closeErrorPopover();
    const Callbacks& calls = m_callbacks;
    // Retry in the popover runs the same callback as the header menu's sync entry.
    auto* popover = new AccountErrorPopover(m_inputs.disambiguatedName,
                                            QString::fromStdString(m_inputs.account.lastError.value_or(std::string())),
                                            calls.onEdit, calls.onSync, this);
    // The size has to be settled before the position is computed, because centring uses the
    // popover's height.
    popover->adjustSize();
    // Beside the button, on its trailing side.
    QAbstractButton* anchor = errorButton();
    // Offset from the button's top left corner: for a button 16 by 16 and a popover 100 high it is
    // 16 + 4 = 20 across and 8 - 50 = -42 down, which centres the popover vertically on the
    // button.
    const QPoint at = anchor->mapToGlobal(QPoint(anchor->width() + 4, anchor->height() / 2 - popover->height() / 2));
    popover->move(at);
    popover->show();
    m_popover = popover;
}

void CustomAccountSidebarItem::closeErrorPopover() {
    if (m_popover)
        m_popover->close();
}

} // namespace tessary
