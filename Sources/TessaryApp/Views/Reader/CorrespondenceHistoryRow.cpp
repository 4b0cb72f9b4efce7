/*
 * Paints one message as a single line of a list and turns clicks on it into two callbacks, one for
 * choosing the message and one for opening it in a window. The row owns the message, the search
 * state and the callbacks, while its main button keeps only a reference to the row and asks it for
 * texts and flags at each paint, so a changed flag needs just a repaint. Screen readers take the
 * same path, through an accessible interface whose factory the first button installs. Hovering
 * changes the row's own background and shows or hides the window button beside the main one.
 */
#include "Views/Reader/CorrespondenceHistoryRow.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "MIME/HTMLText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/HighlightedSearchText.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

// Row
constexpr qreal kRowRadius = 7;
constexpr int kRowSpacing = 6;
// Main button
constexpr QMarginsF kInsets(10, 6, 10, 6);
constexpr qreal kSpacing = 8;
constexpr qreal kDot = 6;
constexpr qreal kBadgeSide = 17;
constexpr qreal kBadgeRadius = 4;
constexpr qreal kBadgeFontSize = 9.5;
// A fixed column rather than the name's own width, so the text after it starts at the same x in
// each row without a search mark; longer names are elided.
constexpr qreal kSenderWidth = 116;
constexpr qreal kTextSize = 12;
constexpr qreal kHitFontSize = 9.5;
constexpr QMarginsF kHitInsets(5, 1, 5, 1);
constexpr qreal kSnippetSize = 11;
// Applied once, when the row is built; painting then only elides what is left to the width at
// hand.
constexpr std::size_t kSnippetLength = 180;
// Added between two normal gaps, so subject and snippet end at least 8 + 6 + 8 = 22 before the
// date or the paperclip.
constexpr qreal kMinimumGap = 6;
constexpr qreal kClipSize = 10;
constexpr qreal kDateSize = 11;
constexpr qreal kDateMinimumWidth = 56;
// A snippet narrower than this is left out rather than shown as an ellipsis alone.
constexpr qreal kSnippetMinimumWidth = 28;
// Window button
constexpr int kWindowButtonSide = 22;
constexpr qreal kWindowSymbolSize = 11;
constexpr int kWindowTrailingGap = 4;

QFont senderFont(bool bold) { return systemFont(kTextSize, bold ? QFont::DemiBold : QFont::Normal); }
QFont subjectFont(bool current) { return systemFont(kTextSize, current ? QFont::DemiBold : QFont::Normal); }
QFont badgeFont() { return systemFont(kBadgeFontSize, QFont::DemiBold); }
QFont hitFont() { return systemFont(kHitFontSize, QFont::DemiBold); }
QFont snippetFont() { return systemFont(kSnippetSize); }
// The system font's digits are of equal width already.
QFont dateFont() { return systemFont(kDateSize); }

// Rounded up so that a rectangle of exactly this width holds the whole text; a fraction lost here
// would make drawLine elide text that fits.
qreal textWidth(const QFont& font, const QString& text) { return std::ceil(QFontMetricsF(font).horizontalAdvance(text)); }

// Draws one vertically centred line, cut with an ellipsis at the width of the rectangle. Empty
// text or a rectangle with no width draws nothing, so callers may pass what is left of their space
// unchecked. The painter's font and pen stay changed afterwards.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment alignment = Qt::AlignLeft) {
    if (rect.width() <= 0 || text.isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, alignment | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
}

// The main button reads as one button named by the row's summary, selected while it is the
// message open in the reader; its painted parts are not read one by one.
class RowButtonAccessible : public QAccessibleWidget {
public:
    explicit RowButtonAccessible(CorrespondenceHistoryRowButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return rowButton()->row().accessibleSummary();
        return QAccessibleWidget::text(kind);
    }
    // Read from the row at each query, so nothing has to be kept in step here.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = rowButton()->row().isCurrent();
        return state;
    }
    // Zero children together with a null child keeps assistive tools from descending into the
    // button.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    // Press is put in front of the inherited actions; doAction must handle it under the same name,
    // and it leads to click(), the same signal a mouse click ends in.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction())
            rowButton()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    CorrespondenceHistoryRowButton* rowButton() const { return static_cast<CorrespondenceHistoryRowButton*>(widget()); }
};

// Qt offers each object to the installed factories by class name. Null means "not mine" and lets
// the others answer; the name check is also what makes the static_cast here and the one in
// rowButton() valid.
QAccessibleInterface* rowButtonAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(CorrespondenceHistoryRowButton::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new RowButtonAccessible(static_cast<CorrespondenceHistoryRowButton*>(object));
    return nullptr;
}

