// A round chevron button floating beside the reading column in focus mode, stepping the main
// window's selection to the previous or next message.
#pragma once

#include <QAbstractButton>

namespace tessary {

class ReaderContext;

class FloatingNavChevron : public QAbstractButton {
    Q_OBJECT

public:
    enum class Direction { previous, next };
    FloatingNavChevron(ReaderContext& context, Direction direction, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ReaderContext& m_context;
    Direction m_direction;
};

} // namespace tessary
