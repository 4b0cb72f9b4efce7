// Small painted buttons (first made for the list header): symbol-only buttons, plain text buttons,
// the square mode buttons of the toolbar and the capsule chips. Colours are resolved from the palette
// at paint time, so they follow light and dark and the theme's accent.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <functional>
#include <string>

namespace tessary {

// A colour taken from the palette in force when painting.
using PaletteColor = std::function<QColor(const QPalette&)>;

QColor systemTeal(const QPalette& palette);
QColor systemRed(const QPalette& palette);

// A symbol without chrome.
class GlyphButton : public QAbstractButton {
    Q_OBJECT

public:
    GlyphButton(std::string systemName, qreal textSize, PaletteColor color, QWidget* parent = nullptr);
    void setSymbol(std::string systemName);
    const std::string& symbol() const { return m_systemName; }
    void setPadding(QMarginsF padding);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_systemName;
    qreal m_textSize;
    PaletteColor m_color;
    QMarginsF m_padding;
};

// A text without chrome (the banners' plain buttons).
class PlainTextButton : public QAbstractButton {
    Q_OBJECT

public:
    PlainTextButton(QFont font, PaletteColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    PaletteColor m_color;
};

// The toolbar's 26-point square buttons: white symbol on the accent while active, secondary on
// the subtle fill otherwise; they shrink a little while pressed.
class SquareModeButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSide = 26;

    SquareModeButton(std::string systemName, QWidget* parent = nullptr);
    void setSymbol(std::string systemName);
    const std::string& symbol() const { return m_systemName; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_systemName;
    bool m_active = false;
};

// A capsule with a text and a hairline border (the search chips).
class CapsuleChipButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CapsuleChipButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessary
