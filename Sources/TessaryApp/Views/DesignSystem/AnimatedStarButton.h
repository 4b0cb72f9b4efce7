// The star toggle of list rows and the reader. Starring sets off a short burst of six sparkles;
// the host owns the starred state and passes it back through setStarred().
#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace tessary {

class AnimatedFlag;
class SpringMotion;

class AnimatedStarButton : public QAbstractButton {
    Q_OBJECT

public:
    AnimatedStarButton(bool isStarred, qreal size, QWidget* parent = nullptr);

    bool isStarred() const { return m_isStarred; }
    void setStarred(bool starred);

    bool isHovered() const;
    bool isBurstShowing() const { return m_showBurst; }
    qreal burstPhase() const { return m_burstPhase; }
    qreal symbolScale() const;
    QColor tint() const;

    QSize sizeHint() const override;

signals:
    // The user asks to flip the star; emitted after the burst has started.
    void action();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void onClicked();
    void triggerBurst();
    void endBurst();
    void updateTooltip();

    bool m_isStarred;
    qreal m_size;
    AnimatedFlag* m_hover;
    QVariantAnimation* m_burst;
    SpringMotion* m_scale;
    qreal m_burstPhase = 0;
    bool m_showBurst = false;
};

} // namespace tessary
