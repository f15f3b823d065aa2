// wordproc: the word processor Karto prints into. Opens the files named on the command line (a
// missing one becomes a new document saved under that name) and listens for Karto's commands on the
// user's private socket.
#include "platform/messagebox.h"
#include "platform/wordtransport.h"
#include "wordproc/wordserver.h"
#include "wordproc/wordwindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wordproc"));
    // Qt's own dialogs (file, print) speak German, as the program does.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);

    WordProcessorWindow window;
    WordServer server([&window](const platform::WordRequest& request) { return window.Execute(request); });
    const std::string path = platform::WordSocketPath(true);
    QString why;
    if (path.empty() || !server.Listen(path, &why)) {
        const QString text =
            QStringLiteral("wordproc kann keine Verbindung für Karto anbieten (%1): %2")
                .arg(QString::fromStdString(path),
                     why.isEmpty() ? QStringLiteral("kein sicherer Ort für den Socket") : why);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            platform::MessageBox(nullptr, text, QStringLiteral("wordproc"), platform::MessageButtons::Ok,
                                 platform::MessageIcon::Error);
        return 1;
    }
    const QStringList files = QApplication::arguments().mid(1);
    for (const QString& file : files) {
        QString reason;
        if (!window.OpenDocument(file, &reason))
            std::fprintf(stderr, "%s: %s\n", file.toLocal8Bit().constData(),
                         reason.toLocal8Bit().constData());
    }
    window.show();
    return app.exec();
}
