// A small on/off switch: a capsule track in the accent while on, with a white knob.
#pragma once

#include <QAbstractButton>

namespace tessary {

// A small on/off switch.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessary
