// One line of text, cut with an ellipsis at the end when it is wider than the room it gets.
#pragma once

#include <QColor>
#include <QLabel>

#include <functional>

namespace tessary {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    using ColorFn = std::function<QColor(const QPalette&)>;
    // `color` picks the text's colour from the palette in force, so that it follows the scheme.
    ElidedLabel(const QString& text, ColorFn color, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorFn m_color;
};

} // namespace tessary
