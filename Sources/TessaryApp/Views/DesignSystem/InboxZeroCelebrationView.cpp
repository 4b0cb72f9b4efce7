/*
 * Shows a centred stack of badge, title, message and button, with equal stretches above and below.
 * A looping animation writes the vertical offset into the view and asks the badge to repaint; the
 * badge reads that offset and the aura colour back from the view as it paints. Showing the view
 * starts the animation and hiding it stops it. Texts are set again when the language preference
 * changes, and the message colour when the palette changes.
 */
#include "Views/DesignSystem/InboxZeroCelebrationView.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kStackSpacing = 14;
constexpr int kTextSpacing = 4;
constexpr int kMessagePaddingX = 24;
constexpr int kButtonGap = 2;
constexpr qreal kDiscDiameter = 72;
constexpr qreal kRingDiameter = 86;
constexpr qreal kRingWidth = 1.5;
constexpr qreal kSymbolSize = 28;
constexpr qreal kTitleSize = 14.5;
constexpr qreal kButtonTextSize = 11;
constexpr qreal kFloatHeight = 5;
constexpr int kFloatMs = 2200;

// The badge draws inside a box taller by the float height, so bobbing up is never clipped.
class SparkleBadge : public QWidget {
public:
    // The badge keeps pointers to the view and its colour, not copies, so both must outlive its
    // painting. A new colour or offset then needs no more than an update().
    SparkleBadge(const InboxZeroCelebrationView* view, const QColor* aura, QWidget* parent)
        : QWidget(parent), m_view(view), m_aura(aura) {
        // The box is 86 wide and 91 high: the ring's diameter plus the 5 pixels of travel.
        setFixedSize(int(kRingDiameter), int(kRingDiameter + kFloatHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // At offset 0 the drawing starts 5 pixels down and ends at the bottom edge; at -5 it
        // starts at the top edge.
        painter.translate(0, kFloatHeight + m_view->floatOffset());
        const QPointF centre(kRingDiameter / 2, kRingDiameter / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(*m_aura, 0.11));
        painter.drawEllipse(centre, kDiscDiameter / 2, kDiscDiameter / 2);
        QPen ring(withOpacity(*m_aura, 0.28), kRingWidth, Qt::CustomDashLine, Qt::FlatCap);
        // 4 / 1.5 is about 2.67 pen widths, which gives dashes and gaps of 4 pixels each.
        ring.setDashPattern({4 / kRingWidth, 4 / kRingWidth}); // dash lengths count in pen widths
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so half the pen width goes outside. The radius of 42.25
        // puts the outer edge at 43, exactly half the ring diameter.
        const qreal radius = (kRingDiameter - kRingWidth) / 2;
        painter.drawEllipse(centre, radius, radius);
        SystemSymbol::draw(painter, QRectF(0, 0, kRingDiameter, kRingDiameter), "sparkles", kSymbolSize, *m_aura);
    }

private:
    const InboxZeroCelebrationView* m_view;
    const QColor* m_aura;
};

} // namespace

InboxZeroCelebrationView::InboxZeroCelebrationView(QColor auraColor, QWidget* parent)
    : QWidget(parent), m_auraColor(auraColor), m_float(new QSequentialAnimationGroup(this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(kStackSpacing);
    stack->addStretch(1);

    // The badge gets the address of the member, not of the constructor's parameter, which is gone
    // once the constructor returns.
    m_badge = new SparkleBadge(this, &m_auraColor, this);
    stack->addWidget(m_badge, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(kTextSpacing);
    m_title = new QLabel(this);
    m_title->setFont(systemFont(kTitleSize, QFont::Bold, FontDesign::rounded));
    m_title->setAlignment(Qt::AlignHCenter);
    m_message = new QLabel(this);
    m_message->setFont(captionFont());
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(kMessagePaddingX, 0, kMessagePaddingX, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    stack->addLayout(texts);

    m_showAll = new QPushButton(this);
    m_showAll->setFont(systemFont(kButtonTextSize));
    m_showAll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stack->addSpacing(kButtonGap);
    stack->addWidget(m_showAll, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    connect(m_showAll, &QPushButton::clicked, this, &InboxZeroCelebrationView::showAll);

    // Two legs form one cycle, from 0 to -5 and back in 4400 ms. Each starts at the value where
    // the other ends, so the loop has no jump.
    for (const auto& [from, to] : {std::pair{0.0, -kFloatHeight}, std::pair{-kFloatHeight, 0.0}}) {
        auto* leg = new QVariantAnimation(m_float);
        leg->setStartValue(from);
        leg->setEndValue(to);
        leg->setDuration(kFloatMs);
        leg->setEasingCurve(QEasingCurve::InOutQuad);
        // Both legs write the same offset, and the group runs them one after the other, so they
        // never compete for it.
        connect(leg, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_floatOffset = value.toReal();
            m_badge->update();
        });
        m_float->addAnimation(leg);
    }
    // A loop count of -1 repeats until stop() is called.
    m_float->setLoopCount(-1);

    // These two calls fill in the first texts and colour, so they must come after the labels and
    // the button are created.
    retranslate();
    applySecondaryColour();
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &InboxZeroCelebrationView::retranslate);
}

void InboxZeroCelebrationView::setAuraColor(const QColor& color) {
    // The badge points at this member, so assigning to it is enough to change what the next paint
    // uses.
    m_auraColor = color;
    m_badge->update();
}

bool InboxZeroCelebrationView::isFloating() const { return m_float->state() == QAbstractAnimation::Running; }

void InboxZeroCelebrationView::retranslate() {
    const L10n& l10n = L10n::shared();
    m_title->setText(l10n.t(QStringLiteral("Inbox Zero · 全部未读已清空")));
    m_message->setText(l10n.t(QStringLiteral("所有邮箱的未读消息都已处理完毕，享受此刻的专注与宁静。")));
    m_showAll->setText(l10n.t(QStringLiteral("查看全部邮件")));
}

// Starts from the view's current palette and changes just the text role. Since the label then has
// a palette of its own, changeEvent has to repeat this when the view's palette changes. Setting it
// on the label, not on the view, keeps that from triggering itself.
void InboxZeroCelebrationView::applySecondaryColour() {
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, secondaryLabel(palette()));
    m_message->setPalette(secondary);
}

void InboxZeroCelebrationView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applySecondaryColour();
    QWidget::changeEvent(event);
}

void InboxZeroCelebrationView::showEvent(QShowEvent* event) {
    m_float->start();
    QWidget::showEvent(event);
}

void InboxZeroCelebrationView::hideEvent(QHideEvent* event) {
    m_float->stop();
    // stop() leaves the offset at its last animated value; the reset makes floatOffset() report
    // the resting position while hidden.
    m_floatOffset = 0;
    QWidget::hideEvent(event);
}

} // namespace tessary
