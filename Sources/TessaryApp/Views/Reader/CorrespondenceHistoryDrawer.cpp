/*
 * Shows the messages related to the open one in a drawer: a header bar with two tabs and buttons,
 * over a list that slides open. At each refresh the reader's analysis is copied into m_inputs,
 * mode and expansion are settled, and then syncControls(), syncRows() and syncListArea() run in
 * this order, because the list's height is measured from its rows. Clicks change m_mode or
 * m_isExpanded and run those of the same steps that depend on them. A chosen message goes back to
 * the context. Mode and expansion last while the drawer has something to show and are reset when
 * it has not.
 */
#include "Views/Reader/CorrespondenceHistoryDrawer.h"

#include "Localization/L10n.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SlimScrollBar.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/CorrespondenceHistoryRow.h"
#include "Views/Reader/ReaderContext.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

// Header bar
constexpr int kHeaderSpacing = 10;
constexpr QMargins kHeaderMargins(20, 7, 20, 8); // 7.5 above and below, rounded apart
constexpr double kHeaderOpacity = 0.85;
constexpr qreal kTitleSpacing = 6;
constexpr qreal kChevronSize = 10;
constexpr qreal kChevronWidth = 12;
constexpr qreal kTitleSymbolSize = 11;
constexpr qreal kTitleSize = 12;
constexpr int kTabSpacing = 4;
constexpr qreal kTabSize = 11;
constexpr qreal kTabCountSize = 10;
constexpr qreal kTabInnerSpacing = 4;
constexpr QMarginsF kTabPadding(8, 3, 8, 3);
constexpr double kTabFillOpacity = 0.12;
constexpr double kTabCountOpacity = 0.8;
constexpr qreal kJumpSymbolSize = 9.5;
constexpr qreal kJumpSize = 10.5;
constexpr qreal kJumpSpacing = 3.5;
constexpr QMarginsF kJumpPadding(8, 3, 8, 3);
constexpr double kJumpFillOpacity = 0.11;
constexpr qreal kExpandSize = 11;
// List area
constexpr int kListMinimumHeight = 110;
constexpr int kListMaximumHeight = 196;
constexpr double kListOpacity = 0.75;
constexpr int kRowsSpacing = 2;
constexpr QMargins kRowsMargins(14, 6, 14, 6);
// Motion
constexpr int kToggleDuration = 180; // ease in and out
constexpr int kTabDuration = 150;    // ease out

namespace Texts {
// These are functions and not constants so that each use looks the text up in the language then in
// effect.
QString title() {
    return L10n::shared().t(u"往来邮件"_s);
}
QString threadTab() {
    return L10n::shared().t(u"同主题"_s);
}
QString senderTab(const QString& name) {
    return L10n::shared().t(QStringLiteral("与 %1"), name);
}
QString jump() {
    return L10n::shared().t(u"跳到最新回复"_s);
}
QString jumpHelp() {
    return L10n::shared().t(u"快速切换到本往来中最新的一封邮件"_s);
}
QString collapse() {
    return L10n::shared().t(u"收起列表"_s);
}
QString expand() {
    return L10n::shared().t(u"展开查看"_s);
}
} // namespace Texts

QString senderName(const EmailAddress& from) {
    // A name that is there but empty falls back to the address, so the sender's tab is not left
    // reading "与" with nothing after it.
    return QString::fromStdString(from.name && !from.name->empty() ? *from.name : from.address);
}

// The opening mode of a list: the conversation when it has something to show, else the sender.
CorrespondenceHistoryDrawer::Mode preferredMode(const std::vector<MailMessage>& thread) {
    // refresh() shows the drawer only when one of the two lists has at least two messages. If the
    // thread has fewer, the sender's list is therefore the one with something to show.
    return thread.size() < 2 ? CorrespondenceHistoryDrawer::Mode::senderHistory
                             : CorrespondenceHistoryDrawer::Mode::subjectThread;
}

