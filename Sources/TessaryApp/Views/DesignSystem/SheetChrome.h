// What the sheets share: the title bar on the window canvas (a symbol and a title, a
// flexible space, then the sheet's buttons), the divider under it, the close button answering
// Escape, and a label whose colour follows the palette.
#pragma once

#include "Views/DesignSystem/ShapeControls.h"

#include <QLabel>
#include <QString>

#include <functional>
#include <string>

class QDialog;
class QHBoxLayout;

namespace tessary {

// A label drawn in a colour of the palette in force; a new palette re-tints it.
class PaletteLabel : public QLabel {
    Q_OBJECT

public:
    using ColorFn = std::function<QColor(const QPalette&)>;
    PaletteLabel(const QString& text, const QFont& font, ColorFn color, QWidget* parent, bool selectable = false);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
    ColorFn m_color;
    bool m_applying = false;
};

// A symbol of the icon font as a label in the primary colour, `side` pixels square.
class SymbolLabel : public QLabel {
    Q_OBJECT

public:
    SymbolLabel(std::string symbol, int side, std::function<QColor(const QPalette&)> color, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;

private:
    void draw();
    std::string m_symbol;
    int m_side;
    std::function<QColor(const QPalette&)> m_color;
};

// The title bar of a sheet: the symbol and the title in the system font of `titleSize` and
// `titleWeight`, then a stretch; the caller adds its buttons to `buttons()`.
class SheetTitleBar : public ShapeSurface {
    Q_OBJECT

public:
    SheetTitleBar(const std::string& symbol, qreal titleSize, QFont::Weight titleWeight, QMargins margins, int spacing,
                  QWidget* parent);
    void setTitle(const QString& title);
    QString title() const;
    QHBoxLayout* buttons() const { return m_row; }

private:
    QHBoxLayout* m_row;
    PaletteLabel* m_title;
};

// A push button of the regular size in the default look; the sheet's Escape key rejects the
// dialog, which is what this button does as well.
ShapeButton* makeSheetCloseButton(QDialog* sheet, QWidget* parent);

// The system divider between a sheet's parts.
QWidget* makeSheetDivider(QWidget* parent);

// Lets a sheet take the palette of the window it opens over (the theme's tint, the scheme).
void inheritWindowPalette(QDialog* sheet);

} // namespace tessary
