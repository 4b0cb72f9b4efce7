// What the MCP and help pages are built of: the scrolling centred column, cards (content padded on
// the regular material in a continuous rounded rectangle, a hairline stroked inside it), plain
// labels and the two button looks.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QFont>
#include <QMargins>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QPalette;
class QPushButton;

namespace tessary {

class AmbientAuraBackdrop;

class MaterialCard : public QWidget {
    Q_OBJECT

public:
    // `layout` is installed on the card with `padding` on every side.
    MaterialCard(QBoxLayout* layout, qreal cornerRadius, int padding, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
};

// A vertical scroll area over a column at most `maxWidth` wide, centred in the full width, that
// lets the page's backdrop show through; `column` receives the column's layout.
QScrollArea* centredScrollColumn(int maxWidth, QMargins padding, int spacing, QVBoxLayout*& column,
                                 QWidget* parent);

// Puts the page's backdrop in the theme's colours for the palette's scheme; returns the theme's accent.
QColor tintBackdrop(AmbientAuraBackdrop& backdrop, VisualVibe vibe, const QPalette& colors);

QLabel* plainLabel(const QFont& font, QWidget* parent = nullptr, bool wrap = false);
void setTextColor(QWidget* label, const QColor& color);

// A small button, the accent filled with white text when `prominent`, else bordered; `icon` is a
// symbol name drawn before the text. `colors` is the page's palette (a styled button's own
// palette no longer follows the scheme).
void styleSmallButton(QPushButton* button, const char* icon, bool prominent, qreal fontSize, int weight,
                      const QPalette& colors);

} // namespace tessary
