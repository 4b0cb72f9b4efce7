// The row of small pills above the body: collapse or show the quoted history, translate the latest
// reply (or switch between translation and message), and open the correspondence drawer. It shows
// itself only while one of them has something to act on and the body is not loading.
#pragma once

#include <QWidget>

class QAbstractButton;

namespace tessary {

class ShapeButton;
class ReaderContext;

class ReaderToggleRow : public QWidget {
    Q_OBJECT

public:
    ReaderToggleRow(ReaderContext& context, QWidget* parent = nullptr);

    QAbstractButton* collapseButton() const;
    QAbstractButton* translateButton() const;
    QAbstractButton* threadButton() const;

    // Whether the row is built for the context's state and message.
    static bool isShown(const ReaderContext& context);

private:
    void refresh();

    ReaderContext& m_context;
    ShapeButton* m_collapse;
    ShapeButton* m_translate;
    ShapeButton* m_thread;
};

} // namespace tessary
