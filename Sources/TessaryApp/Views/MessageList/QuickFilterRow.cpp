/*
 * Draws and runs the row of quick filter tabs with mark-all-read, the sort menu and the message
 * count. Clicks go to the navigation, preferences or actions areas, and refresh brings the
 * resulting state back into the widgets. One underline widget serves all tabs and lies outside the
 * layout; placeUnderline positions it from a progress value that a spring or an eased animation
 * supplies. The motion for a filter change is stored before the change and used up by the refresh
 * that notices it, while changes without a stored motion make the underline jump.
 */
#include "Views/MessageList/QuickFilterRow.h"

#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "ViewModels/AuraColor.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/ListHeaderTexts.h"

#include <QAction>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

constexpr int kRowSpacing = 14;
constexpr int kNarrowestSpacing = 4;
constexpr qreal kTabTextSize = 12;
constexpr double kTabSpringResponse = 0.24;
constexpr double kTabSpringDamping = 0.84;
constexpr int kResetEaseMs = 160;
constexpr qreal kMarkAllTextSize = 10.5;
constexpr QMarginsF kMarkAllPadding{4, 2, 4, 2};
constexpr qreal kSortArrowSize = 9.5;
constexpr qreal kSortTitleSize = 10;
constexpr qreal kSortSpacing = 3;
constexpr QMarginsF kSortPadding{5, 2, 5, 2};
constexpr qreal kCountTextSize = 11;

QFont tabFont(bool selected) { return systemFont(kTabTextSize, selected ? QFont::DemiBold : QFont::Normal); }

// Scales the colour's own alpha instead of replacing it: an alpha of 0.5 becomes 0.4.
QColor dimmedSecondary(const QPalette& palette) { return withOpacity(secondaryLabel(palette), secondaryLabel(palette).alphaF() * 0.8); }

} // namespace

// ---- FilterUnderline

FilterUnderline::FilterUnderline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void FilterUnderline::setColor(const QColor& color) {
    if (color == m_color) return;
    m_color = color;
    update();
}

void FilterUnderline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCapsule(painter, QRectF(rect()), m_color);
}

// ---- QuickFilterTab

QuickFilterTab::QuickFilterTab(QWidget* parent) : QAbstractButton(parent) {
    // Clicking a tab leaves the keyboard focus where it was, for instance in a text field.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuickFilterTab::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    updateGeometry();
    update();
}

QSize QuickFilterTab::sizeHint() const {
    // Sized for the bold title, so that selecting a tab does not shift its neighbours.
    const QFontMetricsF metrics(tabFont(true));
    // The height includes the gap and the underline, which the row's shared underline widget draws
    // there. Rounding up keeps the title from being cut by a fraction of a pixel.
    return QSizeF(std::ceil(metrics.horizontalAdvance(text())), std::ceil(metrics.height()) + kTitleToUnderline + kUnderlineHeight)
        .toSize();
}

void QuickFilterTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(tabFont(m_selected));
    painter.setPen(m_selected ? primaryColor(palette()) : secondaryLabel(palette()));
    // Centres the title above the strip kept free for the underline.
    const QRectF title(0, 0, width(), height() - kTitleToUnderline - kUnderlineHeight);
    painter.drawText(title, Qt::AlignCenter, text());
}

// ---- SortMenuButton

SortMenuButton::SortMenuButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Preferred lets the layout squeeze the button below its hint, down to minimumSizeHint; the
    // title is then elided.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    SpringPressButtonStyle::apply(this, 1.0);
}

void SortMenuButton::setOrder(MessageSortOrder order) {
    // The title follows the language too.
    const QString title = localizedTitle(order);
    // An unchanged order can still come with a new title after a language change, so both are
    // compared before the layout is disturbed.
    if (order == m_order && title == m_title) return;
    m_order = order;
    m_title = title;
    updateGeometry();
    update();
}

