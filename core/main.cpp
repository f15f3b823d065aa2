// The program block of Karto: starts the units, creates the main window and the forms that live
// for the whole run, shows the splash, runs the first-start completion when the settings ask for
// it, and then the message loop.
#include "core/main.h"
#include "core/balloon.h"
#include "core/settings.h"
#include "core/startup.h"
#include "engine/error.h"
#include "engine/session.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <memory>

namespace {

// The units of the other folders register with the main window here, before it exists.
void RegisterUnits() {}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitBalloonUnit();
    std::unique_ptr<engine::Session> session;
    try {
        session = std::make_unique<engine::Session>();
    } catch (const engine::Error& e) {
        platform::MessageBox(nullptr, QString::fromStdString(e.what()), QStringLiteral("Fehler"),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
        return 1;
    }
    InitSettingsUnit();
    RegisterUnits();

    app.setApplicationName(QStringLiteral("Karto Literaturdatenbank"));
    app.setApplicationDisplayName(QStringLiteral("Karto Literaturdatenbank"));
    InitKartoResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/karto32.png")));

    auto mainForm = std::make_unique<TMainForm>(*session);
    MainForm = mainForm.get();

    auto splash = std::make_unique<TStartupwindow>();
    splash->repaint();
    QApplication::processEvents();

    ReadIniSection(QStringLiteral("Ersterstart"));
    QScreen* screen = QGuiApplication::primaryScreen();
    OfferSmallMask(screen ? screen->geometry().width() : 1024);

    mainForm->showMaximized();
    mainForm->repaint();
    splash.reset();

    RunFirstStartIfDue(*mainForm);

    app.exec();
    mainForm.reset();
    DoneSettingsUnit();
    return 0;
}
