// Provider marks: a light outlined monogram (ProviderMonogram) and a solid badge
// (ProviderBadgeIcon), both squares showing the first two characters of a short text.
#pragma once

#include <QColor>
#include <QWidget>

namespace tessary {

class ProviderMonogram : public QWidget {
    Q_OBJECT

public:
    ProviderMonogram(QString shortText, QColor color, qreal size, QWidget* parent = nullptr);

    // What the mark shows: at most two characters of the short text.
    QString displayedText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

    QString m_shortText;
    QColor m_color;
    qreal m_size;
};

class ProviderBadgeIcon : public ProviderMonogram {
    Q_OBJECT

public:
    ProviderBadgeIcon(QString shortText, QColor color, qreal size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessary
