// Card surfaces: a padded, rounded, bordered background laid behind a content widget.
#pragma once

#include <QWidget>

namespace tessary {

class SurfaceCardModifier : public QWidget {
    Q_OBJECT

public:
    // Takes `content` as its only child.
    SurfaceCardModifier(QWidget* content, qreal cornerRadius, qreal padding, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
    qreal m_cornerRadius;
};

} // namespace tessary
