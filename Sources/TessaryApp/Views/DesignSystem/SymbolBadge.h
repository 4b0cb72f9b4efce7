// A symbol in a soft round badge of its own colour: the empty states' emblem.
#pragma once

#include <QColor>
#include <QWidget>

#include <string>

namespace tessary {

class SymbolBadge : public QWidget {
    Q_OBJECT

public:
    // A circle `side` wide filled with the colour at `fillOpacity`, the symbol at `symbolSize`.
    SymbolBadge(int side, qreal symbolSize, double fillOpacity, QWidget* parent = nullptr);

    void set(std::string symbol, QColor color);
    void setColor(QColor color);
    const std::string& symbol() const { return m_symbol; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_symbolSize;
    double m_fillOpacity;
    std::string m_symbol;
    QColor m_color;
};

} // namespace tessary
