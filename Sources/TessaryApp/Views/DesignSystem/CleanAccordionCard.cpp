/*
 * Draws a clickable header row above a body that fades in and out, all on one rounded card. A
 * click on the header runs toggle() and so setExpanded(), which starts one animation for the
 * chevron's turn and one for the body's opacity. The header keeps no angle of its own: each step
 * of the turn stores the angle in the card and repaints the header, which reads it back through
 * chevronAngle(). m_expanded changes at once, while the body stays visible until a collapse has
 * finished fading.
 */
#include "Views/DesignSystem/CleanAccordionCard.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace tessary {
namespace {

constexpr qreal kCornerRadius = 11;
constexpr int kHeaderPaddingX = 14;
constexpr int kHeaderPaddingY = 11;
constexpr qreal kRowSpacing = 9;
constexpr qreal kIconSize = 12.5;
constexpr qreal kIconFrame = 18;
constexpr qreal kTitleSize = 12.5;
constexpr qreal kSubtitleSize = 11;
constexpr qreal kTitleSpacing = 1;
constexpr qreal kChevronSize = 10.5;
constexpr int kContentPadding = 14;
// Shared by the turn and the fade, so that both run for the same time.
constexpr int kToggleMs = 180;

// QAbstractButton supplies the click and keyboard handling; the look comes entirely from
// paintEvent(). The card pointer is not owned: the card is also the header's parent and so
// outlives it.
class AccordionHeader : public QAbstractButton {
public:
    AccordionHeader(QString title, std::optional<QString> subtitle, QString icon, QColor tint,
                    const CleanAccordionCard* card, QWidget* parent)
        : QAbstractButton(parent), m_subtitle(std::move(subtitle)), m_icon(icon.toStdString()), m_tint(tint),
          m_card(card) {
        setText(title);
        setAccessibleName(title);
        // Tab reaches the header, but a mouse click does not move the focus to it.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Adds up the same line heights as paintEvent(), so the two must change together. With a title
    // line of 15 and a subtitle line of 13 the height is 15 + 1 + 13 + 2 * 11 = 51; without a
    // subtitle it is 37.
    QSize sizeHint() const override {
        const qreal textHeight = QFontMetricsF(systemFont(kTitleSize, QFont::DemiBold)).height() +
                                 (m_subtitle ? kTitleSpacing + QFontMetricsF(systemFont(kSubtitleSize)).height() : 0);
        return QSize(240, int(std::ceil(textHeight + 2 * kHeaderPaddingY)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const QRectF row = QRectF(rect()).adjusted(kHeaderPaddingX, kHeaderPaddingY, -kHeaderPaddingX, -kHeaderPaddingY);
        SystemSymbol::draw(painter, QRectF(row.left(), row.top(), kIconFrame, row.height()), m_icon, kIconSize, m_tint);

        // The text gets what the icon and the chevron leave over. In a header 240 wide the row
        // runs from 14 to 226; with a chevron side of 12 the text runs from 14 + 18 + 9 = 41 to
        // 226 - 12 - 9 = 205, and longer text is elided at 164.
        const qreal chevronSide = QFontMetricsF(SystemSymbol::font(kChevronSize)).height();
        const qreal textLeft = row.left() + kIconFrame + kRowSpacing;
        const qreal textRight = row.right() - chevronSide - kRowSpacing;
        const QFont titleFont = systemFont(kTitleSize, QFont::DemiBold);
        const QFont subtitleFont = systemFont(kSubtitleSize);
        const QFontMetricsF titleMetrics(titleFont);
        const QFontMetricsF subtitleMetrics(subtitleFont);
        const qreal blockHeight =
            titleMetrics.height() + (m_subtitle ? kTitleSpacing + subtitleMetrics.height() : 0);
        // Title and subtitle are centred as one block, so a title without a subtitle sits in the
        // middle of the row.
        qreal y = row.center().y() - blockHeight / 2;
        painter.setFont(titleFont);
        painter.setPen(primaryColor(pal));
        painter.drawText(QRectF(textLeft, y, textRight - textLeft, titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(text(), Qt::ElideRight, textRight - textLeft));
        if (m_subtitle) {
            y += titleMetrics.height() + kTitleSpacing;
            painter.setFont(subtitleFont);
            painter.setPen(tertiaryLabel(pal));
            painter.drawText(QRectF(textLeft, y, textRight - textLeft, subtitleMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             subtitleMetrics.elidedText(*m_subtitle, Qt::ElideRight, textRight - textLeft));
        }

        const QRectF chevron(row.right() - chevronSide, row.center().y() - chevronSide / 2, chevronSide, chevronSide);
        painter.save();
        // Moving the origin to the chevron's centre and back makes it turn in place; rotating
        // alone would swing it around the widget's corner. A positive angle turns clockwise, so 90
        // degrees points it down.
        painter.translate(chevron.center());
        painter.rotate(m_card->chevronAngle());
        painter.translate(-chevron.center());
        SystemSymbol::draw(painter, chevron, "chevron.right", kChevronSize, tertiaryLabel(pal));
        painter.restore();
    }

private:
    std::optional<QString> m_subtitle;
    std::string m_icon;
    QColor m_tint;
    const CleanAccordionCard* m_card;
};

// A hairline inset from both sides.
class InsetDivider : public QWidget {
public:
    explicit InsetDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(kContentPadding, 0, width() - 2 * kContentPadding, 1),
                         primaryColor(palette(), 0.1));
    }
};

} // namespace

// The angle, the body's visibility and m_expanded all start from isExpanded, so a new card shows
// its state without an animation.
CleanAccordionCard::CleanAccordionCard(QString title, std::optional<QString> subtitle, QString icon, QColor iconTint,
                                       bool isExpanded, QWidget* content, QWidget* parent)
    : QWidget(parent), m_expanded(isExpanded), m_content(content), m_fadeAnimation(new QVariantAnimation(this)),
      m_turnAnimation(new QVariantAnimation(this)), m_chevronAngle(isExpanded ? 90 : 0) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new AccordionHeader(title, std::move(subtitle), icon, iconTint, this, this);
    layout->addWidget(m_header);

    m_body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(new InsetDivider(m_body));
    auto* padded = new QVBoxLayout;
    padded->setContentsMargins(kContentPadding, kContentPadding, kContentPadding, kContentPadding);
    padded->addWidget(content);
    // Joining the body's layout makes `content` a child of m_body, so it fades, hides and is
    // destroyed with it.
    bodyLayout->addLayout(padded);
    layout->addWidget(m_body);
    // The effect covers the body with all its children, so divider and content fade as one.
    m_fade = new QGraphicsOpacityEffect(m_body);
    m_fade->setOpacity(1.0);
    m_body->setGraphicsEffect(m_fade);
    m_body->setVisible(isExpanded);

    m_fadeAnimation->setDuration(kToggleMs);
    m_fadeAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_fade->setOpacity(value.toReal()); });
    connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] {
        // A collapse hides the body only once the fade is over, which gives its space back to the
        // layout. The check keeps a body that has been expanded again from being hidden.
        if (!m_expanded) m_body->hide();
    });
    m_turnAnimation->setDuration(kToggleMs);
    m_turnAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_turnAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_chevronAngle = value.toReal();
        m_header->update();
    });

    // m_header is declared as a plain QWidget, and clicked belongs to QAbstractButton, hence the
    // cast.
    connect(static_cast<QAbstractButton*>(m_header), &QAbstractButton::clicked, this, &CleanAccordionCard::toggle);
}

