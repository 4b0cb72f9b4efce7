/*
 * Shows either the message cards or an explanation of why there are none, as two pages of one
 * stack. Change signals from the areas, a palette change and a language change only queue work
 * through scheduleRefresh; refreshNow then reads the areas afresh and picks the page by whether
 * the list area holds messages. Relayout and scroll requests wait in two flags until that pass, so
 * scrolling happens after the rows are up to date. The empty page derives its symbol, texts and
 * button from navigation and the reminder count each time it is refreshed.
 */
#include "Views/MessageList/MessageListBody.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/MessageListModel.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/MessageCardList.h"
#include "Views/MessageList/MessageCardRow.h"
#include "Views/MessageList/MessageListAreas.h"
#include "Views/MessageList/MessageListTexts.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessary {

namespace {

// Empty state
constexpr int kEmptySpacing = 12;
constexpr double kEmptySymbol = 30;
constexpr double kEmptyTitleFont = 14;
constexpr int kTodoCaptionPaddingFiltered = 18;
constexpr int kTodoCaptionPadding = 20;
constexpr int kButtonTop = 4;

// Draws the symbol by asking the empty state for its name and color at paint time, so a new state
// needs only an update() here. The square is sized once from the symbol font's height.
class EmptySymbol : public QWidget {
public:
    explicit EmptySymbol(const MessageListEmptyState* state, QWidget* parent) : QWidget(parent), m_state(state) {
        const int side = int(QFontMetricsF(SystemSymbol::font(kEmptySymbol)).height());
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemSymbol::draw(painter, QRectF(rect()), m_state->symbolName(), kEmptySymbol, m_state->symbolColor());
    }

private:
    const MessageListEmptyState* m_state;
};

bool isTodoView(const Navigation& navigation) {
    return navigation.selection().kind() == SidebarSelection::Kind::todoReminders;
}

// A query of blanks alone is trimmed away and does not count as a filter; a quick filter other
// than all, or a chosen account, does.
bool filtersActive(const Navigation& navigation) {
    return !navigation.searchQuery().trimmed().isEmpty() || navigation.quickFilter() != MessageQuickFilter::all ||
           navigation.accountFilterId().has_value();
}

} // namespace

MessageListEmptyState::MessageListEmptyState(Navigation& navigation, const AccountsArea& accounts,
                                             const PreferencesArea& preferences, QWidget* parent)
    : QWidget(parent), m_navigation(navigation), m_accounts(accounts), m_preferences(preferences) {
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(kEmptySpacing);
    stack->addStretch(1);
    m_icon = new EmptySymbol(this, this);
    stack->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignHCenter);
    stack->addWidget(m_title, 0, Qt::AlignHCenter);
    m_caption = new QLabel(this);
    m_caption->setFont(captionFont());
    m_caption->setAlignment(Qt::AlignHCenter);
    stack->addWidget(m_caption);
    // The layout already puts 12 between caption and button, so a spacer of 4 - 12 = -8 brings the
    // gap down to kButtonTop.
    stack->addSpacing(kButtonTop - kEmptySpacing);
    m_button = new QPushButton(this);
    m_button->setFont(systemFont(11));
    stack->addWidget(m_button, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    connect(m_button, &QPushButton::clicked, this, &MessageListEmptyState::act);
    refresh();
}

QColor MessageListEmptyState::symbolColor() const {
    if (m_orangeSymbol)
        return withOpacity(systemOrange(colorScheme(palette())), 0.75);
    const QColor secondary = secondaryLabel(palette());
    // The label color may carry an alpha of its own, so the 0.55 scales it instead of replacing
    // it: an alpha of 0.6 gives 0.33.
    return withOpacity(secondary, secondary.alphaF() * 0.55);
}

void MessageListEmptyState::refresh() {
    const bool todo = isTodoView(m_navigation);
    const bool filtered = filtersActive(m_navigation);
    const bool searching = !m_navigation.searchQuery().isEmpty();
    QString title;
    QString caption;
    // Start from no action, so a branch that sets none hides the button and an action from the
    // last refresh cannot linger.
    m_action = Action::none;
    if (todo) {
        m_symbol = filtered ? "magnifyingglass" : "bell.badge";
        m_orangeSymbol = !filtered;
        if (filtered) {
            title = ListText::todoNoMatch.text();
            // With no reminders at all the caption names no number; with 3 of them, all filtered
            // out, it says that 3 exist but do not match.
            caption = m_accounts.todoReminderCount() < 1
                          ? ListText::noRemindersMatch.text()
                          : ListText::remindersNoneMatch.with(m_accounts.todoReminderCount());
            m_action = Action::viewAllTodos;
        } else {
            title = ListText::noTodoReminders.text();
            caption = ListText::rightClickHint.text();
        }
    } else {
        m_symbol = searching ? "magnifyingglass" : "tray";
        m_orangeSymbol = false;
        if (searching) {
            title = ListText::noMatchingMessages.text();
            caption = ListText::tryAnotherKeyword.text();
            m_action = Action::clearSearch;
        } else {
            title = ListText::noMessages.text();
            caption = ListText::syncHint.text();
        }
    }
    m_title->setFont(systemFont(kEmptyTitleFont, QFont::DemiBold, listFontDesign(m_preferences.visualVibe())));
    m_title->setText(title);
    m_caption->setText(caption);
    m_caption->setWordWrap(todo);
    // The to-do captions wrap and get side padding, 18 when filtered and 20 when not; the other
    // captions stay on one line without padding.
    const int padding = todo ? (filtered ? kTodoCaptionPaddingFiltered : kTodoCaptionPadding) : 0;
    m_caption->setContentsMargins(padding, 0, padding, 0);
    m_caption->setAlignment(Qt::AlignHCenter);
    // The colors are written into each label's own palette, so they do not follow a theme change
    // by themselves and have to be resolved again on each refresh.
    QPalette captionPalette = m_caption->palette();
    captionPalette.setColor(QPalette::WindowText, tertiaryLabel(palette()));
    m_caption->setPalette(captionPalette);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, secondaryLabel(palette()));
    m_title->setPalette(titlePalette);
    m_button->setVisible(m_action != Action::none);
    m_button->setDefault(m_action == Action::viewAllTodos); // the prominent style
    m_button->setText(m_action == Action::viewAllTodos ? ListText::viewAllTodos.text()
                                                       : ListText::clearSearch.text());
    // The icon keeps no copy of the symbol or color, so it has to be told to repaint.
    m_icon->update();
}

