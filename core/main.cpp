// Program entry of Karto.
#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Karto Literaturdatenbank"));
    return 0;
}
