/*
 * Builds a capsule from a copy button and, for some kinds, a divider and a search button. These
 * parts keep a pointer to the pill and read its text, colours and progress whenever they measure
 * or paint, so the state lives in one place. A copy calls the handler, sets `m_didCopy`, which
 * switches text and symbol at once, and runs `m_copyAnimation`, which moves `m_copiedProgress` and
 * with it the colours. A timer later takes the same path back. Since the parts lie over the pill,
 * its `update()` repaints them too.
 */
#include "Views/DesignSystem/SmartHighlightPill.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace tessary {
namespace {

// The two sizes are font sizes; the rest is padding, with `vertical` applied both above and below
// the content.
struct Metrics {
    qreal symbolSize, textSize, leading, trailing, vertical;
};
constexpr Metrics kCompact{9.5, 10.5, 7, 7, 2.5};
constexpr Metrics kFull{11, 11.5, 10, 10, 4.5};
// Replaces `Metrics::trailing` when the divider follows the copy button.
constexpr qreal kTrailingBeforeSearch = 8;
constexpr qreal kCopySpacing = 5;
constexpr qreal kGlyphSize = 9.5;
constexpr qreal kSearchSymbolSize = 9.5;
constexpr qreal kSearchTextSize = 10.5;
constexpr qreal kSearchSpacing = 3;
constexpr qreal kSearchPaddingX = 8;
constexpr qreal kSearchPaddingY = 4.5;
constexpr int kDividerHeight = 13;
constexpr qreal kPressScale = 0.94;
constexpr int kHoverMs = 120;
constexpr int kCopiedInMs = 240;
constexpr int kCopiedOutMs = 200;
// Counted from the click, so it includes the 240 ms fade in and leaves about 1260 ms of full
// green.
constexpr int kCopiedHoldMs = 1500;

// The side of the slot a symbol is drawn in. Measuring and painting both use it, which keeps their
// horizontal positions in step.
qreal symbolSide(qreal textSize) { return QFontMetricsF(SystemSymbol::font(textSize)).height(); }

// The pill's label in the language in effect: the library writes the kind's Chinese caption, a
// space and the value ("运单 SF1234"); a label of another form is shown as it is.
QString shownLabel(const SmartHighlight& highlight) {
    // Each row serves both as the translation key and as the pattern for recognising the caption.
    // There is no default case; a value outside the enumerators gets the empty row.
    const auto row = [&] {
        switch (highlight.kind) {
        case SmartHighlightKind::verificationCode: return QStringLiteral("验证码 %1");
        case SmartHighlightKind::trackingNumber: return QStringLiteral("运单 %1");
        case SmartHighlightKind::ticketNumber: return QStringLiteral("工单号 %1");
        case SmartHighlightKind::receiptNumber: return QStringLiteral("收据号 %1");
        case SmartHighlightKind::amount: return QStringLiteral("金额 %1");
        }
        return QString();
    }();
    const QString label = QString::fromStdString(highlight.label);
    // Cuts off the "%1" but keeps the space before it: "运单 %1" gives the three characters "运单 ".
    const QString caption = row.left(row.size() - 2);
    // For "运单 SF1234" the caption matches and "SF1234" goes into the translated row. Without a
    // match the label is returned untranslated, so no part of it is lost.
    if (row.isEmpty() || !label.startsWith(caption)) return label;
    return L10n::shared().t(row, label.mid(caption.size()));
}

// Draws the kind's symbol, the text and the optional copy glyph, left to right. Its size hint
// depends on `copyText()` and `showsCopyGlyph()`, so whoever changes the state behind them must
// call `updateGeometry()` on this button.
class PillCopyButton : public QAbstractButton {
public:
    PillCopyButton(const SmartHighlightPill* pill, bool searchFollows, QWidget* parent)
        : QAbstractButton(parent), m_pill(pill), m_searchFollows(searchFollows) {
        // Preferred lets a narrow layout shrink the button below its size hint, down to the width
        // that still holds an ellipsis; the text is then elided when painted.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return measure(textFont().horizontalAdvance(m_pill->copyText())); }
    QSize minimumSizeHint() const override { return measure(textFont().horizontalAdvance(QStringLiteral("…"))); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const Metrics& m = metrics();
        const QColor color = m_pill->contentColor();
        qreal x = m.leading;
        const qreal side = symbolSide(m.symbolSize);
        SystemSymbol::draw(painter, QRectF(x, 0, side, height()), m_pill->copySymbol(), m.symbolSize, color);
        x += side + kCopySpacing;
        // From here the right edge is worked out backwards. With a search button and the glyph,
        // the text ends 8 plus the glyph's side plus 5 before the button's edge.
        qreal right = width() - trailing();
        const bool glyph = m_pill->showsCopyGlyph();
        const qreal glyphSide = symbolSide(kGlyphSize);
        if (glyph) right -= glyphSide + kCopySpacing;
        const QFontMetricsF fm = textFont();
        painter.setFont(font());
        painter.setPen(color);
        // The clamp to 0 keeps the rectangle and the elision width from going negative when the
        // button is narrower than its fixed parts.
        painter.drawText(QRectF(x, 0, std::max(0.0, right - x), height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fm.elidedText(m_pill->copyText(), Qt::ElideRight, std::max(0.0, right - x)));
        // The glyph's opacity factor rises from 0.55 at rest to 0.95 under full hover.
        if (glyph)
            SystemSymbol::draw(painter, QRectF(right + kCopySpacing, 0, glyphSide, height()), "doc.on.doc", kGlyphSize,
                               withOpacity(color, 0.55 + 0.40 * m_pill->hoverProgress()));
    }

private:
    // Both choices are constants that live as long as the program, so handing out a reference is
    // sound.
    const Metrics& metrics() const { return m_pill->isCompact() ? kCompact : kFull; }
    qreal trailing() const { return m_searchFollows ? kTrailingBeforeSearch : metrics().trailing; }
    QFont font() const { return systemFont(metrics().textSize, QFont::DemiBold, FontDesign::monospaced); }
    QFontMetricsF textFont() const { return QFontMetricsF(font()); }

    // Must add up the same parts that `paintEvent` lays out. For a full pill with search and glyph
    // that is 10 + 5 + 8 + 5 = 28 plus both symbol sides and the text. Rounding up matters: a
    // width cut to a whole number could fall just short of the text and elide it.
    QSize measure(qreal textWidth) const {
        const Metrics& m = metrics();
        qreal width = m.leading + symbolSide(m.symbolSize) + kCopySpacing + textWidth + trailing();
        if (m_pill->showsCopyGlyph()) width += kCopySpacing + symbolSide(kGlyphSize);
        const qreal height = std::max(textFont().height(), symbolSide(m.symbolSize)) + 2 * m.vertical;
        return QSize(int(std::ceil(width)), int(std::ceil(height)));
    }

    const SmartHighlightPill* m_pill;
    // Fixed at construction, because the pill decides there whether a search button exists.
    bool m_searchFollows;
};

// A line one pixel wide that follows the pill's copied progress, fading from the accent colour to
// translucent white so that it stays visible on the green.
class PillDivider : public QWidget {
public:
    explicit PillDivider(const SmartHighlightPill* pill, QWidget* parent) : QWidget(parent), m_pill(pill) {
        setFixedSize(1, kDividerHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), mix(withOpacity(m_pill->contentColor(), 0.28), withOpacity(Qt::white, 0.35),
                                     m_pill->copiedProgress()));
    }

private:
    const SmartHighlightPill* m_pill;
};

// The optional second part. Its text never changes after construction, so unlike the copy button
// it has a fixed size policy and doesn't shrink or elide.
class PillSearchButton : public QAbstractButton {
public:
    explicit PillSearchButton(const SmartHighlightPill* pill, QWidget* parent) : QAbstractButton(parent), m_pill(pill) {
        // Translated once, when the button is built.
        setText(L10n::shared().t(QStringLiteral("查往来")));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetricsF fm(font());
        const qreal width = 2 * kSearchPaddingX + symbolSide(kSearchSymbolSize) + kSearchSpacing +
                            fm.horizontalAdvance(text());
        return QSize(int(std::ceil(width)), int(std::ceil(fm.height() + 2 * kSearchPaddingY)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QColor color = m_pill->contentColor();
        const qreal side = symbolSide(kSearchSymbolSize);
        SystemSymbol::draw(painter, QRectF(kSearchPaddingX, 0, side, height()), "magnifyingglass", kSearchSymbolSize,
                           color);
        painter.setFont(font());
        painter.setPen(color);
        const qreal x = kSearchPaddingX + side + kSearchSpacing;
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         text());
    }

private:
    // Hides `QWidget::font()`, so that `sizeHint` and `paintEvent` both work with this font and
    // not with the inherited one.
    QFont font() const { return systemFont(kSearchTextSize, QFont::DemiBold); }
    const SmartHighlightPill* m_pill;
};

} // namespace

QColor SmartHighlightPill::accentColor(SmartHighlightKind kind) {
    switch (kind) {
    case SmartHighlightKind::verificationCode:
        return QColor::fromRgbF(0.06f, 0.52f, 0.99f);
    case SmartHighlightKind::trackingNumber:
        return QColor::fromRgbF(0.96f, 0.54f, 0.08f);
    case SmartHighlightKind::ticketNumber:
        return QColor::fromRgbF(0.45f, 0.34f, 0.92f);
    case SmartHighlightKind::receiptNumber:
        return QColor::fromRgbF(0.05f, 0.62f, 0.68f);
    case SmartHighlightKind::amount:
        return QColor::fromRgbF(0.16f, 0.74f, 0.42f);
    }
    // Reached only by a value outside the enumerators; the result is then an invalid `QColor`.
    return {};
}

// The names are string literals, so the returned pointer stays valid and needs no owner.
const char* SmartHighlightPill::symbolName(SmartHighlightKind kind) {
    switch (kind) {
    case SmartHighlightKind::verificationCode:
        return "key.viewfinder";
    case SmartHighlightKind::trackingNumber:
        return "shippingbox.fill";
    case SmartHighlightKind::ticketNumber:
        return "ticket.fill";
    case SmartHighlightKind::receiptNumber:
        return "doc.plaintext.fill";
    case SmartHighlightKind::amount:
        return "yensign.circle.fill";
    }
    return "";
}

SmartHighlightPill::SmartHighlightPill(SmartHighlight highlight, bool compact, SearchHandler onSearchCorrespondence,
                                       CopyHandler onCopy, QWidget* parent)
    : QWidget(parent), m_highlight(std::move(highlight)), m_compact(compact),
      m_onSearch(std::move(onSearchCorrespondence)), m_onCopy(std::move(onCopy)),
      m_hover(new AnimatedFlag(this, kHoverMs)), m_copyAnimation(new QVariantAnimation(this)) {
    // Reads the member, not the parameter: `highlight` has already been moved from.
    const QString value = QString::fromStdString(m_highlight.copyValue);
    const L10n& l10n = L10n::shared();
    const QString label = shownLabel(m_highlight);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // `showsSearch()` depends on the highlight, the compact flag and the search handler, all set
    // in the initialiser list before this call.
    m_copyButton = new PillCopyButton(this, showsSearch(), this);
    m_copyButton->setToolTip(l10n.t(QStringLiteral("点击一键复制「%1」"), value));
    m_copyButton->setAccessibleName(l10n.t(QStringLiteral("复制 %1"), label));
    SpringPressButtonStyle::apply(m_copyButton, kPressScale);
    connect(m_copyButton, &QAbstractButton::clicked, this, &SmartHighlightPill::copy);
    layout->addWidget(m_copyButton, 0, Qt::AlignVCenter);

    // Otherwise `m_searchButton` stays null, and users of `searchButton()` must allow for that.
    if (showsSearch()) {
        layout->addWidget(new PillDivider(this, this), 0, Qt::AlignVCenter);
        m_searchButton = new PillSearchButton(this, this);
        m_searchButton->setToolTip(l10n.t(QStringLiteral("搜索包含「%1」的全部往来邮件"), value));
        m_searchButton->setAccessibleName(l10n.t(QStringLiteral("搜索 %1 往来邮件"), label));
        SpringPressButtonStyle::apply(m_searchButton, kPressScale);
        // The handler is called without a test because `showsSearch()` is true only when one was
        // given.
        connect(m_searchButton, &QAbstractButton::clicked, this, [this] {
            m_onSearch(QString::fromStdString(m_highlight.copyValue));
        });
        layout->addWidget(m_searchButton, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    // The only place that writes `m_copiedProgress`. The repaint covers the child parts as well,
    // whose colours derive from the same value.
    connect(m_copyAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_copiedProgress = value.toReal();
        update();
    });
}

// Needs a full pill, a handler and one of the three number kinds. A verification code or an amount
// gets no search, even with a handler.
bool SmartHighlightPill::showsSearch() const {
    if (m_compact || !m_onSearch) return false;
    switch (m_highlight.kind) {
    case SmartHighlightKind::trackingNumber:
    case SmartHighlightKind::ticketNumber:
    case SmartHighlightKind::receiptNumber:
        return true;
    case SmartHighlightKind::verificationCode:
    case SmartHighlightKind::amount:
        return false;
    }
    return false;
}

bool SmartHighlightPill::isHovered() const { return m_hover->value(); }
qreal SmartHighlightPill::hoverProgress() const { return m_hover->progress(); }

const char* SmartHighlightPill::copySymbol() const {
    return m_didCopy ? "checkmark" : symbolName(m_highlight.kind);
}

QString SmartHighlightPill::copyText() const {
    if (!m_didCopy) return shownLabel(m_highlight);
    return L10n::shared().t(QStringLiteral("已复制 %1"), QString::fromStdString(m_highlight.copyValue));
}

bool SmartHighlightPill::showsCopyGlyph() const { return !m_didCopy && !m_compact; }

// Turns from the accent colour to white as the capsule behind it turns green.
QColor SmartHighlightPill::contentColor() const {
    return mix(accentColor(m_highlight.kind), Qt::white, m_copiedProgress);
}

// Two blends in sequence: hover moves the accent's opacity factor from 0.11 to 0.17, then the
// copied progress takes that result to green. At progress 1 hover no longer shows.
QColor SmartHighlightPill::capsuleFill() const {
    const QColor accent = accentColor(m_highlight.kind);
    const QColor resting = mix(withOpacity(accent, 0.11), withOpacity(accent, 0.17), m_hover->progress());
    return mix(resting, systemGreen(colorScheme(palette())), m_copiedProgress);
}

// Calls `m_onCopy` without a test, so the pill must be built with a copy handler. The look changes
// after the call whatever the handler did, since it returns nothing.
void SmartHighlightPill::copy() {
    m_onCopy(QString::fromStdString(m_highlight.copyValue), shownLabel(m_highlight));
    m_didCopy = true;
    m_copyAnimation->stop();
    m_copyAnimation->setDuration(kCopiedInMs);
    m_copyAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Starts from the progress reached so far, so a click during the fade back continues from
    // there instead of from 0.
    m_copyAnimation->setStartValue(m_copiedProgress);
    m_copyAnimation->setEndValue(1.0);
    m_copyAnimation->start();
    // The copied text has another width and the glyph is gone, so the layout has to ask for the
    // size hint again. The size changes at once; only the colours are animated.
    m_copyButton->updateGeometry();
    update();
    // Every click schedules its own return; an earlier click's return also ends a later look.
    QTimer::singleShot(kCopiedHoldMs, this, [this] {
        // With clicks at 0 and 1000 ms, the first return runs at 1500 ms, half a second after the
        // second click. The pill is the timer's context object, so a return still pending when the
        // pill is destroyed is dropped.
        m_didCopy = false;
        m_copyAnimation->stop();
        m_copyAnimation->setDuration(kCopiedOutMs);
        m_copyAnimation->setEasingCurve(QEasingCurve::OutCubic);
        m_copyAnimation->setStartValue(m_copiedProgress);
        m_copyAnimation->setEndValue(0.0);
        m_copyAnimation->start();
        m_copyButton->updateGeometry();
        update();
    });
}

void SmartHighlightPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The outer factor falls from 1 to 0 with the copied progress, so the full green has no
    // border.
    const QColor border = withOpacity(withOpacity(accentColor(m_highlight.kind), 0.32), 1 - m_copiedProgress);
    paintCapsule(painter, rect(), capsuleFill(), border, 1);
}

void SmartHighlightPill::enterEvent(QEnterEvent* event) {
    // Moving onto a child button sends the pill no leave event, so the flag stays set across the
    // whole capsule.
    m_hover->set(true);
    QWidget::enterEvent(event);
}

void SmartHighlightPill::leaveEvent(QEvent* event) {
    m_hover->set(false);
    QWidget::leaveEvent(event);
}

} // namespace tessary
