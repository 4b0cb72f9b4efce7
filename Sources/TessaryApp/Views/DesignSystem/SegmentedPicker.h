// A row of mutually exclusive segments, each chosen by a click.
#pragma once

#include <QStringList>
#include <QWidget>

namespace tessary {

// A row of mutually exclusive segments.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(QWidget* parent = nullptr);

    void setSegments(const QStringList& titles);
    QStringList segments() const { return m_titles; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    QRect segmentRect(int index) const;
    QSize sizeHint() const override;

signals:
    // A click chose a segment (also the one already chosen).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_titles;
    int m_selected = -1;
};

} // namespace tessary
