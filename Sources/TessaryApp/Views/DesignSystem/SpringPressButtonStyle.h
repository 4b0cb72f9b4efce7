// Press feedback for buttons: while pressed the button shrinks to `scale` and springs back on
// release. Applied to any QAbstractButton as a graphics effect, so the button's own painting
// stays as it is.
#pragma once

#include <QGraphicsEffect>
#include <QObject>

class QAbstractButton;
class QVariantAnimation;

namespace tessary {

// A value that follows its target like a damped spring: `response` is the period of the
// undamped oscillation in seconds, `damping` the damping fraction (1 never overshoots).
class SpringMotion : public QObject {
    Q_OBJECT

public:
    SpringMotion(double response, double damping, double initial, QObject* parent = nullptr);

    double value() const { return m_value; }
    double target() const { return m_to; }
    void animateTo(double target);
    // Jumps without motion.
    void setValue(double value);

signals:
    void valueChanged(double value);

private:
    double m_response;
    double m_damping;
    double m_value;
    double m_from = 0;
    double m_to;
    QVariantAnimation* m_clock;
};

class SpringPressButtonStyle : public QGraphicsEffect {
    Q_OBJECT

public:
    // Installs itself on `button` (which owns it from then on).
    SpringPressButtonStyle(qreal scale, QAbstractButton* button);

    static SpringPressButtonStyle* apply(QAbstractButton* button, qreal scale) {
        return new SpringPressButtonStyle(scale, button);
    }

    qreal pressedScale() const { return m_scale; }
    // The scale drawn now.
    qreal currentScale() const { return qreal(m_motion->value()); }

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_scale;
    SpringMotion* m_motion;
};

} // namespace tessary
