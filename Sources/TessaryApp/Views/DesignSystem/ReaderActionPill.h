// A labelled action button: a symbol and a title on a rounded pill, or a solid accent pill
// for the prominent action.
#pragma once

#include <QAbstractButton>

#include <string>

namespace tessary {

class AnimatedFlag;

class ReaderActionPill : public QAbstractButton {
    Q_OBJECT

public:
    ReaderActionPill(QString title, QString systemName, bool isProminent, QWidget* parent = nullptr);

    bool isHovered() const;
    QColor contentColor() const;
    QColor fillColor() const;
    QColor borderColor() const;

    // Only the symbol, the title becoming the tooltip: for a bar too narrow for the titles.
    void setCompact(bool compact);
    bool isCompact() const { return m_isCompact; }
    // The size with the title shown.
    QSize titledSizeHint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string m_systemName;
    bool m_isProminent;
    bool m_isCompact = false;
    AnimatedFlag* m_hover;
};

} // namespace tessary