void installAccessibleFactoryOnce() {
    // A function-local static is initialised once, so the lambda runs for the first button only,
    // however many rows are built.
    static const bool installed = [] {
        QAccessible::installFactory(rowButtonAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

// ---- CorrespondenceHistoryRowButton

CorrespondenceHistoryRowButton::CorrespondenceHistoryRowButton(CorrespondenceHistoryRow& row)
    : QAbstractButton(&row), m_row(row) {
    installAccessibleFactoryOnce();
    // Reached with the Tab key; a mouse click does not move the keyboard focus here.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CorrespondenceHistoryRowButton::sizeHint() const {
    // Measured with the bold faces even when the row uses the normal ones, so the height stays the
    // same whether a message is unread, read or current.
    const qreal line = std::max({kBadgeSide, QFontMetricsF(senderFont(true)).height(),
                                 QFontMetricsF(subjectFont(true)).height()});
    // The fixed columns only: 10 + 6 + 17 + 116 + 56 + 4 × 8 + 10 = 247 wide. Subject, snippet,
    // search mark and paperclip are not counted; they get what a wider button leaves.
    return QSize(int(std::ceil(kInsets.left() + kDot + kBadgeSide + kSenderWidth + kDateMinimumWidth + 4 * kSpacing +
                               kInsets.right())),
                 int(std::ceil(kInsets.top() + line + kInsets.bottom())));
}

// Equal to the hint, so a layout that honours minimum sizes does not squeeze the fixed columns
// into each other.
QSize CorrespondenceHistoryRowButton::minimumSizeHint() const {
    return sizeHint();
}

void CorrespondenceHistoryRowButton::paintEvent(QPaintEvent*) {
    const CorrespondenceHistoryRow& row = m_row;
    const MailMessage& item = row.item();
    const QPalette& pal = palette();
    const ColorScheme scheme = colorScheme(pal);
    const QColor accent = row.accentColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = QRectF(rect()).marginsRemoved(kInsets);
    const qreal top = content.top();
    const qreal height = content.height();
    const qreal midY = content.center().y();

    // Leading elements, left to right.
    qreal x = content.left();
    // The dot says unread: in full for the open message while it is unread (marked unread again,
    // or waiting for its automatic mark), and gone once it is read, as in the list beside it.
    QColor dot = Qt::transparent;
    if (!item.isRead)
        dot = row.isCurrent() ? accent : withOpacity(accent, 0.7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(x, midY - kDot / 2, kDot, kDot));
    // The dot's place is kept for read messages too, so the badge does not shift when the state
    // changes.
    x += kDot + kSpacing;

    const QColor badgeColor = row.isSent() ? systemTeal(pal) : secondaryLabel(pal);
    const QRectF badge(x, midY - kBadgeSide / 2, kBadgeSide, kBadgeSide);
    paintRoundedRect(painter, badge, kBadgeRadius, withOpacity(badgeColor, 0.11));
    painter.setFont(badgeFont());
    painter.setPen(badgeColor);
    painter.drawText(badge, Qt::AlignCenter, row.directionBadgeText());
    x += kBadgeSide + kSpacing;

    drawLine(painter, QRectF(x, top, kSenderWidth, height), row.senderName(),
             senderFont(row.isCurrent() || !item.isRead), primaryColor(pal));
    x += kSenderWidth + kSpacing;

    if (row.isSearchHit()) {
        const QString hit = row.hitMarkText();
        const QFont font = hitFont();
        const QSizeF size(textWidth(font, hit) + kHitInsets.left() + kHitInsets.right(),
                          std::ceil(QFontMetricsF(font).height()) + kHitInsets.top() + kHitInsets.bottom());
        const QRectF capsule(x, midY - size.height() / 2, size.width(), size.height());
        const QColor orange = systemOrange(scheme);
        paintCapsule(painter, capsule, withOpacity(orange, 0.14));
        painter.setFont(font);
        painter.setPen(orange);
        painter.drawText(capsule, Qt::AlignCenter, hit);
        // The mark pushes the subject to the right, and its width comes off the space that subject
        // and snippet share.
        x += size.width() + kSpacing;
    }

    // Trailing elements, right to left.
    const QString date = row.dateText();
    // Short dates share one column of 56; a longer one widens it to the left, at the cost of the
    // subject.
    const qreal dateWidth = std::max(kDateMinimumWidth, textWidth(dateFont(), date));
    // From here on, right is the left edge of the last trailing element placed, and each further
    // one moves it left.
    qreal right = content.right() - dateWidth;
    drawLine(painter, QRectF(right, top, dateWidth, height), date, dateFont(),
             row.isCurrent() ? accent : secondaryLabel(pal), Qt::AlignRight);
    if (item.hasAttachments) {
        // The symbol gets a box a quarter wider than its point size: 10 × 1.25 = 12.5, rounded up
        // to 13.
        const qreal side = std::ceil(kClipSize * 1.25);
        right -= kSpacing + side;
        SystemSymbol::draw(painter, QRectF(right, top, side, height), "paperclip", kClipSize, tertiaryLabel(pal));
    }
    right -= kSpacing + kMinimumGap + kSpacing;

    // Subject and snippet share what is left; the subject comes first.
    const qreal available = right - x;
    // At the minimum width of 247, x is 173 and right is 159, so nothing is left and the row ends
    // with its fixed columns.
    if (available <= 0)
        return;
    const QString subject = QString::fromStdString(item.subject);
    const QFont subjectFace = subjectFont(row.isCurrent());
    const QString snippet = row.snippetText().isEmpty() ? QString() : u"— "_s + row.snippetText();
    const qreal subjectNatural = textWidth(subjectFace, subject);
    const qreal snippetNatural = snippet.isEmpty() ? 0 : textWidth(snippetFont(), snippet);
    qreal subjectWidth = std::min(subjectNatural, available);
    qreal snippetWidth = 0;
    if (!snippet.isEmpty()) {
        // The gap counts only when there is a subject to separate from; without one the snippet
        // starts at x.
        const qreal rest = available - subjectWidth - (subject.isEmpty() ? 0 : kSpacing);
        // A snippet naturally narrower than 28 is accepted at its own width, as it needs no
        // ellipsis.
        if (rest >= std::min(snippetNatural, kSnippetMinimumWidth)) {
            snippetWidth = std::min(snippetNatural, rest);
        } else {
            // Too little room: the subject gives up part of its width so both stay readable.
            subjectWidth = std::max<qreal>(0, available - kSpacing - kSnippetMinimumWidth);
            snippetWidth = std::min(snippetNatural, kSnippetMinimumWidth);
            // Below 28 the subject would be unreadable as well, so it takes its room back and the
            // snippet goes. With 60 available the cut would leave it 60 - 8 - 28 = 24, which ends
            // here.
            if (subjectWidth < kSnippetMinimumWidth) {
                subjectWidth = std::min(subjectNatural, available);
                snippetWidth = 0;
            }
        }
    }
    const QColor subjectColor = row.isCurrent() ? primaryColor(pal) : secondaryLabel(pal);
    const QRectF subjectRect(x, top, subjectWidth, height);
    // Decided by the query, not by the hit flag: any non-empty query sends the subject through the
    // highlighting painter.
    if (row.searchQuery().isEmpty())
        drawLine(painter, subjectRect, subject, subjectFace, subjectColor);
    else
        drawHighlightedTextLine(painter, subjectRect, subject, subjectFace, subjectColor, row.searchQuery(),
                                systemOrange(scheme));
    if (snippetWidth > 0) {
        const qreal snippetX = x + subjectWidth + (subject.isEmpty() ? 0 : kSpacing);
        drawLine(painter, QRectF(snippetX, top, snippetWidth, height), snippet, snippetFont(), tertiaryLabel(pal));
    }
}

// ---- CorrespondenceHistoryRow

CorrespondenceHistoryRow::CorrespondenceHistoryRow(MailMessage item, bool isCurrent, bool isSearchHit,
                                                   QString searchQuery, QColor accentColor,
                                                   std::function<void()> onSelect,
                                                   std::function<void()> onOpenInNewWindow, QWidget* parent)
    : QWidget(parent), m_item(std::move(item)), m_isCurrent(isCurrent), m_isSearchHit(isSearchHit),
      m_searchQuery(std::move(searchQuery)), m_accentColor(accentColor),
      m_snippet(QString::fromStdString(MIMEParser::makeSnippet(m_item.snippet, kSnippetLength))),
      m_onSelect(std::move(onSelect)), m_onOpenInNewWindow(std::move(onOpenInNewWindow)) {
    // The snippet was cut from m_item, not from the parameter already moved away; members are
    // initialised in declaration order, so m_item has to stay declared before m_snippet.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);
    m_main = new CorrespondenceHistoryRowButton(*this);
    layout->addWidget(m_main, 1);

    // The button sits in a slot of its own so that hiding the slot removes the trailing gap too.
    // While hidden it takes no room in the layout; once shown, the main button gives up 6 + 22 + 4
    // = 32.
    m_windowSlot = new QWidget(this);
    auto* slot = new QHBoxLayout(m_windowSlot);
    slot->setContentsMargins(0, 0, kWindowTrailingGap, 0);
    slot->setSpacing(0);
    ShapeButton::Look look;
    look.symbol = "macwindow.badge.plus";
    look.symbolSize = kWindowSymbolSize;
    look.color = [](const QPalette& pal) { return secondaryLabel(pal); };
    look.fixedSize = QSize(kWindowButtonSide, kWindowButtonSide);
    m_window = new ShapeButton(QString(), look, m_windowSlot);
    m_window->setObjectName(u"openInWindow"_s);
    const L10n& l10n = L10n::shared();
    // These two texts are fixed at construction, unlike the painted ones, which are looked up at
    // each paint. The drawer has the language in its RowsKey, so a change of language builds new
    // rows.
    m_window->setToolTip(l10n.t(u"在新的独立窗口打开此邮件"_s));
    m_window->setAccessibleName(l10n.t(u"在独立窗口打开 %1"_s, QString::fromStdString(m_item.subject)));
    slot->addWidget(m_window, 0, Qt::AlignVCenter);
    m_windowSlot->hide();
    layout->addWidget(m_windowSlot);

    connect(m_main, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a row built without a callback just ignores
        // the click.
        if (m_onSelect)
            m_onSelect();
    });
    connect(m_window, &QAbstractButton::clicked, this, [this] {
        if (m_onOpenInNewWindow)
            m_onOpenInNewWindow();
    });
}

bool CorrespondenceHistoryRow::isSent() const {
    // The folder alone decides: a message in any folder without the sent role counts as received,
    // whoever wrote it.
    return m_item.folderRole == FolderRole::sent;
}

QString CorrespondenceHistoryRow::senderName() const {
    const EmailAddress& from = m_item.from;
    // A missing name and an empty one are treated alike, and both fall back to the address.
    return QString::fromStdString(from.name && !from.name->empty() ? *from.name : from.address);
}

QString CorrespondenceHistoryRow::directionBadgeText() const {
    const L10n& l10n = L10n::shared();
    return isSent() ? l10n.t(u"发"_s) : l10n.t(u"收"_s);
}

QString CorrespondenceHistoryRow::hitMarkText() const {
    return L10n::shared().t(u"命中"_s);
}

QString CorrespondenceHistoryRow::dateText() const {
    return MailDateFormatter::shortRelative(m_item.date);
}

void CorrespondenceHistoryRow::setSearch(bool isSearchHit, QString searchQuery) {
    // The query is compared too, since a row can stay a hit while the words to highlight change.
    if (m_isSearchHit == isSearchHit && m_searchQuery == searchQuery)
        return;
    m_isSearchHit = isSearchHit;
    m_searchQuery = std::move(searchQuery);
    // Mark and highlights are painted by the main button and do not enter its size hint, so a
    // repaint of it is enough and no new layout is needed.
    m_main->update();
}

QString CorrespondenceHistoryRow::accessibleSummary() const {
    const L10n& l10n = L10n::shared();
    QStringList parts{isSent() ? l10n.t(u"发出"_s) : l10n.t(u"收到"_s), senderName(), dateText(),
                      QString::fromStdString(m_item.subject)};
    if (m_isSearchHit)
        parts << l10n.t(u"命中搜索"_s);
    if (m_isCurrent)
        parts << l10n.t(u"当前正在阅读"_s);
    return parts.join(u"，"_s);
}

QAbstractButton* CorrespondenceHistoryRow::mainButton() const {
    return m_main;
}

QAbstractButton* CorrespondenceHistoryRow::windowButton() const {
    return m_window;
}

bool CorrespondenceHistoryRow::isWindowButtonShown() const {
    // Asks for the slot's own hidden flag; isVisible() would also be false while the row or the
    // drawer around it is not on screen.
    return !m_windowSlot->isHidden();
}

void CorrespondenceHistoryRow::paintEvent(QPaintEvent*) {
    QColor fill = Qt::transparent;
    // The open message keeps its accent fill under the pointer; the hover fill is for the other
    // rows.
    if (m_isCurrent)
        fill = withOpacity(m_accentColor, 0.11);
    else if (m_isHovered)
        fill = VelinTheme::hoverFill.resolve(palette());
    if (fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedRect(painter, QRectF(rect()), kRowRadius, fill);
}

void CorrespondenceHistoryRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Moving on to a child button does not make Qt send the row a leave event, so the window
    // button stays while the pointer is over it.
    setHovered(true);
}

void CorrespondenceHistoryRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void CorrespondenceHistoryRow::setHovered(bool hovered) {
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    // The open message gets the hover state but no window button, so its main button keeps the
    // full width.
    m_windowSlot->setVisible(hovered && !m_isCurrent);
    update();
}

} // namespace tessary
