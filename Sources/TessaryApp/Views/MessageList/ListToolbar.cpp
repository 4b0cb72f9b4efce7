/*
 * Lays out the search box, the two mode buttons and the search chips above the message list, and
 * turns clicks and typing into calls on the view models. Typed text, the clear button and the
 * chips all write the query through the navigation. Text, icons and tooltips come back the other
 * way, when refresh() reads the view models again. Most handlers change state without refreshing,
 * so refresh() has to run after a change of query, selection mode, language or palette. The
 * display options popover is the exception: the toolbar refreshes itself when it opens and after
 * it is dismissed.
 */
#include "Views/MessageList/ListToolbar.h"

#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/ListHeaderTexts.h"
#include "Views/MessageList/MessageListDisplayOptionsPopover.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace tessary {
namespace {

constexpr int kRowSpacing = 6;
constexpr QMargins kSearchBoxPadding{9, 6, 9, 6};
constexpr qreal kSearchBoxRadius = 8;
constexpr qreal kSearchFieldTextSize = 12.5;
constexpr qreal kSearchSymbolSize = 11.5;
constexpr int kChipSpacing = 6;
constexpr qreal kHintTextSize = 10;
// The popover's arrow sits on the button's bottom edge.
constexpr int kPopoverGap = 4;

} // namespace

// ---- SearchBox

SearchBox::SearchBox(Navigation& navigation, QWidget* parent) : QWidget(parent), m_navigation(navigation) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSearchBoxPadding);
    row->setSpacing(kRowSpacing);

    auto* glass = new GlyphButton("magnifyingglass", kSearchSymbolSize, tertiaryLabel, this);
    // The magnifying glass is decoration: with mouse events passing through, it cannot be pressed
    // like the two real buttons.
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setFont(systemFont(kSearchFieldTextSize));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The box draws the surface; the field itself stays see-through.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    m_field->setAutoFillBackground(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // Focus events go to the field and not to the box around it, so the box has to watch them to
    // repaint its border.
    m_field->installEventFilter(this);
    m_save = new GlyphButton("bookmark.badge.plus", kSearchSymbolSize, accentColor, this);
    m_clear = new GlyphButton("xmark.circle.fill", kSearchSymbolSize, tertiaryLabel, this);

    row->addWidget(glass, 0, Qt::AlignVCenter);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    row->addWidget(m_save, 0, Qt::AlignVCenter);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);

    // Every keystroke writes the query; the main window's observer schedules the reload.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_navigation.search(text); });
    connect(m_save, &QAbstractButton::clicked, this, &SearchBox::saveSearchRequested);
    // This empties only the query; the field follows when refresh() next copies the query back.
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_navigation.search(QString()); });
    refresh();
}

void SearchBox::refresh() {
    const QString& query = m_navigation.searchQuery();
    // The text is set only when it differs, because setText() moves the cursor to the end and
    // would disturb someone typing in the middle. It does not emit textEdited, so copying the
    // query back cannot start another search.
    if (m_field->text() != query) m_field->setText(query);
    m_field->setPlaceholderText(headertext::searchPlaceholder());
    m_field->setToolTip(headertext::searchTooltip());
    m_save->setToolTip(headertext::saveSearchTooltip());
    m_save->setAccessibleName(headertext::saveSearchTooltip());
    // A query of blanks is a query: both buttons show.
    m_save->setVisible(!query.isEmpty());
    m_clear->setVisible(!query.isEmpty());
    // Colours are resolved from the box's palette at this moment, so a switch between light and
    // dark reaches the field with the next refresh().
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, tertiaryLabel(palette()));
    fieldPalette.setColor(QPalette::Text, primaryColor(palette()));
    m_field->setPalette(fieldPalette);
}

bool SearchBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        // Only a real change repaints and signals. The new state is stored before the signal goes
        // out, so a listener that asks isFieldFocused() gets the new answer.
        if (focused != m_focused) {
            m_focused = focused;
            update();
            emit focusChanged(focused);
        }
    }
    // The base class does not consume the event, so the field still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void SearchBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QColor border = m_focused ? withOpacity(accentColor(p), 0.5) : VelinTheme::hairline.resolve(p);
    paintRoundedRect(painter, QRectF(rect()), kSearchBoxRadius, VelinTheme::subtleFill.resolve(p), border, 1.0);
}

// ---- ListToolbar

ListToolbar::ListToolbar(Navigation& navigation, MessageListArea& list, PreferencesArea& preferences,
                         MessageActions& actions, QWidget* parent)
    : QWidget(parent), m_list(list), m_preferences(preferences), m_actions(actions) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kRowSpacing);
    m_searchBox = new SearchBox(navigation, this);
    m_selectionMode = new SquareModeButton("checklist", this);
    m_displayOptions = new SquareModeButton("slider.horizontal.3", this);
    // The search box alone has a stretch factor and takes the width the two square buttons leave
    // over.
    row->addWidget(m_searchBox, 1, Qt::AlignVCenter);
    row->addWidget(m_selectionMode, 0, Qt::AlignVCenter);
    row->addWidget(m_displayOptions, 0, Qt::AlignVCenter);

    connect(m_searchBox, &SearchBox::saveSearchRequested, this, &ListToolbar::saveSearchRequested);
    connect(m_selectionMode, &QAbstractButton::clicked, this, [this] { m_list.toggleSelectionMode(); });
    connect(m_displayOptions, &QAbstractButton::clicked, this, &ListToolbar::toggleDisplayOptions);
    refresh();
}