QSize SortMenuButton::sizeHint() const {
    // The arrow's box is 9.5 * 1.3 = 12.35, rounded up to 13. With the padding, the button for the
    // newest-first order is 23 wide and 17 high.
    qreal width = std::ceil(kSortArrowSize * 1.3);
    qreal height = width;
    if (m_order != MessageSortOrder::newest) {
        const QFontMetricsF metrics(systemFont(kSortTitleSize, QFont::Medium));
        width += kSortSpacing + std::ceil(metrics.horizontalAdvance(m_title));
        height = std::max(height, std::ceil(metrics.height()));
    }
    return QSizeF(width + kSortPadding.left() + kSortPadding.right(), height + kSortPadding.top() + kSortPadding.bottom())
        .toSize();
}

QSize SortMenuButton::minimumSizeHint() const {
    // Room for the arrow alone, 23 wide with its padding, so the title is what gives way in a
    // narrow row. The height stays that of the full hint, so squeezing does not change it.
    const qreal arrow = std::ceil(kSortArrowSize * 1.3);
    return QSizeF(arrow + kSortPadding.left() + kSortPadding.right(), sizeHint().height()).toSize();
}

void SortMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    // The newest-first order is treated as the normal one and shows a dimmed arrow; another order
    // adds its title, the accent colour and a capsule.
    const bool custom = m_order != MessageSortOrder::newest;
    const QColor ink = custom ? accentColor(p) : withOpacity(secondaryLabel(p), secondaryLabel(p).alphaF() * 0.75);
    if (custom) paintCapsule(painter, QRectF(rect()), withOpacity(accentColor(p), 0.11));
    const QRectF content = QRectF(rect()).marginsRemoved(kSortPadding);
    const qreal arrow = std::ceil(kSortArrowSize * 1.3);
    SystemSymbol::draw(painter, QRectF(content.left(), content.top(), arrow, content.height()), "arrow.up.arrow.down",
                       kSortArrowSize, ink);
    if (custom) {
        const QFont font = systemFont(kSortTitleSize, QFont::Medium);
        painter.setFont(font);
        painter.setPen(ink);
        const QRectF title = content.adjusted(arrow + kSortSpacing, 0, 0, 0);
        // Elided to the width actually given, which may be less than sizeHint asked for.
        const QString shown = QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, title.width());
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
}

// ---- QuickFilterRow

QuickFilterRow::QuickFilterRow(const MessageListAreas& areas, QWidget* parent)
    : QWidget(parent), m_areas(areas), m_underlineFilter(areas.navigation.quickFilter()),
      m_spring(new SpringMotion(kTabSpringResponse, kTabSpringDamping, 1.0, this)),
      m_ease(new QVariantAnimation(this)) {
    auto* row = new QHBoxLayout(this);
    m_row = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kRowSpacing);
    // Tabs are stored in the order of allCases, and tab() relies on that to turn a filter into an
    // index.
    for (MessageQuickFilter filter : allCases<MessageQuickFilter>()) {
        auto* tab = new QuickFilterTab(this);
        m_tabs.push_back(tab);
        row->addWidget(tab, 0, Qt::AlignVCenter);
        connect(tab, &QAbstractButton::clicked, this, [this, filter] { chooseFilter(filter); });
    }
    row->addStretch(1);
    m_markAllRead = new GlyphButton("envelope.open", kMarkAllTextSize, dimmedSecondary, this);
    m_markAllRead->setPadding(kMarkAllPadding);
    m_sort = new SortMenuButton(this);
    m_count = new QLabel(this);
    QFont countFont = systemFont(kCountTextSize, QFont::Normal, FontDesign::rounded);
    countFont.setStyleHint(QFont::AnyStyle, QFont::PreferMatch);
    m_count->setFont(countFont);
    row->addWidget(m_markAllRead, 0, Qt::AlignVCenter);
    row->addWidget(m_sort, 0, Qt::AlignVCenter);
    row->addWidget(m_count, 0, Qt::AlignVCenter);

    // Not added to the layout, since it has to move freely between tabs. Created after the tabs,
    // it is stacked above them.
    m_underline = new FilterUnderline(this);

    connect(m_markAllRead, &QAbstractButton::clicked, this, [this] { m_areas.actions.markAllVisibleUnreadAsRead(); });
    connect(m_sort, &QAbstractButton::clicked, this, &QuickFilterRow::openSortMenu);
    // Spring and easing both supply a progress where 0 is the old place and 1 the selected tab, so
    // one function can serve both.
    connect(m_spring, &SpringMotion::valueChanged, this, [this](double value) { placeUnderline(value); });
    m_ease->setDuration(kResetEaseMs);
    m_ease->setEasingCurve(QEasingCurve::InOutQuad);
    m_ease->setStartValue(0.0);
    m_ease->setEndValue(1.0);
    connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { placeUnderline(value.toDouble()); });
    refresh();
}

