// The palette's panel and rows. The entries are rebuilt whenever the query or anything they show
// changes (state changes coalesce into one rebuild per event-loop turn); row widgets are reused.
#include "Views/CommandPalette/CommandPaletteOverlay.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace tessary {
namespace {

// Panel geometry, in points.
constexpr qreal kPanelRadius = 14;
constexpr int kHeaderPaddingX = 16;
constexpr int kHeaderPaddingY = 14;
constexpr int kHeaderSpacing = 10;
constexpr int kListPadding = 8;
constexpr int kListRowSpacing = 2;
constexpr int kEmptyPaddingY = 28;
// Short enough that a highlight moved repeatedly with the arrow keys is not left far behind;
// scrollToSelection() restarts the run from wherever the bar stands at that moment.
constexpr int kScrollMilliseconds = 100;

// Row geometry.
constexpr qreal kRowPaddingX = 10;
constexpr qreal kRowPaddingY = 8;
constexpr qreal kRowSpacing = 11;
// Also the lower bound of a row's content height: sizeHint() takes the larger of this side and the
// two text lines.
constexpr qreal kPlateSide = 24;
constexpr qreal kPlateRadius = 6;
constexpr qreal kRowRadius = 8;
constexpr qreal kTextSpacing = 1.5;
constexpr qreal kCaptionPaddingX = 6;
constexpr qreal kCaptionPaddingY = 2;
constexpr qreal kCaptionRadius = 5;

// The heavier weight marks the highlighted row apart from one that is merely hovered, since both
// get the same background fill.
QFont titleFont(bool highlighted) { return systemFont(13, highlighted ? QFont::DemiBold : QFont::Medium); }
QFont subtitleFont() { return systemFont(11); }
QFont captionFont(qreal size) { return systemFont(size, QFont::DemiBold, FontDesign::rounded); }

// The magnifying glass at the start of the search row. Its colour is resolved from the palette on
// each paint, so nothing has to be stored or refreshed when the palette changes.
class SearchSymbol final : public QWidget {
public:
    explicit SearchSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        SystemSymbol::draw(painter, QRectF(rect()), "magnifyingglass", 15, secondaryLabel(palette()));
    }
};

// The "ESC" key cap at the end of the search row.
class EscapeCap final : public QWidget {
public:
    explicit EscapeCap(QWidget* parent) : QWidget(parent) {
        // Measured with the same font paintEvent() draws with; the two must stay equal or the text
        // no longer fits its cap. The 12 and 4 are the padding of both sides together: text 22.3
        // wide gives 34.3, rounded up to 35.
        const QFontMetricsF metrics(captionFont(10));
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(text()) + 12)), int(std::ceil(metrics.height() + 4)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintRoundedRect(painter, QRectF(rect()), 4, VelinTheme::subtleFill.resolve(palette()));
        painter.setFont(captionFont(10));
        painter.setPen(tertiaryLabel(palette()));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static QString text() { return QStringLiteral("ESC"); }
};

} // namespace

// ---- Row -------------------------------------------------------------------------------------

CommandPaletteRow::CommandPaletteRow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    // The list stretches rows sideways but takes their height from sizeHint() unchanged.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Copies what it shows, so the row does not depend on the entry living on: refresh() replaces the
// whole entry vector. Hover and press state are left alone, because the widget is reused in place
// and the pointer may still be over it.
void CommandPaletteRow::setItem(const CommandPaletteItem& item, bool highlighted) {
    m_id = item.id;
    m_title = item.title;
    m_subtitle = item.subtitle;
    m_icon = item.icon;
    m_tint = item.tint;
    m_shortcut = item.shortcut;
    m_highlighted = highlighted;
    update();
}

// Measured with the highlighted title font whatever the state, so moving the highlight never
// changes a row's height. With line heights of 16 and 13 the texts take 16 + 1.5 + 13 = 30.5, more
// than the plate's 24, and the row becomes 2 * 8 + 30.5 = 46.5, rounded up to 47. The width is 540
// - 2 * 8 = 524.
QSize CommandPaletteRow::sizeHint() const {
    const qreal texts = QFontMetricsF(titleFont(true)).height() + kTextSpacing + QFontMetricsF(subtitleFont()).height();
    return QSize(CommandPaletteOverlay::kPanelWidth - 2 * kListPadding,
                 int(std::ceil(2 * kRowPaddingY + std::max(kPlateSide, texts))));
}

void CommandPaletteRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    if (m_highlighted || m_hovered)
        paintRoundedRect(painter, QRectF(rect()), kRowRadius, VelinTheme::selectedFill.resolve(colors));

    const QRectF plate(kRowPaddingX, (height() - kPlateSide) / 2, kPlateSide, kPlateSide);
    paintRoundedRect(painter, plate, kPlateRadius, withOpacity(m_tint, 0.11));
    SystemSymbol::draw(painter, plate, m_icon, 13.5, m_tint);

    // The right limit of the texts, moved left when a caption is drawn, so the caption has to be
    // laid out first. In a row 524 wide it starts at 514; a caption text 20 wide makes a cap of 32
    // from 482 on, and the titles must end at 471.
    qreal textRight = width() - kRowPaddingX;
    if (m_shortcut) {
        const QFont font = captionFont(10.5);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(*m_shortcut) + 2 * kCaptionPaddingX,
                          metrics.height() + 2 * kCaptionPaddingY);
        const QRectF cap(QPointF(textRight - size.width(), (height() - size.height()) / 2), size);
        paintRoundedRect(painter, cap, kCaptionRadius, VelinTheme::subtleFill.resolve(colors));
        painter.setFont(font);
        painter.setPen(tertiaryLabel(colors));
        painter.drawText(cap, Qt::AlignCenter, *m_shortcut);
        textRight = cap.left() - kRowSpacing;
    }

    const qreal textLeft = plate.right() + kRowSpacing;
    // Kept at zero or more, since a long caption in a narrow row could push the right limit past
    // the left one. With the limit 471 and the texts starting at 10 + 24 + 11 = 45, 426 remain,
    // and longer titles are elided to that.
    const qreal textWidth = std::max<qreal>(0, textRight - textLeft);
    const QFont title = titleFont(m_highlighted);
    const QFont subtitle = subtitleFont();
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF subtitleMetrics(subtitle);
    const qreal block = titleMetrics.height() + kTextSpacing + subtitleMetrics.height();
    // Title and subtitle are centred as one block: in a row 47 high a block of 30.5 starts at
    // 8.25.
    const qreal top = (height() - block) / 2;
    painter.setFont(title);
    painter.setPen(primaryColor(colors));
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    painter.setFont(subtitle);
    painter.setPen(secondaryLabel(colors));
    painter.drawText(QRectF(textLeft, top + titleMetrics.height() + kTextSpacing, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));
}

void CommandPaletteRow::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void CommandPaletteRow::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

// Only remembers a left press; the click is decided on release. Pressing another button while the
// left one is held overwrites the flag and so cancels the click. Accepting the event keeps it from
// travelling on to the parent widgets.
void CommandPaletteRow::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// A click needs press and release of the left button on the same row. Qt delivers the release to
// the widget that was pressed even when the pointer has left it, hence the bounds check: dragging
// off the row before letting go abandons the click.
void CommandPaletteRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Emitted last, with the press state already cleared, because the handler closes the palette
    // and runs the entry's action before it returns.
    if (click) emit clicked();
}

// ---- Overlay ---------------------------------------------------------------------------------

