// Lines up a recipient row's chips and its input in wrapping rows: a chip wider than the row is
// narrowed to it, and the last item (the input) stretches over what is left of its row.
#pragma once

#include <QLayout>
#include <QList>

namespace tessary {

class RecipientFlowLayout final : public QLayout {
public:
    explicit RecipientFlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 5, int verticalSpacing = 5);
    ~RecipientFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (or only measures); returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};

} // namespace tessary
