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
    setFixedSize(sizeHint());
}

QString SenderAvatarView::initials() const { return QString::fromStdString(m_address.initials()); }

QSize SenderAvatarView::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void SenderAvatarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor fill = m_emphasize ? withOpacity(m_accountColor, 0.14) : primaryColor(pal, 0.065);
    const QColor border = m_emphasize ? withOpacity(m_accountColor, 0.28) : primaryColor(pal, 0.09);
    const QColor text = m_emphasize ? m_accountColor : primaryColor(pal, 0.75);
    const QRectF circle((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(systemFont(m_size * 0.4, QFont::DemiBold, FontDesign::rounded));
    painter.setPen(text);
    painter.drawText(circle, Qt::AlignCenter, initials());
}

} // namespace tessary
