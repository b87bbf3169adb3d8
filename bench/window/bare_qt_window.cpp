// The yardstick for Zephrix's whole-program figures: a Qt Widgets program that does nothing but
// show a window of the same size and style, built with the same flags.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(551, 343);
    window.show();
    return application.exec();
}