CommandPaletteOverlay::CommandPaletteOverlay(MailViewModel& viewModel, QWidget* parent)
    : FadingOverlay({.backdropOpacity = 0.24, .cardRadius = kPanelRadius, .shadowOpacity = 0.25, .shadowRadius = 30,
                     .shadowOffset = 12},
                    parent),
      m_viewModel(viewModel), m_panel(new OverlayCardSurface(kPanelRadius, this)), m_search(new QLineEdit(m_panel)),
      m_scroll(new QScrollArea(m_panel)), m_listContent(new QWidget), m_listLayout(new QVBoxLayout(m_listContent)),
      m_empty(new QLabel(m_listContent)), m_scrollAnimation(new QPropertyAnimation(this)) {
    setObjectName(QStringLiteral("commandPaletteOverlay"));
    m_panel->setFixedWidth(kPanelWidth);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kHeaderPaddingX, kHeaderPaddingY, kHeaderPaddingX, kHeaderPaddingY);
    header->setSpacing(kHeaderSpacing);
    header->addWidget(new SearchSymbol(m_panel));
    m_search->setFrame(false);
    m_search->setFont(systemFont(14.5));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // Lets eventFilter() see the field's keys first, so arrows, Return and Escape steer the list
    // while typing goes on in the field.
    m_search->installEventFilter(this);
    header->addWidget(m_search, 1);
    header->addWidget(new EscapeCap(m_panel));
    column->addLayout(header);
    column->addWidget(new HairlineDivider(m_panel));

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    // Together with the key filter this leaves the keyboard with the search field: a click in the
    // list must not take the focus from it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_listContent->setAutoFillBackground(false);
    m_listLayout->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    m_listLayout->setSpacing(kListRowSpacing);
    m_listLayout->setAlignment(Qt::AlignTop);
    m_empty->setFont(systemFont(12));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, kEmptyPaddingY, 0, kEmptyPaddingY);
    // The label shares the layout with the rows. Hidden widgets take no room there, so refresh()
    // only switches visibility to show either the label or the entries.
    m_listLayout->addWidget(m_empty);
    m_scroll->setWidget(m_listContent);
    column->addWidget(m_scroll);

    m_scrollAnimation->setTargetObject(m_scroll->verticalScrollBar());
    m_scrollAnimation->setPropertyName("value");
    m_scrollAnimation->setDuration(kScrollMilliseconds);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutQuad);

    // The highlight goes back to the top before the rebuild, as refresh() reads the index while
    // filling the rows. Typing rebuilds at once instead of going through scheduleRefresh(), so the
    // list matches the field when the signal returns.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_selectedIndex = 0;
        refresh();
    });
    connect(&viewModel.presentation(), &PresentationArea::changed, this, &CommandPaletteOverlay::followFlag);
    // Titles and subtitles show live state; any of it may change while the palette is open.
    connect(&viewModel.list(), &MessageListArea::changed, this, &CommandPaletteOverlay::scheduleRefresh);
    for (auto signal : {&AccountsArea::changed, &AccountsArea::countsChanged})
        connect(&viewModel.accountsArea(), signal, this, &CommandPaletteOverlay::scheduleRefresh);
    connect(&viewModel.workspace(), &WorkspaceArea::changed, this, &CommandPaletteOverlay::scheduleRefresh);
    for (auto signal :
         {&PreferencesArea::appearanceChanged, &PreferencesArea::listChanged, &PreferencesArea::syncChanged})
        connect(&viewModel.preferences(), signal, this, &CommandPaletteOverlay::scheduleRefresh);
    connect(&viewModel.navigation(), &Navigation::changed, this, &CommandPaletteOverlay::scheduleRefresh);
    connect(&viewModel.reader(), &ReaderArea::changed, this, &CommandPaletteOverlay::scheduleRefresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &CommandPaletteOverlay::scheduleRefresh);
    applyColors();
    // Picks up a flag that is already set at construction, for which no change signal would
    // arrive.
    followFlag();
}

// The row pool may be larger than the entry list: after a query narrows 35 entries to 3, 35
// widgets exist and the first 3 are returned.
std::vector<CommandPaletteRow*> CommandPaletteOverlay::visibleRows() const {
    return {m_rows.begin(), m_rows.begin() + std::ptrdiff_t(std::min(m_rows.size(), m_items.size()))};
}

QWidget* CommandPaletteOverlay::initialFocus() { return m_search; }

// Brings the overlay in line with the presentation's flag. The signal does not say what changed,
// so the comparison comes first: without it, a change that leaves the flag alone would wipe the
// query of an open palette. On opening, the list is built before present(), while isPresented() is
// still false, which is why refresh() is called directly and not through scheduleRefresh().
void CommandPaletteOverlay::followFlag() {
    const bool shown = m_viewModel.presentation().showingCommandPalette();
    if (shown == isPresented()) return;
    if (shown) {
        // Every opening starts afresh: no query, the first entry highlighted.
        m_scrollAnimation->stop();
        // Clearing the field would otherwise emit textChanged and build the whole list a second
        // time.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
        m_selectedIndex = 0;
        refresh();
        m_scroll->verticalScrollBar()->setValue(0);
    }
    present(shown);
}

