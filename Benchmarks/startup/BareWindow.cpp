// The bare side of the start-up probe: a Qt program that shows one empty main window of the
// program's size and title, until it is told to end.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessary"));
    window.resize(1260, 780);
    window.show();
    return QApplication::exec();
}
