// A popup panel hanging below the control that opened it, closed by a click outside it (that
// click does not reach the opening control again) or by its own actions.
#pragma once

#include <QFrame>
#include <QPointer>

namespace tessary {

class AnchoredPopover : public QFrame {
    Q_OBJECT

public:
    explicit AnchoredPopover(QWidget* parent = nullptr);

    // Shows the panel with its top-left corner under the anchor's bottom-left corner.
    void showBelow(QWidget* anchor);

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
};

} // namespace tessary