// The title button: the open or closed chevron, the drawer's symbol in the accent and the title.
class TitleButton : public QAbstractButton {
public:
    // Accent and expansion come as functions that are called at each painting, so after a change
    // the button just needs an update().
    TitleButton(std::function<QColor()> accent, std::function<bool()> expanded, QWidget* parent)
        : QAbstractButton(parent), m_accent(std::move(accent)), m_expanded(std::move(expanded)) {
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Adds up the same pieces that paintEvent() steps through, and the two must stay in line.
    // Chevron 12, gap 6, symbol 14 (11 * 1.25 = 13.75, rounded up) and gap 6 put the title at x =
    // 38; its own width is added to that.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(titleFont());
        const qreal width = kChevronWidth + kTitleSpacing + symbolWidth() + kTitleSpacing +
                            metrics.horizontalAdvance(text());
        return QSizeF(std::ceil(width), std::ceil(std::max(metrics.height(), kTitleSymbolSize * 1.25))).toSize();
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const QRectF box(rect());
        qreal x = 0;
        SystemSymbol::draw(painter, QRectF(x, 0, kChevronWidth, box.height()),
                           m_expanded() ? "chevron.down" : "chevron.right", kChevronSize, secondaryLabel(pal));
        x += kChevronWidth + kTitleSpacing;
        SystemSymbol::draw(painter, QRectF(x, 0, symbolWidth(), box.height()), "bubble.left.and.bubble.right.fill",
                           kTitleSymbolSize, m_accent());
        x += symbolWidth() + kTitleSpacing;
        painter.setFont(titleFont());
        painter.setPen(primaryColor(pal));
        painter.drawText(QRectF(x, 0, box.width() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static QFont titleFont() { return systemFont(kTitleSize, QFont::DemiBold); }
    static qreal symbolWidth() { return std::ceil(kTitleSymbolSize * 1.25); }

    std::function<QColor()> m_accent;
    std::function<bool()> m_expanded;
};

} // namespace

// A tab: its title and the full length of its list, on a tinted capsule while selected.
class CorrespondenceHistoryDrawer::TabButton : public QAbstractButton {
public:
    TabButton(Mode target, QWidget* parent) : QAbstractButton(parent), m_target(target) {
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    Mode target() const { return m_target; }
    void configure(const QString& title, int count, bool selected, QColor accent) {
        // Every refresh comes through here, so nothing is laid out or painted again unless
        // something changed. The first call differs from the defaults at least in what the drawer
        // has set by then, and later calls compare with the last values.
        if (title == text() && count == m_count && selected == m_selected && accent == m_accent)
            return;
        setText(title);
        m_count = count;
        m_selected = selected;
        m_accent = accent;
        // Selection alone can change the width, because the selected title is set in a heavier
        // font.
        updateGeometry();
        update();
    }
    int count() const { return m_count; }
    bool isSelectedTab() const { return m_selected; }
    QSize sizeHint() const override {
        // The widths come from the same helpers that paintEvent() uses to place title and count,
        // so what is measured is what is drawn.
        const qreal width = kTabPadding.left() + titleWidth() + kTabInnerSpacing + countWidth() + kTabPadding.right();
        const qreal height = std::max(QFontMetricsF(titleFont()).height(), QFontMetricsF(countFont()).height());
        return QSizeF(std::ceil(width), std::ceil(height + kTabPadding.top() + kTabPadding.bottom())).toSize();
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const QRectF box(rect());
        if (m_selected)
            paintCapsule(painter, box, withOpacity(m_accent, kTabFillOpacity));
        const QColor color = m_selected ? m_accent : secondaryLabel(pal);
        const QRectF content = box.marginsRemoved(kTabPadding);
        painter.setFont(titleFont());
        painter.setPen(color);
        painter.drawText(QRectF(content.left(), content.top(), titleWidth(), content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        painter.setFont(countFont());
        painter.setPen(withOpacity(color, kTabCountOpacity));
        painter.drawText(QRectF(content.left() + titleWidth() + kTabInnerSpacing, content.top(), countWidth(),
                                content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_count));
    }

private:
    QFont titleFont() const { return systemFont(kTabSize, m_selected ? QFont::DemiBold : QFont::Normal); }
    // The system font's digits are of equal width already.
    static QFont countFont() { return systemFont(kTabCountSize, QFont::DemiBold); }
    qreal titleWidth() const { return std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(text())); }
    qreal countWidth() const {
        return std::ceil(QFontMetricsF(countFont()).horizontalAdvance(QString::number(m_count))) + 1;
    }

    Mode m_target;
    int m_count = 0;
    bool m_selected = false;
    QColor m_accent;
};

QString CorrespondenceHistoryDrawer::rawValue(Mode mode) {
    // These words are not translated, so modeFromRawValue(), which compares them exactly, finds
    // the mode again in any language.
    return mode == Mode::subjectThread ? u"同主题往来"_s : u"与此人往来"_s;
}

std::optional<CorrespondenceHistoryDrawer::Mode> CorrespondenceHistoryDrawer::modeFromRawValue(const QString& raw) {
    for (Mode mode : allModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

const std::vector<MailMessage>& CorrespondenceHistoryDrawer::displayedItems(Mode mode,
                                                                            const std::vector<MailMessage>& thread,
                                                                            const std::vector<MailMessage>& correspondence) {
    // Each mode falls back to the other list when its own is empty: the sender's mode with no
    // correspondence and three thread messages shows those three. The result is a reference to one
    // of the arguments, so they must outlive its use; a temporary must not be passed.
    if (mode == Mode::senderHistory)
        return correspondence.empty() ? thread : correspondence;
    return thread.empty() ? correspondence : thread;
}

// Cuts the query at white space, puts the pieces in lower case and drops those that begin with a
// search operator. "From:anna Budget is:unread" leaves just "budget", whereas "from: anna" leaves
// "anna", since the space makes it a piece of its own.
QStringList CorrespondenceHistoryDrawer::normalizedSearchTerms(const QString& query) {
    QStringList terms;
    QString piece;
    const auto finish = [&] {
        // The piece is cleared before any of the returns, or a dropped piece would run on into the
        // next one. Empty pieces, as between two spaces, are skipped.
        const QString lower = piece.toLower();
        piece.clear();
        if (lower.isEmpty())
            return;
        for (const char* operatorPrefix : {"has:", "is:", "from:", "subject:"})
            if (lower.startsWith(QLatin1String(operatorPrefix)))
                return;
        terms.append(lower);
    };
    for (QChar c : query) {
        if (c.isSpace())
            finish();
        else
            piece.append(c);
    }
    // The last piece has no space after it and is finished here.
    finish();
    return terms;
}

bool CorrespondenceHistoryDrawer::itemMatchesSearch(const MailMessage& message, const QStringList& terms) {
    // Without terms no row counts as a hit, and the texts need not be joined.
    if (terms.isEmpty())
        return false;
    // The spaces between the fields keep a term from matching across the end of one and the start
    // of the next, as terms hold no white space themselves. Both sides are in lower case, and a
    // single term found is enough.
    const QString joined = (QString::fromStdString(message.subject) + u' ' + senderName(message.from) + u' ' +
                            QString::fromStdString(message.from.address) + u' ' +
                            QString::fromStdString(message.snippet))
                               .toLower();
    return std::any_of(terms.begin(), terms.end(), [&](const QString& term) { return joined.contains(term); });
}

// Goes by the date and not by the order of the list; among equal dates the first one stays. The
// pointer leads into `items` and is good only while that list is unchanged; an empty list gives
// null.
const MailMessage* CorrespondenceHistoryDrawer::latestItem(const std::vector<MailMessage>& items) {
    const MailMessage* latest = nullptr;
    for (const MailMessage& item : items)
        if (!latest || latest->date.secondsSince1970 < item.date.secondsSince1970)
            latest = &item;
    return latest;
}

const std::vector<MailMessage>& CorrespondenceHistoryDrawer::displayedItems() const {
    return displayedItems(m_mode, m_inputs.threadMessages, m_inputs.correspondenceMessages);
}

QStringList CorrespondenceHistoryDrawer::normalizedSearchTerms() const {
    return normalizedSearchTerms(m_inputs.searchQuery);
}

bool CorrespondenceHistoryDrawer::itemMatchesSearch(const MailMessage& message) const {
    // Splits the query anew at each call; for a whole list, syncRows() splits it once and passes
    // the terms along.
    return itemMatchesSearch(message, normalizedSearchTerms());
}

const MailMessage* CorrespondenceHistoryDrawer::latestItemInDisplayed() const {
    return latestItem(displayedItems());
}

CorrespondenceHistoryDrawer::CorrespondenceHistoryDrawer(ReaderContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The fill reads m_inputs when it is called, so a refresh that brings another vibe need not
    // set a new function.
    m_header = new ShapeSurface(0, [this](const QPalette& pal) {
        return withOpacity(chromeFill(m_inputs.vibe, colorScheme(pal)), kHeaderOpacity);
    }, {}, this);
    auto* bar = new QHBoxLayout(m_header);
    bar->setContentsMargins(kHeaderMargins);
    bar->setSpacing(kHeaderSpacing);
    m_title = new TitleButton([this] { return m_inputs.originColor; }, [this] { return m_isExpanded; }, m_header);
    m_title->setObjectName(u"drawerTitle"_s);
    bar->addWidget(m_title);
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(kTabSpacing);
    // The tabs are created as children of m_header, so the header must exist by now. Titles and
    // counts follow in syncControls().
    m_threadTab = tabButton(QString(), 0, Mode::subjectThread);
    m_senderTab = tabButton(QString(), 0, Mode::senderHistory);
    tabs->addWidget(m_threadTab);
    tabs->addWidget(m_senderTab);
    bar->addLayout(tabs);
    bar->addStretch(1);

    ShapeButton::Look jump;
    jump.symbol = "arrow.down.to.line";
    jump.symbolSize = kJumpSymbolSize;
    jump.font = systemFont(kJumpSize, QFont::DemiBold);
    jump.color = [this](const QPalette&) { return m_inputs.originColor; };
    jump.fill = [this](const QPalette&) { return withOpacity(m_inputs.originColor, kJumpFillOpacity); };
    jump.radius = -1;
    jump.padding = kJumpPadding;
    jump.spacing = kJumpSpacing;
    m_jump = new ShapeButton(QString(), jump, m_header);
    m_jump->setObjectName(u"jumpToLatest"_s);
    bar->addWidget(m_jump);
    m_expand = new ShapeButton(QString(), ButtonLooks::plainText([](const QPalette& pal) { return secondaryLabel(pal); },
                                                                  systemFont(kExpandSize, QFont::Medium)),
                                m_header);
    m_expand->setObjectName(u"drawerExpand"_s);
    bar->addWidget(m_expand);
    column->addWidget(m_header);

    // The list area: a divider and the scrolling rows, opened and closed as one piece.
    m_listContainer = new QWidget(this);
    auto* list = new QVBoxLayout(m_listContainer);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->addWidget(makeHairline([](const QPalette& pal) { return VelinTheme::hairline.resolve(pal); }, m_listContainer));
    m_listSurface = new ShapeSurface(0, [this](const QPalette& pal) {
        return withOpacity(listFill(m_inputs.vibe, colorScheme(pal)), kListOpacity);
    }, {}, m_listContainer);
    auto* surface = new QVBoxLayout(m_listSurface);
    surface->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_listSurface);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(kRowsMargins);
    m_rowsLayout->setSpacing(kRowsSpacing);
    // The stretch stays below the rows, which syncRows() inserts from position 0 on; it keeps a
    // few rows at the top when the list area is taller than they are.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsHost);
    makeScrollAreaTransparent(m_scroll);
    applySlimScrollBar(*m_scroll->verticalScrollBar(), quaternaryLabel(palette()));
    surface->addWidget(m_scroll);
    list->addWidget(m_listSurface, 1);
    // Closed means both height 0 and hidden. isSettled() checks for the hidden state, and the
    // first opening grows from 0.
    m_listContainer->setFixedHeight(0);
    m_listContainer->hide();
    column->addWidget(m_listContainer);

    m_heightAnimation = new QVariantAnimation(this);
    // The fixed height is what moves: the column follows it at each step, and the rows are
    // uncovered rather than squeezed.
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_listContainer->setFixedHeight(value.toInt()); });
    // The list stays visible while it closes and is hidden only at the end. The test is needed
    // because the end of an opening comes here as well.
    connect(m_heightAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_isExpanded)
            m_listContainer->hide();
    });

    connect(m_title, &QAbstractButton::clicked, this, &CorrespondenceHistoryDrawer::toggleExpanded);
    connect(m_expand, &QAbstractButton::clicked, this, &CorrespondenceHistoryDrawer::toggleExpanded);
    connect(m_jump, &QAbstractButton::clicked, this, [this] {
        if (const MailMessage* latest = latestItemInDisplayed()) {
            // `latest` points into m_inputs, which a refresh caused by the selection could replace
            // while the message is still in use; hence the copy.
            const MailMessage chosen = *latest;
            selectMessage(chosen);
        }
    });
    // An expand request may come in the same turn as the message it is about (a row's "open
    // correspondence" selects the message, then asks): it is kept for the refresh that shows it.
    connect(&context.navigation(), &Navigation::expandCorrespondenceTriggered, this, [this] {
        m_expandRequested = true;
        m_context.invalidate();
    });
    // Hidden until refresh() finds enough messages. The call after the connection takes in an
    // analysis that is already there.
    hide();
    connect(&context, &ReaderContext::refreshed, this, &CorrespondenceHistoryDrawer::refresh);
    refresh();
}

CorrespondenceHistoryDrawer::TabButton* CorrespondenceHistoryDrawer::tabButton(const QString& title, int count,
                                                                               Mode target) {
    auto* tab = new TabButton(target, m_header);
    tab->setObjectName(target == Mode::subjectThread ? u"threadTab"_s : u"senderTab"_s);
    tab->configure(title, count, m_mode == target, m_inputs.originColor);
    connect(tab, &QAbstractButton::clicked, this, [this, target] { selectTab(target); });
    return tab;
}

// True when nothing is moving and the list area agrees with m_isExpanded. It asks isHidden() and
// not isVisible(), so the answer does not depend on whether the window itself is on screen.
bool CorrespondenceHistoryDrawer::isSettled() const {
    if (m_heightAnimation->state() == QAbstractAnimation::Running)
        return false;
    return m_isExpanded ? !m_listContainer->isHidden() && m_listContainer->height() == listHeight()
                        : m_listContainer->isHidden();
}

QAbstractButton* CorrespondenceHistoryDrawer::titleButton() const { return m_title; }
QAbstractButton* CorrespondenceHistoryDrawer::expandButton() const { return m_expand; }
// Null stands for a button that is not offered at the moment; tab() does the same for the tabs.
QAbstractButton* CorrespondenceHistoryDrawer::jumpButton() const { return m_jump->isHidden() ? nullptr : m_jump; }

QAbstractButton* CorrespondenceHistoryDrawer::tab(Mode target) const {
    TabButton* tab = target == Mode::subjectThread ? m_threadTab : m_senderTab;
    return tab->isHidden() ? nullptr : tab;
}

QWidget* CorrespondenceHistoryDrawer::listArea() const { return m_listContainer; }
std::vector<CorrespondenceHistoryRow*> CorrespondenceHistoryDrawer::rows() const { return m_rows; }

void CorrespondenceHistoryDrawer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The scroll bar was given a finished colour, unlike the surfaces, which work theirs out from
    // the palette passed to them.
    if (event->type() == QEvent::PaletteChange)
        applySlimScrollBar(*m_scroll->verticalScrollBar(), quaternaryLabel(palette()));
}

