// The yardstick of the programs' start: a toolkit window with nothing in it,
// started the way the programs start (one application object, one window
// shown, the event loop). bench/start_process.sh times it beside them.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt Window"));
    window.show();
    return app.exec();
}