MessageListDisplayOptionsPopover* ListToolbar::displayOptionsPopover() const {
    // A closing popover is hidden first and deleted later, so the pointer can still be set for a
    // moment after it closes. The visibility test covers that gap, and QPointer turns null once
    // the object is gone.
    return m_popover && m_popover->isVisible() ? m_popover.data() : nullptr;
}

bool ListToolbar::isShowingDisplayOptions() const { return displayOptionsPopover() != nullptr; }

void ListToolbar::toggleDisplayOptions() {
    if (m_popover && m_popover->isVisible()) {
        m_popover->close();
        return;
    }
    auto* popover = new MessageListDisplayOptionsPopover(m_preferences, m_list, m_actions, this);
    // Each opening builds a new popover, so the old one has to delete itself on closing or they
    // would pile up as children of the toolbar.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // A press on this button while the popover is open closes it and must not open it again.
    popover->setDismissingButton(m_displayOptions);
    // Stored before the refresh() below, which finds out through this pointer whether to draw the
    // button as active.
    m_popover = popover;
    // Queued: the popover is gone (closed and deleted) by the time the button shows it.
    connect(popover, &MessageListDisplayOptionsPopover::dismissed, this, &ListToolbar::refresh, Qt::QueuedConnection);
    // The size must be settled before the move, which centres the popover by its width.
    popover->adjustSize();
    // The anchor is the middle of the button's bottom edge plus the gap. For a button 28 wide and
    // 28 high it is the local point (14, 32), and a popover 280 wide then starts 140 to the left
    // of it.
    const QPoint below = m_displayOptions->mapToGlobal(QPoint(m_displayOptions->width() / 2, m_displayOptions->height() + kPopoverGap));
    popover->move(below.x() - popover->width() / 2, below.y());
    popover->show();
    refresh();
}

void ListToolbar::refresh() {
    m_searchBox->refresh();
    const bool selecting = m_list.isSelectionMode();
    // The icon, the active look and the tooltip all follow the one flag read above, so they cannot
    // disagree.
    m_selectionMode->setSymbol(selecting ? "checkmark.circle.fill" : "checklist");
    m_selectionMode->setActive(selecting);
    m_selectionMode->setToolTip(selecting ? headertext::selectionModeOnTooltip() : headertext::selectionModeOffTooltip());
    m_selectionMode->setAccessibleName(m_selectionMode->toolTip());
    m_displayOptions->setActive(isShowingDisplayOptions());
    m_displayOptions->setToolTip(headertext::displayOptionsTooltip());
    m_displayOptions->setAccessibleName(m_displayOptions->toolTip());
}

// ---- SearchChipsRow

SearchChipsRow::SearchChipsRow(Navigation& navigation, QWidget* parent) : QWidget(parent), m_navigation(navigation) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kChipSpacing);
    for (int i = 0; i < 3; ++i) {
        m_chips[i] = new CapsuleChipButton(this);
        row->addWidget(m_chips[i], 0, Qt::AlignVCenter);
        // The row exists only while the query is empty, so the token becomes the whole query.
        connect(m_chips[i], &QAbstractButton::clicked, this, [this, i] {
            // The token is looked up at the click and not when the chip is built, so it matches
            // the language in effect.
            m_navigation.search(headertext::searchChips()[size_t(i)].token);
        });
    }
    // The stretch keeps the chips at the left and pushes the operator hint to the right edge.
    row->addStretch(1);
    m_hint = new QLabel(this);
    m_hint->setFont(systemFont(kHintTextSize, QFont::Normal, FontDesign::monospaced));
    row->addWidget(m_hint, 0, Qt::AlignVCenter);
    // The chips and the hint are created without text; this first refresh fills them.
    refresh();
}

void SearchChipsRow::refresh() {
    const std::vector<headertext::SearchChip> chips = headertext::searchChips();
    // The three chips are matched to the texts by position, so searchChips() has to return at
    // least three entries, in the order they are shown.
    for (int i = 0; i < 3; ++i) {
        if (m_chips[i]->text() != chips[size_t(i)].label) {
            m_chips[i]->setText(chips[size_t(i)].label);
            // A new label changes the chip's preferred width, and the layout has to be told to
            // make room for it.
            m_chips[i]->updateGeometry();
        }
    }
    m_hint->setText(headertext::operatorHint());
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::WindowText, quaternaryLabel(palette()));
    m_hint->setPalette(hintPalette);
}

} // namespace tessary
