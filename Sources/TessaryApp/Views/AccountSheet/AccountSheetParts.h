// The small painted pieces of the account sheet: texts and symbols whose colours come from the
// palette at each paint (so light and dark follow by themselves), a filled button whose content
// is laid out on it, and the capsule badge.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace tessary {

using PaletteColor = std::function<QColor(const QPalette&)>;

// Says in the next turn that a box has finished or has gone with its parent: a box destroyed with
// the sheet never reports `finished`, and a wait for that alone would never end (nor free the call
// that waits, and the save that waits for it).
class BoxSettled : public QObject {
    Q_OBJECT

public:
    explicit BoxSettled(QDialog* box);

signals:
    void settled();
};

// One text in a font and a palette-derived colour; wraps onto more lines when asked to.
class SheetText : public QWidget {
    Q_OBJECT

public:
    SheetText(QString text, QFont font, PaletteColor color, QWidget* parent, bool wraps = false);

    const QString& text() const { return m_text; }
    void setText(QString text);
    void setColor(PaletteColor color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    PaletteColor m_color;
    bool m_wraps;
};

// A symbol of the icon font, centred in a square of `side`.
class SheetSymbol : public QWidget {
    Q_OBJECT

public:
    SheetSymbol(std::string name, qreal textSize, int side, PaletteColor color, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_name;
    qreal m_textSize;
    PaletteColor m_color;
};

// A plain button drawn as a rounded shape; the widgets laid out on it let the clicks through.
class FilledButton : public QAbstractButton {
    Q_OBJECT

public:
    using Paint = std::function<void(QPainter& painter, const FilledButton& button)>;
    FilledButton(Paint paint, QWidget* parent);

    // Makes the children added so far transparent to the mouse, so the button takes the click.
    void passClicksThrough();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Paint m_paint;
};

// A short label, with an optional symbol before it, on a capsule filled with its colour at 12%.
class CapsuleBadge : public QWidget {
    Q_OBJECT

public:
    CapsuleBadge(QString text, std::string symbol, QColor color, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace tessary