QuickFilterTab* QuickFilterRow::tab(MessageQuickFilter filter) const {
    const auto cases = allCases<MessageQuickFilter>();
    const auto at = std::find(cases.begin(), cases.end(), filter);
    // The position in allCases is also the position in m_tabs; a value outside the cases gives
    // null.
    return at == cases.end() ? nullptr : m_tabs[std::size_t(at - cases.begin())];
}

void QuickFilterRow::chooseFilter(MessageQuickFilter filter) {
    // Stored only for a real change. On a re-tap no change would use it up, and it would animate
    // some later, unrelated one.
    if (filter != m_areas.navigation.quickFilter()) setNextUnderlineMotion(Motion::spring);
    // Also when the tab was already selected: a re-tap reloads from the store.
    m_areas.navigation.filterBy(filter);
}

QMenu* QuickFilterRow::sortMenu() const { return m_menu && m_menu->isVisible() ? m_menu : nullptr; }

void QuickFilterRow::openSortMenu() {
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->setAttribute(Qt::WA_WindowPropagation); // the theme's palette and fonts
    }
    // Refilled at each opening, so the titles follow the language and the check mark the current
    // order. Clearing also deletes the menu's old actions together with their connections.
    m_menu->clear();
    const MessageSortOrder current = m_areas.preferences.sortOrder();
    const QColor ink = primaryColor(palette());
    for (MessageSortOrder order : allCases<MessageSortOrder>()) {
        QAction* item = m_menu->addAction(SystemSymbol::icon(order == current ? "checkmark" : sfSymbol(order), ink),
                                          actionText(localizedTitle(order)));
        connect(item, &QAction::triggered, this, [this, order] { m_areas.preferences.setSortOrder(order); });
    }
    // popup returns at once; the choice arrives later through triggered. The menu's corner is
    // placed at the button's lower left.
    m_menu->popup(m_sort->mapToGlobal(QPoint(0, m_sort->height())));
}

QRect QuickFilterRow::underlineTarget() const {
    const QRect frame = tab(m_areas.navigation.quickFilter())->geometry();
    // QRect::bottom() is the last row inside: a tab at y 10 with height 20 has bottom() 29, so 1
    // is added to get its lower edge, 30.
    return {frame.left(), frame.bottom() + 1 - QuickFilterTab::kUnderlineHeight, frame.width(), QuickFilterTab::kUnderlineHeight};
}

void QuickFilterRow::placeUnderline(qreal progress) {
    // The target is read anew at each step, so a move still ends under the tab if the layout
    // shifts on the way.
    const QRect to = underlineTarget();
    // Before the first filter change there is no starting place, so the underline simply sits at
    // the target.
    const QRect& from = m_underlineFrom.isValid() ? m_underlineFrom : to;
    // Progress may pass 1 when the spring overshoots: from 10 to 50, 0.5 gives 30 and 1.05 gives
    // 52. The width is therefore held to at least 1.
    const auto lerp = [progress](int a, int b) { return int(std::lround(a + (b - a) * progress)); };
    // A move repaints both places; the same place is painted already.
    m_underline->setGeometry(lerp(from.left(), to.left()), to.top(), std::max(1, lerp(from.width(), to.width())), to.height());
}

void QuickFilterRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitSpacing();
    placeUnderline(1.0);
}

