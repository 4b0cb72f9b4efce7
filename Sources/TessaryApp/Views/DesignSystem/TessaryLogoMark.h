// The application's logo: a rounded tile in the brand gradient carrying a white envelope. Drawn
// once per size and kept; also the window and launcher icon.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace tessary {

class TessaryLogoMark : public QWidget {
    Q_OBJECT

public:
    explicit TessaryLogoMark(int size, QWidget* parent = nullptr);

    // The logo `side` logical pixels square at the given device pixel ratio.
    static QPixmap image(int side, qreal devicePixelRatio = 1.0);
    static QIcon applicationIcon();

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

} // namespace tessary
