/*
 * Lays out one row of an icon tile, a column of title over subtitle, and an optional trailing
 * widget after a small gap, then fills the background behind it. The vibe decides both the
 * background fill and the design of the title font, so setVibe refreshes both. A change of title
 * text or vibe goes through applyTitleFont, which also sets the title's minimum width again. The
 * background colour is worked out at each paint, while the icon tint is stored until setIconTint
 * replaces it.
 */
#include "Views/DesignSystem/WorkspacePageHeader.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/ElidedLabel.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kPaddingX = 28;
constexpr int kPaddingY = 18;
constexpr int kRowSpacing = 14;
constexpr int kTileSide = 40;
constexpr qreal kTileRadius = 11;
constexpr qreal kTileSymbolSize = 17;
constexpr qreal kTitleSize = 18;
constexpr qreal kSubtitleSize = 12;
constexpr int kLineSpacing = 2; // 2.5 in design points; the layout works in whole pixels
constexpr int kMinimumGap = 12;
constexpr double kBackgroundOpacity = 0.65;

class IconTile : public QWidget {
public:
    IconTile(std::string icon, QColor tint, QWidget* parent) : QWidget(parent), m_icon(std::move(icon)), m_tint(tint) {
        setFixedSize(kTileSide, kTileSide);
    }

    void setTint(const QColor& tint) {
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The palette is read at each paint, so the strength of the fill follows light and dark
        // while the tint itself stays as given.
        const double fill = colorScheme(palette()) == ColorScheme::dark ? 0.22 : 0.13;
        paintRoundedRect(painter, rect(), kTileRadius, withOpacity(m_tint, fill), withOpacity(m_tint, 0.28), 1);
        SystemSymbol::draw(painter, rect(), m_icon, kTileSymbolSize, m_tint);
    }

private:
    std::string m_icon;
    QColor m_tint;
};

} // namespace

WorkspacePageHeader::WorkspacePageHeader(QString title, QString subtitle, QString icon, QColor iconTint,
                                         VisualVibe vibe, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_vibe(vibe), m_row(new QHBoxLayout(this)) {
    m_row->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    m_row->setSpacing(kRowSpacing);

    m_tile = new IconTile(icon.toStdString(), iconTint, this);
    m_row->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(kLineSpacing);
    m_title = new QLabel(title, this);
    m_subtitle = new ElidedLabel(subtitle, [](const QPalette& pal) { return secondaryLabel(pal); }, this);
    m_subtitle->setFont(systemFont(kSubtitleSize));
    // Ignored keeps the subtitle's own width out of the layout, so a long text cannot force the
    // header wider.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    // The title keeps its full width; the subtitle takes what is left and is cut to one line.
    m_row->addLayout(column, 1);
    m_row->addSpacerItem(new QSpacerItem(kMinimumGap, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    applyTitleFont();
    setTrailing(trailing);
}

void WorkspacePageHeader::setVibe(VisualVibe vibe) {
    m_vibe = vibe;
    applyTitleFont();
    update();
}

void WorkspacePageHeader::setIconTint(const QColor& tint) {
    // The cast holds because m_tile is set once, in the constructor, to an IconTile; that class is
    // local to this file, so the member is a plain QWidget.
    static_cast<IconTile*>(m_tile)->setTint(tint);
}

void WorkspacePageHeader::setTitle(const QString& title) {
    m_title->setText(title);
    applyTitleFont();
}
void WorkspacePageHeader::setSubtitle(const QString& subtitle) { m_subtitle->setText(subtitle); }

void WorkspacePageHeader::setTrailing(QWidget* trailing) {
    if (m_trailing) {
        m_row->removeWidget(m_trailing);
        // Deletion waits for the event loop, so a trailing control can ask for its own replacement
        // from a signal handler without being destroyed under it.
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (trailing) {
        // setParent hides a widget that it moves to a new parent, hence the explicit show below.
        trailing->setParent(this);
        m_row->addWidget(trailing, 0, Qt::AlignVCenter);
        trailing->show();
    }
}

QColor WorkspacePageHeader::backgroundColor() const {
    return withOpacity(chromeFill(m_vibe, colorScheme(palette())), kBackgroundOpacity);
}

void WorkspacePageHeader::applyTitleFont() {
    m_title->setFont(systemFont(kTitleSize, QFont::Bold, listFontDesign(m_vibe)));
    // The size hint depends on text and font, so this must run after either changes; under an old
    // minimum a longer title could be squeezed.
    m_title->setMinimumWidth(m_title->sizeHint().width());
}

void WorkspacePageHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
}

void WorkspacePageHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

} // namespace tessary