void CleanAccordionCard::toggle() {
    setExpanded(!m_expanded);
}

void CleanAccordionCard::setExpanded(bool expanded) {
    // An unchanged state starts nothing and emits nothing, so a host may write the value back from
    // expandedChanged() without a loop.
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    m_turnAnimation->stop();
    // The turn starts from the angle reached so far: a collapse reversed at 40 degrees runs from
    // 40 to 90 instead of jumping to 0 first.
    m_turnAnimation->setStartValue(m_chevronAngle);
    m_turnAnimation->setEndValue(expanded ? 90.0 : 0.0);
    m_turnAnimation->start();
    m_fadeAnimation->stop();
    m_fadeAnimation->setStartValue(m_fade->opacity());
    m_fadeAnimation->setEndValue(expanded ? 1.0 : 0.0);
    if (expanded) {
        // A hidden body must start at 0: a card built collapsed still has the opacity 1.0 from the
        // constructor and would flash up at full strength. This has to happen before show().
        m_fade->setOpacity(m_body->isVisible() ? m_fade->opacity() : 0.0);
        m_fadeAnimation->setStartValue(m_fade->opacity());
        m_body->show();
    }
    m_fadeAnimation->start();
    emit expandedChanged(expanded);
}

void CleanAccordionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRoundedRect(painter, rect(), kCornerRadius, withOpacity(VelinTheme::elevatedSurface.resolve(palette()), 0.75),
                     VelinTheme::hairline.resolve(palette()), 1);
}

} // namespace tessary
