// The bare side of the start-up benchmark: a Qt program that shows one empty main window of the
// program's size, and reports its first paint and its memory the same way.
#include "PaintProbe.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.installEventFilter(new tessary::bench::PaintProbe(nullptr));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessary"));
    window.resize(1260, 780);
    window.show();
    return QApplication::exec();
}
