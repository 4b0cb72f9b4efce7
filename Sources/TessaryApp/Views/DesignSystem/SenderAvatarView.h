// A round sender avatar with the address's initial, tinted by the account when emphasised.
#pragma once

#include "Models/MailMessage.h"

#include <QColor>
#include <QWidget>

class QPainter;
class QPalette;

namespace tessary {

// Paints the avatar into `circle`: what the widget shows, for rows that paint themselves.
void paintSenderAvatar(QPainter& painter, const QRectF& circle, const EmailAddress& address, const QColor& accountColor,
                       bool emphasize, const QPalette& palette);

class SenderAvatarView : public QWidget {
    Q_OBJECT

public:
    // `showAccountDot` is accepted for the callers' sake; the avatar draws nothing for it.
    SenderAvatarView(EmailAddress address, QColor accountColor, qreal size, bool showAccountDot, bool emphasize,
                     QWidget* parent = nullptr);

    QString initials() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EmailAddress m_address;
    QColor m_accountColor;
    qreal m_size;
    bool m_emphasize;
};

} // namespace tessary
