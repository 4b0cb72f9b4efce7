// A one-pixel line in the hairline colour across the parent's width.
#pragma once

#include <QWidget>

namespace tessary {

class HairlineDivider : public QWidget {
    Q_OBJECT

public:
    explicit HairlineDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessary
