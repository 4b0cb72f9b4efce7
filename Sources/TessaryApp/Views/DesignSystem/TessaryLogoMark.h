// The application's logo at a size its user asks for: the logo image shipped with the program, else
// the application's icon, else a gradient square of its own. Also the window, tray and
// notification icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace tessary {

class TessaryLogoMark : public QWidget {
    Q_OBJECT

public:
    // `size` is the edge the user asks for; an image is drawn 15 % larger, so the widget is that big.
    explicit TessaryLogoMark(int size, QWidget* parent = nullptr);

    int logoSize() const { return m_size; }
    QSize sizeHint() const override { return size(); }

    // The shipped logo (":/AppIconPreview.png"), read on first use and kept for the process; null when
    // it is missing or unreadable.
    static const QImage& bundledIcon();
    // The icon theme's name of the program's icon (the install puts it under share/icons/hicolor).
    static constexpr const char* applicationIconName = "com.tessary.Tessary";
    // The icon theme's icon of that name, else the bundled logo as an icon, else the gradient
    // square; what the program sets as its window icon.
    static QIcon applicationIcon();
    // Puts the icon folder of the program's own install (<program folder>/../share/icons) before
    // the desktop's, so that an unpacked release finds its icon where it is.
    static void addInstalledIconFolder(const QString& programFolder);

    // The frame of an image, 1.15 × size square, and of the gradient square, size × size, both
    // centred in `bounds`.
    static QRectF imageFrame(const QRectF& bounds, qreal size);
    static QRectF squareFrame(const QRectF& bounds, qreal size);
    // Draws `bundled` when it is not null, else `appIcon` when it is not null, else the gradient square.
    static void paint(QPainter& painter, const QRectF& bounds, qreal size, const QImage& bundled,
                      const QIcon& appIcon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

} // namespace tessary