// A closed palette ignores state changes, since followFlag() rebuilds everything on opening. The
// deferred callback checks isPresented() again because the palette may close between the request
// and the run.
void CommandPaletteOverlay::scheduleRefresh() {
    if (isPresented()) m_refresh.request();
}

// Rebuilds the entries, then fits widgets, list height and panel to them, in that order, since
// each size depends on the one before. It leaves m_selectedIndex as it is: after a state change
// the highlight stays at its position in the list, not with a particular entry.
void CommandPaletteOverlay::refresh() {
    m_items = filterCommandPaletteItems(m_viewModel, commandPaletteItems(m_viewModel, palette()), m_search->text());
    while (m_rows.size() < m_items.size()) {
        auto* row = new CommandPaletteRow(m_listContent);
        const std::size_t index = m_rows.size();
        // Connected once per widget, with the position captured and not the entry: row i shows
        // entry i after every rebuild, so the click looks up what is there now. The bounds check
        // covers rows beyond a list that has since shrunk.
        connect(row, &CommandPaletteRow::clicked, this, [this, index] {
            if (index < m_items.size()) choose(m_items[index]);
        });
        m_listLayout->addWidget(row);
        m_rows.push_back(row);
    }
    // Surplus rows are hidden and keep their old contents until a longer list needs them again.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const bool used = i < m_items.size();
        if (used) m_rows[i]->setItem(m_items[i], int(i) == m_selectedIndex);
        m_rows[i]->setVisible(used);
    }
    m_empty->setVisible(m_items.empty());
    if (m_items.empty()) m_empty->setText(L10n::shared().t(QStringLiteral("没有匹配的快捷指令或邮件")));
    m_search->setPlaceholderText(L10n::shared().t(QStringLiteral("输入命令、邮件关键词或切换邮箱…（↑↓ 选择，↩ 执行）")));

    // Applies the pending show and hide changes now; otherwise the size hint read next could still
    // describe the previous set of rows.
    m_listLayout->activate();
    // The list is as tall as its content up to the cap. With rows 47 high, one entry gives 8 + 47
    // + 8 = 63, while eight give 16 + 8 * 47 + 7 * 2 = 406 and are cut to 360, from where the list
    // scrolls.
    m_scroll->setFixedHeight(std::min(m_listContent->sizeHint().height(), kMaxListHeight));
    placeCard();
    scrollToSelection(false);
}

// Moves the highlight without rebuilding: only the row losing it and the row gaining it are filled
// again. The previous index is checked too, because it may lie past the end of a list that has
// become shorter. Indexing m_rows relies on refresh() keeping at least as many widgets as entries.
void CommandPaletteOverlay::setSelectedIndex(int index) {
    if (index == m_selectedIndex) return;
    const int previous = m_selectedIndex;
    m_selectedIndex = index;
    for (int i : {previous, index}) {
        if (i >= 0 && std::size_t(i) < m_items.size()) m_rows[std::size_t(i)]->setItem(m_items[std::size_t(i)], i == index);
    }
    scrollToSelection(true);
}

