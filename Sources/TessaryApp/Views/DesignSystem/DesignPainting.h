// Drawing and motion helpers the design system's widgets share: continuous-corner shapes with
// borders stroked inside their edge, and the eased 0-to-1 progress of a hover or focus change.
#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;
class QVariantAnimation;
class QWidget;

namespace tessary {

// A rounded rectangle whose corners ease into the straight edges (no visible kink where the
// arc meets the side); the radius is clamped to half the shorter side.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// Fills the shape and strokes its border inside the edge; a transparent colour skips that step.
void paintRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                      const QColor& border = Qt::transparent, qreal borderWidth = 1.0);
void paintCapsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border = Qt::transparent,
                  qreal borderWidth = 1.0);

// A flag (hovered, focused) whose visible state follows it over a short eased transition:
// progress() runs to 1 when the flag is set and back to 0 when it is cleared; each step
// repaints the widget.
class AnimatedFlag : public QObject {
    Q_OBJECT

public:
    AnimatedFlag(QWidget* widget, int durationMs, QEasingCurve::Type curve = QEasingCurve::OutCubic);

    bool value() const { return m_value; }
    void set(bool value);
    qreal progress() const { return m_progress; }

private:
    QWidget* m_widget;
    QVariantAnimation* m_animation;
    bool m_value = false;
    qreal m_progress = 0;
};

} // namespace tessary

namespace tessary {

// The first `count` user-perceived characters (grapheme clusters) of a text.
QString leadingCharacters(const QString& text, int count);

// Draws one line of text centred in `rect`, shrinking the font down to `minimumScale` of its
// size when the text is wider than the rect.
void drawFittedText(QPainter& painter, const QRectF& rect, const QString& text, QFont font, qreal minimumScale,
                    const QColor& color);

} // namespace tessary
