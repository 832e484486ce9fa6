// The yardstick for start-up time: the least a Qt widget program does to put a
// window on the screen, painted in the panel's casing colour at the panel's place.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget w(nullptr, Qt::FramelessWindowHint);
    QPalette p = w.palette();
    p.setColor(QPalette::Window, QColor(200, 200, 200));
    w.setPalette(p);
    w.setGeometry(0, 0, 523, 240);
    w.show();
    return app.exec();
}