// Acts on the choice the last refresh() stored, which is also the one the button's text was set
// from.
void MessageListEmptyState::act() {
    if (m_action == Action::viewAllTodos) {
        m_navigation.clearFilters();
    } else if (m_action == Action::clearSearch) {
        // The main window's search observer reloads for the cleared text.
        m_navigation.search(QString());
    }
}

void MessageListEmptyState::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), listFill(m_preferences.visualVibe(), colorScheme(palette())));
}

// The card list is built on *m_model, so m_model has to stay declared before m_list: members are
// initialized in the order of declaration.
MessageListBody::MessageListBody(const MessageListAreas& areas, QWidget* parent)
    : QWidget(parent),
      m_listArea(areas.list),
      m_model(&areas.list.model()),
      m_list(new MessageCardList(areas, *m_model, this)),
      m_empty(new MessageListEmptyState(areas.navigation, areas.accounts, areas.preferences, this)),
      m_stack(new QStackedLayout(this)) {
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);

    const auto refresh = [this] { scheduleRefresh(); };
    connect(&areas.list, &MessageListArea::changed, this, refresh);
    connect(&areas.reader, &ReaderArea::changed, this, refresh);
    connect(&areas.navigation, &Navigation::changed, this, refresh);
    connect(&areas.accounts, &AccountsArea::changed, this, refresh);
    for (auto signal : {&PreferencesArea::appearanceChanged, &PreferencesArea::listChanged})
        connect(&areas.preferences, signal, this, refresh);
    connect(&areas.accounts, &AccountsArea::countsChanged, this, refresh);
    // Texts of another language measure differently.
    connect(&L10n::shared(), &L10n::preferenceChanged, this, [this] { scheduleRefresh(true); });
    // The scroll is only noted here; refreshNow carries it out once the rows and their heights are
    // current.
    connect(&areas.navigation, &Navigation::keyboardScrollTriggered, this, [this] {
        m_scrollQueued = true;
        scheduleRefresh();
    });
    // Picks the right page at once instead of showing the stack's first page until an event
    // arrives.
    refreshNow();
}

MessageListBody::~MessageListBody() = default;

bool MessageListBody::showsEmptyState() const { return m_stack->currentWidget() == m_empty; }

void MessageListBody::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        scheduleRefresh(true);
}

// The flag is only ever raised here: a plain request that follows a relayout request in the same
// turn does not weaken it.
void MessageListBody::scheduleRefresh(bool relayout) {
    m_relayoutQueued = m_relayoutQueued || relayout;
    m_refresh.request();
}

void MessageListBody::refreshNow() {
    m_refresh.markDone();
    // The flag is taken and cleared before the work starts, so a relayout requested during the
    // work stays queued for the next pass.
    const bool relayout = m_relayoutQueued;
    m_relayoutQueued = false;

    if (m_listArea.messages().empty()) {
        m_scrollQueued = false; // trigger changes are ignored while the empty state shows
        m_empty->refresh();
        m_stack->setCurrentWidget(m_empty);
        m_empty->update();
        return;
    }

    const bool changed = m_listArea.refreshModel();
    // Removed rows are dropped from the card list before it is laid out or painted again.
    if (changed && m_model->lastApplyStats().removed > 0)
        m_list->forgetDepartedRows();
    // Must be read before the page is switched below; afterwards the list would always count as
    // shown, and coming back from the empty page would not ask for a repaint.
    const bool wasShown = m_stack->currentWidget() == m_list;
    m_stack->setCurrentWidget(m_list);
    // The argument is true after a palette or language change, and false when only the changed
    // rows call for it.
    if (relayout || m_model->lastApplyStats().changed > 0)
        m_list->relayoutRows(relayout);
    // A refresh that changes no row (the reader or the counts moved on) paints nothing again.
    if (changed || relayout || !wasShown)
        m_list->viewport()->update();
    m_list->updatePinnedHeader();
    // Last, since where the selected row lies depends on the layout above. The flag is cleared
    // first, so one trigger scrolls once.
    if (m_scrollQueued) {
        m_scrollQueued = false;
        m_list->scrollSelectedIntoView();
    }
}

} // namespace tessary