// Decides mode and expansion by rank. The first showing takes the defaults, later ones keep the
// user's choice unless the length of the thread changed, and a waiting expand request overrides
// both.
void CorrespondenceHistoryDrawer::refresh() {
    const ReaderAnalysis* analysis = m_context.analysis();
    // Both lists must be present, even if one alone would have enough messages; then one of them
    // needs at least two.
    const bool shown = analysis && analysis->thread && analysis->correspondence &&
                       (analysis->thread->size() >= 2 || analysis->correspondence->size() >= 2);
    if (!shown) {
        // Leaving the reader's layout drops the drawer's state: shown again, it starts afresh.
        if (m_isShown)
            resetToInitialState();
        // A request that meets nothing to show ends here, so that it does not open the drawer for
        // some later message.
        m_expandRequested = false;
        hide();
        return;
    }
    // The inputs are copied, so the drawer does not hang on the analysis between refreshes.
    // Pointers into the old lists are invalid from here on.
    m_inputs = Inputs{.currentMessage = analysis->message,
                      .threadMessages = *analysis->thread,
                      .correspondenceMessages = *analysis->correspondence,
                      .originColor = analysis->accountColor,
                      .vibe = m_context.preferences().visualVibe(),
                      .defaultExpanded = m_context.isStandaloneWindow() && analysis->thread->size() >= 2,
                      .searchQuery = analysis->highlightQuery};
    m_isShown = true;
    const std::size_t threadCount = m_inputs.threadMessages.size();
    // Changes that a refresh makes by itself happen at once; only a requested expansion is given a
    // duration.
    int duration = 0;
    if (!m_hasAppliedInitialState) {
        m_hasAppliedInitialState = true;
        m_mode = preferredMode(m_inputs.threadMessages);
        m_isExpanded = m_inputs.defaultExpanded;
    } else if (threadCount != m_lastThreadCount) {
        if (threadCount < 2) {
            // The thread tab is about to be hidden, as when a thread goes from three messages to
            // one, so the mode moves to the tab that remains.
            if (m_mode == Mode::subjectThread && m_inputs.correspondenceMessages.size() >= 2)
                m_mode = Mode::senderHistory;
        } else if (m_inputs.defaultExpanded && !m_isExpanded) {
            // Any change of the count to two or more gets here, not just the step from one to two:
            // a standalone window whose drawer was closed opens it again when its thread grows
            // from 3 to 4.
            m_mode = Mode::subjectThread;
            m_isExpanded = true;
        }
    }
    m_lastThreadCount = threadCount;
    if (m_expandRequested) {
        m_expandRequested = false;
        m_mode = preferredMode(m_inputs.threadMessages);
        m_isExpanded = true;
        duration = kToggleDuration;
    }
    syncControls();
    syncRows();
    syncListArea(duration, QEasingCurve::InOutQuad);
    // Shown last: while the drawer is hidden, syncListArea() sets the final height without moving,
    // so it appears already open or closed.
    show();
}

void CorrespondenceHistoryDrawer::resetToInitialState() {
    // Stopped first, so that no further step of the animation changes the height set below. The
    // rows and their key are kept; if the same list is shown again, syncRows() has nothing to
    // build.
    m_heightAnimation->stop();
    m_isShown = false;
    m_isExpanded = false;
    m_mode = Mode::subjectThread;
    m_hasAppliedInitialState = false;
    m_lastThreadCount = 0;
    m_listContainer->setFixedHeight(0);
    m_listContainer->hide();
}

void CorrespondenceHistoryDrawer::toggleExpanded() {
    setExpanded(!m_isExpanded, true);
    // Needed after the change because the chevron and the expand button's text depend on
    // m_isExpanded. The rows do not, so they are left alone.
    syncControls();
}

void CorrespondenceHistoryDrawer::selectTab(Mode target) {
    // Choosing a tab also opens a closed drawer. The controls are brought up to date too, since
    // the latest message, and with it the jump button, depends on the list displayed.
    m_mode = target;
    if (!m_isExpanded)
        m_isExpanded = true;
    syncControls();
    syncRows();
    syncListArea(kTabDuration, QEasingCurve::OutQuad);
}

void CorrespondenceHistoryDrawer::setExpanded(bool expanded, bool animated) {
    m_isExpanded = expanded;
    syncListArea(animated ? kToggleDuration : 0, QEasingCurve::InOutQuad);
}

