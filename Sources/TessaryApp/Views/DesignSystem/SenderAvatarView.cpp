/*
 * Draws a sender's initials centred in a tinted disc with a thin rim. The widget only stores its
 * inputs and works out a centred square; paintSenderAvatar does the drawing from plain arguments,
 * so a row that paints itself gets the same picture without creating a widget. Colours come from
 * the palette passed at paint time, or from the account colour when emphasised.
 */
#include "Views/DesignSystem/SenderAvatarView.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>

#include <cmath>

namespace tessary {

SenderAvatarView::SenderAvatarView(EmailAddress address, QColor accountColor, qreal size, bool /*showAccountDot*/,
                                   bool emphasize, QWidget* parent)
    : QWidget(parent), m_address(std::move(address)), m_accountColor(accountColor), m_size(size),
      m_emphasize(emphasize) {
    // Rounds up to whole pixels: a size of 22.5 gives a 23 by 23 widget, and paintEvent then
    // insets the circle by 0.25 on each side.
    setFixedSize(sizeHint());
}

QString SenderAvatarView::initials() const { return QString::fromStdString(m_address.initials()); }

QSize SenderAvatarView::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void paintSenderAvatar(QPainter& painter, const QRectF& circle, const EmailAddress& address, const QColor& accountColor,
                       bool emphasize, const QPalette& pal) {
    const QColor fill = emphasize ? withOpacity(accountColor, 0.14) : primaryColor(pal, 0.065);
    const QColor border = emphasize ? withOpacity(accountColor, 0.28) : primaryColor(pal, 0.09);
    const QColor text = emphasize ? accountColor : primaryColor(pal, 0.75);
    // Pen, brush and font are restored for the caller's next drawing. Antialiasing is left to the
    // caller, as paintEvent does below.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A stroke straddles its path, so the path moves in by half the pen width: a 32-wide circle
    // gets a 31-wide path whose outer edge still ends at 32.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(systemFont(circle.height() * 0.4, QFont::DemiBold, FontDesign::rounded));
    painter.setPen(text);
    painter.drawText(circle, Qt::AlignCenter, QString::fromStdString(address.initials()));
    painter.restore();
}

void SenderAvatarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paintSenderAvatar(painter, circle, m_address, m_accountColor, m_emphasize, palette());
}

} // namespace tessary
