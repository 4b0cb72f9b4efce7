#include "Views/Workspace/WorkspaceEmptyCard.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SymbolBadge.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kCircleSide = 56;
constexpr qreal kSymbolSize = 24;
constexpr double kCircleOpacity = 0.12;
constexpr qreal kTitleSize = 15;
constexpr qreal kSubtitleSize = 12.5;
constexpr int kSubtitleMaxWidth = 420;
constexpr int kSubtitleExtraLineSpacing = 3;
constexpr int kSubtitleStretch = 1000; // against 1 for each spacer beside it
constexpr int kSpacing = 12;
constexpr int kMarginX = 24;
constexpr int kMarginY = 48;
constexpr qreal kCornerRadius = 14;

// The subtitle as rich text, so that its lines get the extra spacing a plain label cannot.
QString subtitleMarkup(const QString& subtitle) {
    return QStringLiteral("<div align=\"center\" style=\"line-height: %1px; -qt-line-height-type: line-distance;\">%2</div>")
        .arg(kSubtitleExtraLineSpacing)
        .arg(subtitle.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

} // namespace

WorkspaceEmptyCard::WorkspaceEmptyCard(std::string icon, QColor tint, QString title, QString subtitle, QWidget* parent)
    : QWidget(parent),
      m_symbol(new SymbolBadge(kCircleSide, kSymbolSize, kCircleOpacity, this)),
      m_title(new QLabel(title, this)),
      m_subtitle(new QLabel(subtitleMarkup(subtitle), this)) {
    m_symbol->set(std::move(icon), tint);
    m_title->setFont(systemFont(kTitleSize, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle->setFont(systemFont(kSubtitleSize));
    m_subtitle->setTextFormat(Qt::RichText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setMaximumWidth(kSubtitleMaxWidth);
    applySubtitleColor();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMarginX, kMarginY, kMarginX, kMarginY);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    // The subtitle takes the card's width up to its maximum and stays centred: the spacers get only
    // what is left beyond that maximum. Aligned in the column instead, it would keep its size
    // hint's width, far narrower for wrapped rich text, and cut every line after the first.
    auto* subtitleRow = new QHBoxLayout;
    subtitleRow->setContentsMargins(0, 0, 0, 0);
    subtitleRow->setSpacing(0);
    subtitleRow->addStretch(1);
    subtitleRow->addWidget(m_subtitle, kSubtitleStretch);
    subtitleRow->addStretch(1);
    layout->addLayout(subtitleRow);
    // The card takes the whole width it is offered and grows only in height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void WorkspaceEmptyCard::setTint(QColor tint) { m_symbol->setColor(tint); }

void WorkspaceEmptyCard::applySubtitleColor() {
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, secondaryLabel(palette()));
    m_subtitle->setPalette(subtitlePalette);
}

void WorkspaceEmptyCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applySubtitleColor();
}

void WorkspaceEmptyCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedRect(painter, QRectF(rect()), kCornerRadius, materialFill(Material::regular, palette()),
                     VelinTheme::hairline.resolve(palette()));
}

} // namespace tessary