void QuickFilterRow::fitSpacing() {
    int content = 0;
    int shown = 0;
    for (int i = 0; i < m_row->count(); ++i) {
        QWidget* widget = m_row->itemAt(i)->widget();
        // Skips the stretch, which has no widget, and hidden widgets such as mark-all-read when
        // nothing is unread.
        if (!widget || widget->isHidden()) continue;
        // The minimum counts where there is one, so the sort title does not force the gaps
        // narrower; it can be elided. Widgets without a valid minimum count with their full hint.
        const QSize least = widget->minimumSizeHint();
        content += least.isValid() ? least.width() : widget->sizeHint().width();
        ++shown;
    }
    // The stretch takes no gap of its own.
    const int gaps = std::max(shown - 1, 1);
    // With a width of 300, six widgets and 272 of content, the gap is 28 / 5 = 5. With 200 of
    // content 20 is cut to 14, and with 310 the negative result is raised to 4.
    const int spacing = std::clamp((width() - content) / gaps, kNarrowestSpacing, kRowSpacing);
    // Setting the spacing invalidates the layout, so an equal value is not set again.
    if (spacing != m_row->spacing()) m_row->setSpacing(spacing);
}

void QuickFilterRow::refresh() {
    const MessageQuickFilter selected = m_areas.navigation.quickFilter();
    for (MessageQuickFilter filter : allCases<MessageQuickFilter>()) {
        QuickFilterTab* tab = this->tab(filter);
        const QString title = localizedTitle(filter);
        // Only a changed title, as after a language switch, triggers a new layout.
        if (tab->text() != title) {
            tab->setText(title);
            tab->updateGeometry();
        }
        tab->setSelected(filter == selected);
    }

    const auto& visible = m_areas.list.visibleMessages();
    // For an empty list this is false, so the button disappears along with the last unread
    // message.
    const bool anyUnread = std::any_of(visible.begin(), visible.end(), [](const MailMessage& m) { return !m.isRead; });
    m_markAllRead->setVisible(anyUnread);
    m_markAllRead->setToolTip(headertext::markAllReadTooltip());
    m_markAllRead->setAccessibleName(m_markAllRead->toolTip());

    const MessageSortOrder order = m_areas.preferences.sortOrder();
    m_sort->setOrder(order);
    m_sort->setToolTip(headertext::sortTooltipPrefix() + localizedTitle(order));
    m_sort->setAccessibleName(m_sort->toolTip());

    m_count->setText(QString::number(visible.size()));
    // Has to come after the texts and visibilities above, because it measures the widgets as they
    // are now.
    fitSpacing();
    // Set on each refresh, since the label's colour is derived from the current theme palette.
    QPalette countPalette = m_count->palette();
    countPalette.setColor(QPalette::WindowText, tertiaryLabel(palette()));
    m_count->setPalette(countPalette);

    // One underline for all tabs, so that it can move from one to the next.
    m_underline->setColor(activeAuraColor(m_areas.navigation, m_areas.accounts, m_areas.reader, palette()));
    // m_underlineFilter is the filter the underline last set out for, not the one of the last
    // click, so changes from elsewhere are noticed too.
    if (selected != m_underlineFilter) {
        // Starts from where the underline is now, even in mid-move, so a quick second choice does
        // not make it leap back.
        m_underlineFrom = m_underline->geometry();
        m_underlineFilter = selected;
        const Motion motion = m_nextMotion;
        // The motion is good for one change; the next one jumps unless it brings its own.
        m_nextMotion = Motion::jump;
        m_ease->stop();
        if (motion == Motion::spring) {
            // The progress goes back to 0, which stands for the place just saved, before the
            // spring runs to the new tab.
            m_spring->setValue(0.0);
            m_spring->animateTo(1.0);
        } else if (motion == Motion::easeInOut) {
            m_ease->start();
        } else {
            m_spring->setValue(1.0);
            placeUnderline(1.0);
        }
    } else if (!isUnderlineMoving()) {
        // The filter is the same, but titles or spacing may have moved its tab. During a move this
        // would snap the underline to its end, so it is left to the animation.
        placeUnderline(1.0);
    }
}

bool QuickFilterRow::isUnderlineMoving() const {
    // The spring counts as resting once its value equals its target; the easing has a running
    // state to ask.
    return m_spring->value() != m_spring->target() || m_ease->state() == QAbstractAnimation::Running;
}

bool QuickFilterRow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The tabs were laid out anew (a language change widens them): follow the selected one.
    if (event->type() == QEvent::LayoutRequest && !isUnderlineMoving()) placeUnderline(1.0);
    return handled;
}

} // namespace tessary
