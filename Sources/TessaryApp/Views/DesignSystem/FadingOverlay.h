// A full-window overlay: it covers its parent and follows its size, dims everything behind it,
// draws the shadow of the card a subclass lays out on top, and fades in and out. A click on the
// dimmed area outside the card reaches backdropClicked(); clicks on the card stay on the card.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace tessary {

class FadingOverlay : public QWidget {
    Q_OBJECT

public:
    struct Appearance {
        double backdropOpacity; // black over the window
        qreal cardRadius;
        double shadowOpacity; // black, spread over shadowRadius, moved shadowOffset down
        qreal shadowRadius;
        qreal shadowOffset;
    };

    static constexpr int kFadeMilliseconds = 140;

    FadingOverlay(Appearance appearance, QWidget* parent);

    // Fades in (and takes the keyboard focus) or fades out (and hands the focus back to the widget
    // that had it before); hidden once faded out.
    void present(bool shown);
    bool isPresented() const { return m_presented; }
    // Takes the keyboard focus back while shown (after something above it let go of it).
    void refocus();

protected:
    virtual QWidget* card() const = 0;
    virtual void placeCard() = 0;
    virtual void backdropClicked() = 0;
    // Where the focus goes when the overlay is shown.
    virtual QWidget* initialFocus() { return this; }
    // Puts the card at `geometry`, repainting only where the card and its shadow were and are
    // (the backdrop is translucent: a repaint of the whole overlay repaints the window under it).
    void setCardGeometry(const QRect& geometry);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fade(bool in);
    void fadeFinished();

    Appearance m_appearance;
    bool m_presented = false;
    bool m_pressOnBackdrop = false;
    QPointer<QWidget> m_previousFocus;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_animation = nullptr;
};

// The card's surface: the regular material in a rounded rectangle, stroked inside its edge
// with the strong hairline.
void paintOverlayCard(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette);

// A widget painted as the card's surface, for the card itself.
class OverlayCardSurface : public QWidget {
    Q_OBJECT

public:
    OverlayCardSurface(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
};

} // namespace tessary
