// A round chevron button floating beside the reading column in focus mode, stepping the main
// window's selection to the previous or next message.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <string>

namespace tessary {

class ReaderContext;

class FloatingNavChevron : public QAbstractButton {
    Q_OBJECT

public:
    enum class Direction { previous, next };
    // The widget's margin around the circle, so its shadow is not cut: the circle sits this far
    // inside the widget's edges.
    static constexpr int shadowMargin = 6;
    // Shown only in the main window's reader while focus mode is on; enabled while the view model
    // has a message to step to.
    FloatingNavChevron(ReaderContext& context, Direction direction, QWidget* parent = nullptr);

    const std::string& systemName() const { return m_systemName; }
    bool isHovered() const { return m_hovered; }
    // The symbol's colour as drawn now: quaternary while disabled, else primary under the pointer
    // and secondary otherwise.
    QColor symbolColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    ReaderContext& m_context;
    Direction m_direction;
    std::string m_systemName;
    bool m_hovered = false;
};

} // namespace tessary