void CorrespondenceHistoryDrawer::syncControls() {
    const QColor accent = m_inputs.originColor;
    // A list of fewer than two messages gets no tab. The tab is configured all the same, so it is
    // up to date when it is shown again.
    const bool threadTab = m_inputs.threadMessages.size() >= 2;
    const bool senderTab = m_inputs.correspondenceMessages.size() >= 2;
    m_threadTab->configure(Texts::threadTab(), int(m_inputs.threadMessages.size()), m_mode == Mode::subjectThread,
                           accent);
    m_threadTab->setVisible(threadTab);
    m_senderTab->configure(Texts::senderTab(senderName(m_inputs.currentMessage.from)),
                           int(m_inputs.correspondenceMessages.size()), m_mode == Mode::senderHistory, accent);
    m_senderTab->setVisible(senderTab);

    m_title->setText(Texts::title());
    m_title->updateGeometry();
    m_title->update();
    const MailMessage* latest = latestItemInDisplayed();
    m_jump->setText(Texts::jump());
    m_jump->setToolTip(Texts::jumpHelp());
    // The jump is offered only when it leads somewhere: the newest message of the displayed list
    // must be another than the open one. With an empty list there is no latest, and the button is
    // hidden.
    m_jump->setVisible(latest && latest->id != m_inputs.currentMessage.id);
    m_jump->updateGeometry();
    m_jump->update();
    m_expand->setText(m_isExpanded ? Texts::collapse() : Texts::expand());
    m_expand->updateGeometry();
    m_header->update();
}

