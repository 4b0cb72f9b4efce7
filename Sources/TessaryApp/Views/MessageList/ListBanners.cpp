/*
 * Builds the strips on a shared base that paints its background by calling a stored fill function
 * with the current palette. Each constructor lays out an icon, a text and its buttons in one row,
 * connects the clicks and ends with refresh(), which sets the texts and colours. The strips do not
 * listen for changes of list, language or palette themselves, so their owner has to call refresh()
 * after one. Clicks go to the list or the navigation, or leave as a signal.
 */
#include "Views/MessageList/ListBanners.h"

#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/ListHeaderTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace tessary {
namespace {

constexpr qreal kStripRadius = 6;
constexpr int kStripSpacing = 6;
constexpr QMargins kReturnInsets{8, 5, 8, 5};
constexpr QMargins kMatchInsets{8, 4, 8, 4};
constexpr QMargins kTrashInsets{12, 6, 12, 6};
constexpr int kTrashSpacing = 8;
constexpr double kReturnFillOpacity = 0.09;
constexpr double kMatchFillOpacity = 0.08;
constexpr double kTrashFillOpacity = 0.06;

// Changes one role in a copy of the label's palette and keeps the others. The colour is fixed from
// then on, so each refresh() sets it again for the current theme.
void setLabelColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QLabel* oneLineLabel(qreal size, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(systemFont(size, weight));
    // Stops QLabel from guessing at rich text, so markup characters show as they are.
    label->setTextFormat(Qt::PlainText);
    // The text's width is ignored by the layout, so a long translation cannot force the list
    // column wider; the label takes what the buttons leave through its stretch of 1.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

// ---- TintedStrip

TintedStrip::TintedStrip(Fill fill, qreal radius, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(radius) {
    // The strip fills the width it is given, while its height stays at what its row layout asks
    // for.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TintedStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A radius of 0, as EmptyTrashBar passes, gives a plain band with square corners. The fill is
    // evaluated at each paint, so the background follows a new palette without refresh().
    if (m_radius > 0)
        paintRoundedRect(painter, QRectF(rect()), m_radius, m_fill(palette()));
    else
        painter.fillRect(rect(), m_fill(palette()));
}

// ---- AttachmentReturnBanner

AttachmentReturnBanner::AttachmentReturnBanner(MessageListArea& list, QWidget* parent)
    : TintedStrip([](const QPalette& p) { return withOpacity(systemTeal(p), kReturnFillOpacity); }, kStripRadius, parent),
      m_list(list) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kReturnInsets);
    row->setSpacing(kStripSpacing);
    auto* icon = new GlyphButton("paperclip", 10.5, systemTeal, this);
    // The glyph is a button used as a picture; without this it would take hover and clicks of its
    // own.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text = oneLineLabel(11, QFont::Medium, this);
    m_back = new PlainTextButton(systemFont(10.5, QFont::DemiBold), systemTeal, this);
    m_close = new GlyphButton("xmark", 9, tertiaryLabel, this);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_list.returnToAttachmentsFromSearch(); });
    // Closing keeps the search and its results.
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_list.dismissAttachmentReturn(); });
    refresh();
}

void AttachmentReturnBanner::refresh() {
    m_text->setText(headertext::attachmentReturnText());
    setLabelColor(m_text, secondaryLabel(palette()));
    m_back->setText(headertext::backToAttachments());
    // The new text may be longer or shorter in another language, so the layout has to measure the
    // button again.
    m_back->updateGeometry();
    m_close->setAccessibleName(headertext::closeReturnBannerLabel());
}

// ---- MatchCountBar

MatchCountBar::MatchCountBar(Navigation& navigation, const MessageListArea& list, QWidget* parent)
    : TintedStrip([](const QPalette& p) { return withOpacity(accentColor(p), kMatchFillOpacity); }, kStripRadius, parent),
      m_navigation(navigation), m_list(list) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMatchInsets);
    row->setSpacing(kStripSpacing);
    auto* icon = new GlyphButton("line.3.horizontal.decrease.circle", 10.5, accentColor, this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_count = oneLineLabel(11, QFont::Medium, this);
    m_reset = new PlainTextButton(systemFont(10.5, QFont::DemiBold), accentColor, this);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(m_count, 1, Qt::AlignVCenter);
    row->addWidget(m_reset, 0, Qt::AlignVCenter);
    connect(m_reset, &QAbstractButton::clicked, this, [this] {
        // Sent before the filters change, so directly connected slots finish while the old state
        // can still be read. Swapping the two calls would show them the cleared state.
        emit aboutToReset();
        // The sidebar selection, the sort order and the attachment way back stay as they are.
        m_navigation.clearFilters();
    });
    refresh();
}

void MatchCountBar::refresh() {
    // Counts the visible messages, the same list that the select-all toggle works on, while
    // EmptyTrashBar counts messages().
    m_count->setText(headertext::matchCount(std::int64_t(m_list.visibleMessages().size())));
    setLabelColor(m_count, secondaryLabel(palette()));
    m_reset->setText(headertext::resetFilters());
    m_reset->updateGeometry();
}

// ---- EmptyTrashBar

EmptyTrashBar::EmptyTrashBar(const MessageListArea& list, QWidget* parent)
    : TintedStrip([](const QPalette& p) { return withOpacity(systemRed(p), kTrashFillOpacity); }, 0, parent),
      m_list(list) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kTrashInsets);
    row->setSpacing(kTrashSpacing);
    auto* icon = new GlyphButton("trash", 11.5, secondaryLabel, this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_count = oneLineLabel(11.5, QFont::Normal, this);
    m_empty = new QPushButton(this);
    m_empty->setFont(systemFont(10.5, QFont::Medium));
    // Keeps the keyboard focus where it was when the button is clicked, and leaves the button out
    // of the Tab order.
    m_empty->setFocusPolicy(Qt::NoFocus);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(m_count, 1, Qt::AlignVCenter);
    row->addWidget(m_empty, 0, Qt::AlignVCenter);
    // Nothing is deleted before the confirmation.
    connect(m_empty, &QAbstractButton::clicked, this, &EmptyTrashBar::emptyRequested);
    refresh();
}

void EmptyTrashBar::refresh() {
    m_count->setText(headertext::trashCount(std::int64_t(m_list.messages().size())));
    setLabelColor(m_count, secondaryLabel(palette()));
    m_empty->setText(headertext::emptyTrashButton());
    // The destructive look: the title in red.
    QPalette p = m_empty->palette();
    // The red is resolved from the strip's palette, not from p, which already carries the button
    // text colour set by an earlier refresh.
    p.setColor(QPalette::ButtonText, systemRed(palette()));
    m_empty->setPalette(p);
}

} // namespace tessary
