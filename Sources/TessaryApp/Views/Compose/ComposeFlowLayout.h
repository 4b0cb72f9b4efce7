// A layout that places its items left to right and wraps them onto new rows, as the attachment
// chips of a compose window sit.
#pragma once

#include <QLayout>
#include <QList>

namespace tessary {

class ComposeFlowLayout final : public QLayout {
public:
    ComposeFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~ComposeFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measuring when `apply` is false); returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};

} // namespace tessary
