// Small building blocks of the panes, pages and sheets: a surface that paints a rounded or capsule
// background behind its children, a plain button of a symbol and a text with its own look, and
// helpers for labels and a centred reading column.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QBoxLayout;
class QLabel;
class QScrollArea;

namespace tessary {

class AnimatedFlag;

// Paints its shape behind its layout: a rounded rectangle of `radius`, or a capsule for a
// negative radius. Colours are functions of the palette so the surface follows the scheme.
class ShapeSurface : public QWidget {
    Q_OBJECT

public:
    using ColorFn = std::function<QColor(const QPalette&)>;
    ShapeSurface(qreal radius, ColorFn fill, ColorFn border = {}, QWidget* parent = nullptr);
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    ColorFn m_fill;
    ColorFn m_border;
};

// A button drawn as an optional symbol and an optional text side by side, on an optional shape.
class ShapeButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        std::string symbol;
        qreal symbolSize = 11;
        QFont font;
        std::function<QColor(const QPalette&)> color;
        std::function<QColor(const QPalette&)> fill;   // none: no shape
        std::function<QColor(const QPalette&)> border; // none: no border
        qreal radius = -1;                             // negative: capsule
        QMarginsF padding;
        qreal spacing = 4;
        QSize fixedSize;         // empty: sized by the content
        bool circle = false;     // a circle of fixedSize instead of the shape
        bool hoverBrightens = false;
    };
    ShapeButton(QString text, Look look, QWidget* parent = nullptr);
    void setLook(Look look);
    const Look& look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Look m_look;
    bool m_hovered = false;
};

// The looks the buttons share.
namespace ButtonLooks {
// A text button with no shape (plain style): caption font in `color`.
ShapeButton::Look plainText(std::function<QColor(const QPalette&)> color, QFont font);
// A bordered button of the mini or small control size; prominent fills it with the accent.
ShapeButton::Look bordered(bool prominent, bool small, std::string symbol = {});
} // namespace ButtonLooks

// A plain-text label in the given font and colour; `selectable` lets the user select and copy its
// text. Sections build their labels again when the colour scheme changes.
QLabel* makePlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                        bool selectable = false);

// Lets the backdrop behind a scroll area show through it and its content.
void makeScrollAreaTransparent(QScrollArea* scroll);

// A 1-point line in a palette colour.
QWidget* makeHairline(std::function<QColor(const QPalette&)> color, QWidget* parent);

// Puts `content` into a full-width row in which it is at most `maxWidth` wide and centred, with
// the given margins around it.
QWidget* centeredColumnRow(QWidget* content, int maxWidth, QMargins margins, QWidget* parent);

} // namespace tessary