// Scrolls so that the highlighted row sits in the middle of the viewport, as far as the bar's
// range allows. With rows 47 high, row 10 starts at 8 + 10 * 49 = 498 and has its centre at 521,
// so a viewport of 360 scrolls to 341; row 0, centred at 31, would give -149 and stays at 0.
void CommandPaletteOverlay::scrollToSelection(bool animated) {
    if (m_selectedIndex < 0 || std::size_t(m_selectedIndex) >= m_items.size()) return;
    // Row geometry is valid only after the layout has run, and refresh() may just have added or
    // shown rows.
    m_listContent->layout()->activate();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const QRect row = m_rows[std::size_t(m_selectedIndex)]->geometry();
    const int target = std::clamp(row.center().y() - m_scroll->viewport()->height() / 2, bar->minimum(), bar->maximum());
    // A run still in progress would go on writing its own values over the new position.
    m_scrollAnimation->stop();
    if (!animated || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

// Called again whenever the list height changes, as the panel's height follows it. In a window 700
// high a panel of 420 gets y = (700 - 420 - 80) / 2 = 100, which is 40 above the true centre; a
// window too low for the panel puts it at the top edge, never above.
void CommandPaletteOverlay::placeCard() {
    m_panel->layout()->activate();
    const int panelHeight = m_panel->sizeHint().height();
    // The panel sits centred above an empty margin, which lifts it by half that margin.
    const int y = std::max(0, (height() - panelHeight - kLiftMargin) / 2);
    setCardGeometry(QRect((width() - kPanelWidth) / 2, y, kPanelWidth, panelHeight));
}

// Only lowers the flag; the overlay itself goes away in followFlag(), through the presentation's
// change signal. Closing by any other route therefore takes the same path.
void CommandPaletteOverlay::close() { m_viewModel.presentation().showCommandPalette(false); }

void CommandPaletteOverlay::backdropClicked() { close(); }

// The item may be an element of m_items, so its action is copied before closing and the reference
// is not used afterwards.
void CommandPaletteOverlay::choose(const CommandPaletteItem& item) {
    // The palette is gone before the entry acts, so what it opens comes up on its own.
    const std::function<void()> action = item.action;
    close();
    // Calling an empty std::function would throw.
    if (action) action();
}

// Filters the table anew instead of using m_items, which can be behind the current state while a
// deferred refresh is pending. The highlight counts as a position in this new list; if the list
// has become too short for it, the first entry runs, and with no entries nothing happens and the
// palette stays open.
void CommandPaletteOverlay::chooseHighlighted() {
    const auto items = filterCommandPaletteItems(m_viewModel, commandPaletteItems(m_viewModel, palette()),
                                                 m_search->text());
    if (items.empty()) return;
    const bool inside = m_selectedIndex >= 0 && std::size_t(m_selectedIndex) < items.size();
    choose(items[inside ? std::size_t(m_selectedIndex) : 0]);
}

// Steps round the list in both directions. The added count is needed because the remainder of a
// negative number is negative in C++: with 29 entries, up from 0 gives -1, then 28, and down from
// 28 gives 29 % 29 = 0. An empty list returns false, which lets the key go on to the field.
bool CommandPaletteOverlay::moveSelection(int step) {
    const int count = int(m_items.size());
    if (count == 0) return false;
    setSelectedIndex(((m_selectedIndex + step) % count + count) % count);
    return true;
}

// Returning true keeps the key from the line edit. Keys not handled here, and all other events, go
// on to the base class, which has its own filtering to do.
bool CommandPaletteOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress && isPresented()) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            return moveSelection(1);
        case Qt::Key_Up:
            return moveSelection(-1);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            chooseHighlighted();
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    return FadingOverlay::eventFilter(watched, event);
}

// These colours are stored in the widgets' palettes and in a style sheet, so they do not follow
// the application palette by themselves; this has to run at construction and after each palette
// change.
void CommandPaletteOverlay::applyColors() {
    QPalette colors = m_empty->palette();
    colors.setColor(QPalette::WindowText, tertiaryLabel(palette()));
    m_empty->setPalette(colors);
    QPalette field = m_search->palette();
    field.setColor(QPalette::PlaceholderText, tertiaryLabel(palette()));
    m_search->setPalette(field);
    // A slim bar without arrows, its thumb in the label colour.
    const QColor thumb = quaternaryLabel(palette());
    m_scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 9px; margin: 6px 3px 6px 0; }"
                       " QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 3px;"
                       " min-height: 28px; }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(thumb.red())
            .arg(thumb.green())
            .arg(thumb.blue())
            .arg(thumb.alpha()));
}

// The entries are rebuilt as well, because their tints were computed from the old palette. The
// colours are applied even while the palette is closed, whereas the rebuild then waits for the
// next opening.
void CommandPaletteOverlay::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
        scheduleRefresh();
    }
    FadingOverlay::changeEvent(event);
}

} // namespace tessary