// Compares what the rows would be built from with what they were built from. The same key leaves
// them alone, a key that differs only in the search marks them again, and anything else replaces
// them.
void CorrespondenceHistoryDrawer::syncRows() {
    // The lists are read from the store as the message opens, before it is marked read: the open
    // message's own row takes its read state from the message shown.
    std::vector<MailMessage> items = displayedItems();
    // `items` is a copy, so the changed read state goes into the rows and their key but not into
    // m_inputs.
    for (MailMessage& item : items)
        if (item.id == m_inputs.currentMessage.id) item.isRead = m_inputs.currentMessage.isRead;
    // The key has to hold everything that goes into a row. An input left out of it would change
    // without the rows being rebuilt; the language is in it because the rows' texts depend on it.
    RowsKey key{.items = items,
                .currentId = m_inputs.currentMessage.id,
                .searchQuery = m_inputs.searchQuery,
                .accent = m_inputs.originColor,
                .language = int(L10n::shared().resolvedLanguage())};
    if (m_rowsKey == key)
        return;
    // Only the search changed (a keystroke in the search field): the rows mark their hits again
    // instead of being built anew.
    if (m_rowsKey && m_rows.size() == items.size()) {
        // The new key with the old query put in: if it equals the old key, the query is the only
        // difference.
        RowsKey sameSearch = key;
        sameSearch.searchQuery = m_rowsKey->searchQuery;
        if (sameSearch == *m_rowsKey) {
            const QStringList terms = normalizedSearchTerms();
            for (CorrespondenceHistoryRow* row : m_rows)
                row->setSearch(itemMatchesSearch(row->item(), terms), m_inputs.searchQuery);
            // The key must be kept here too, or going back to the previous query would look like
            // no change and leave the wrong hits marked.
            m_rowsKey = std::move(key);
            return;
        }
    }
    m_rowsKey = key;
    // A row may be the sender of the click that got here: it goes once the click is over.
    for (CorrespondenceHistoryRow* row : m_rows) {
        // deleteLater() leaves the row alive for a while. Taken out of the layout at once, it no
        // longer counts in the height that listHeight() measures next.
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const QStringList terms = normalizedSearchTerms();
    int position = 0;
    for (const MailMessage& item : items) {
        // The two callbacks hold their own copy of the message, because `items` is gone when this
        // method returns, while the row lives on.
        auto* row = new CorrespondenceHistoryRow(
            item, item.id == m_inputs.currentMessage.id, itemMatchesSearch(item, terms), m_inputs.searchQuery,
            m_inputs.originColor, [this, item] { selectMessage(item); }, [this, item] { openInNewWindow(item); },
            m_rowsHost);
        m_rowsLayout->insertWidget(position++, row);
        // Shown now, not on the layout's next turn, so that the list's height counts it.
        row->show();
        m_rows.push_back(row);
    }
}

int CorrespondenceHistoryDrawer::listHeight() const {
    const int rows = m_rowsLayout->sizeHint().height();
    // The 1 is the dividing line above the rows. Rows of 60 in all give 1 + 110 = 111, rows of 150
    // give 151, and rows of 400 give 1 + 196 = 197 and scroll.
    return 1 + std::clamp(rows, kListMinimumHeight, kListMaximumHeight);
}

// Brings the list area to the height that m_isExpanded calls for, at once or in motion, so the
// callers set m_isExpanded and the rows first.
void CorrespondenceHistoryDrawer::syncListArea(int duration, QEasingCurve::Type easing) {
    const int target = m_isExpanded ? listHeight() : 0;
    const bool running = m_heightAnimation->state() == QAbstractAnimation::Running;
    // Refreshes can come while the list is moving; starting again towards the same height would
    // make the motion stutter.
    if (running && m_heightAnimation->endValue().toInt() == target)
        return; // already on its way there
    m_heightAnimation->stop();
    // To grow in sight the list must be shown first. When it closes it stays shown, and the end of
    // the animation hides it.
    if (m_isExpanded)
        m_listContainer->show();
    // Nothing moves while the drawer itself is not on screen.
    if (duration == 0 || !isVisible()) {
        // No animation runs here, so nothing would hide a closed list later; it is shown or hidden
        // on the spot.
        m_listContainer->setFixedHeight(target);
        m_listContainer->setVisible(m_isExpanded);
        return;
    }
    m_heightAnimation->setDuration(duration);
    m_heightAnimation->setEasingCurve(easing);
    // Starts from the height reached so far, so a change of direction does not jump: an opening
    // stopped at 90 closes from 90 to 0.
    m_heightAnimation->setStartValue(m_listContainer->isHidden() ? 0 : m_listContainer->height());
    m_heightAnimation->setEndValue(target);
    m_heightAnimation->start();
}

void CorrespondenceHistoryDrawer::selectMessage(const MailMessage& message) {
    m_context.selectFromDrawer(message);
}

void CorrespondenceHistoryDrawer::openInNewWindow(const MailMessage& message) {
    m_context.windows().openMessageInStandaloneWindow(message);
}

} // namespace tessary
