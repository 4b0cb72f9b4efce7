// A one-pixel line in the hairline colour across the parent's width, or from top to bottom.
#pragma once

#include <QWidget>

namespace tessary {

class HairlineDivider : public QWidget {
    Q_OBJECT

public:
    explicit HairlineDivider(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessary
