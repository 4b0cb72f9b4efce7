// Pieces of the workspace pages' shared frame: the centred content column of the scroll area, a
// scroll area that lets the page's backdrop show through, and a one-line label cut with an ellipsis.
#pragma once

#include <QColor>
#include <QLabel>

class QScrollArea;

namespace tessary {

// The page's content column: at most 960 wide, inset 28 left and right and 22 top and bottom,
// centred in the full width. `content` becomes its child.
QWidget* workspacePageColumn(QWidget* content, QWidget* parent);

// No frame and no fill of its own, so the backdrop behind the page shows.
void makeWorkspaceScrollTransparent(QScrollArea* scroll);

// One line in its font and colour, cut with an ellipsis when it is wider than its room.
class WorkspaceElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit WorkspaceElidedLabel(const QString& text, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QSize minimumSizeHint() const override;
    // The text as drawn now (with the ellipsis when cut).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace tessary
