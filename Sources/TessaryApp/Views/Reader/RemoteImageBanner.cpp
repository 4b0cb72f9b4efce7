/*
 * Shows a tinted notice with an icon, a text and a button that allows remote images through the
 * reader's view state. The banner neither loads images nor decides whether it is visible; it only
 * sets the flag in the context and restyles itself whenever the context signals refreshed. The
 * account colour kept by refresh() is also what paintEvent() fills the background with.
 */
#include "Views/Reader/RemoteImageBanner.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderBarStyle.h"
#include "Views/Reader/ReaderBarTexts.h"
#include "Views/Reader/ReaderContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tessary {
namespace {

namespace T = ReaderBarTexts;

constexpr qreal kRadius = 8;
constexpr double kFillOpacity = 0.07;
constexpr int kIconSide = 15;

} // namespace

RemoteImageBanner::RemoteImageBanner(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    auto* row = new QHBoxLayout(this);
    // 11 pt and 6.5 pt around the content.
    row->setContentsMargins(11, 7, 11, 6);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSide, kIconSide);
    row->addWidget(m_icon);
    m_text = makePlainLabel(QString(), captionFont(), secondaryLabel(palette()), this);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_load = new ShapeButton(QString(), ButtonLooks::bordered(false, false), this);
    row->addWidget(m_load);
    // The flag sits in the per-message view state, so the permission ends when that state is reset
    // for another message.
    connect(m_load, &QAbstractButton::clicked, this,
            [this] { m_context.updateState([](ReaderViewState& s) { s.perMessageAllowRemoteImages = true; }); });
    connect(&context, &ReaderContext::refreshed, this, &RemoteImageBanner::refresh);
    refresh();
}

void RemoteImageBanner::refresh() {
    const ReaderAnalysis* analysis = m_context.analysis();
    // Without a message there is no account colour, so the accent colour stands in.
    const QColor color = analysis ? analysis->accountColor : accentColor(palette());
    // The icon is rendered again only when the colour changes or no pixmap exists yet. The
    // background uses the same colour, hence the repaint request.
    if (color != m_accountColor || m_icon->pixmap().isNull()) {
        m_accountColor = color;
        m_icon->setPixmap(SystemSymbol::icon("photo.badge.exclamationmark", color, kIconSide).pixmap(kIconSide, kIconSide));
        update();
    }
    tintLabel(m_text, secondaryLabel(palette()));
    m_text->setText(T::remoteImagesPaused());
    m_load->setText(T::loadImages());
    // The button's size depends on its text, so the layout is told to ask for it again.
    m_load->updateGeometry();
}

void RemoteImageBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedRect(painter, QRectF(rect()), kRadius, withOpacity(m_accountColor, kFillOpacity));
}

} // namespace tessary
