// One card of the theme gallery: a miniature three-pane mail window drawn from shapes in a theme's
// palette and a chosen preview appearance, with the theme's icon, name, tagline and swatches.
// A click anywhere calls the gallery's action; the card changes no state of its own but hover.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QAbstractButton>

#include <functional>

namespace tessary {

class AnimatedFlag;

class ThemePreviewCard : public QAbstractButton {
    Q_OBJECT

public:
    ThemePreviewCard(VisualVibe vibe, ColorScheme previewScheme, bool isSelected, std::function<void()> onSelect,
                     QWidget* parent = nullptr);

    VisualVibe vibe() const { return m_vibe; }
    ColorScheme previewScheme() const { return m_previewScheme; }
    bool isSelected() const { return m_isSelected; }
    // The gallery rebuilds a card's inputs in place; the card redraws without an animation.
    void setPreviewScheme(ColorScheme scheme);
    void setSelected(bool selected);

    bool isHovered() const;
    // The look of the state in force (the hover's end state while it eases).
    QColor borderColor() const;
    qreal borderWidth() const;
    qreal scale() const;
    QColor shadowColor() const;
    qreal shadowRadius() const;

    // The three derived inks of the preview appearance.
    QColor strongInk() const;
    QColor mutedInk() const;
    QColor lineTint() const;
    // Corner radius of the selected message card in the miniature list.
    static qreal miniCardRadius(VisualVibe vibe);

    // The texts in the language in effect.
    static QString sampleSubject();
    static QString sampleTag();
    static QString activeLabel();

    // The swatch colours, leading to trailing: sidebar, list, paper, accent.
    QList<QColor> swatches() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor accent() const;
    void paintMiniature(QPainter& painter, const QRectF& frame) const;
    void paintCaption(QPainter& painter, const QRectF& row) const;

    VisualVibe m_vibe;
    ColorScheme m_previewScheme;
    bool m_isSelected;
    std::function<void()> m_onSelect;
    AnimatedFlag* m_hover;
};

} // namespace tessary
