// The program block of Karto: starts the units, creates the main window and the forms that live
// for the whole run, shows the splash, runs the first-start completion when the settings ask for
// it, and then the message loop.
#include "app/wiring.h"
#include "common/referencetables.h"
#include "common/settings.h"
#include "core/allneu.h"
#include "core/balloon.h"
#include "core/einstell.h"
#include "core/mainform.h"
#include "core/packdbs.h"
#include "core/startup.h"
#include "core/sysinfo.h"
#include "core/wandlercalls.h"
#include "engine/error.h"
#include "engine/session.h"
#include "platform/bevelpanel.h"
#include "platform/codepage.h"
#include "platform/dataset.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "printing/innerrec.h"
#include "printing/printdlg.h"
#include "printing/printmask.h"
#include "query/q_abfrage.h"
#include "query/q_baum.h"
#include "query/qedit.h"
#include "records/batch/batchcommands.h"
#include "records/batch/ds_akt.h"
#include "records/browse/childwin.h"
#include "records/browse/pflausw.h"
#include "records/editinputs.h"
#include "records/editor/listup.h"
#include "records/editor/me_768.h"
#include "records/reference/hilfbear.h"
#include "records/reference/hilfnew.h"
#include "records/reference/imp_erw.h"
#include "records/reference/imp_erwg.h"
#include "records/reference/refneu.h"
#include "records/reference/sysakt.h"
#include "records/reference/sysrename.h"
#include "records/reference/thes.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitBalloonUnit();
    // The data-access layer's one engine session; a failure ends the program before any form.
    engine::Session* session = nullptr;
    try {
        session = &platform::DefaultSession();
    } catch (const engine::Error& e) {
        platform::MessageBox(nullptr, QString::fromStdString(e.what()), QStringLiteral("Fehler"),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
        return 1;
    }
    InitSettingsUnit();
    RegisterUnits();

    // The application title names message boxes; it is deliberately not the display name, which
    // the window system would append to every window's caption.
    app.setApplicationName(QStringLiteral("Karto Literaturdatenbank"));
    InitKartoResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/karto32.png")));

    auto mainForm = std::make_unique<TMainForm>(*session);
    MainForm = mainForm.get();
    // The print mask and the record slots live as long as the main window.
    tprintmask::CreatePrintMask();
    TInnerrec::CreateRecordSlots();
    WireMenuCommands(*mainForm);

    auto splash = std::make_unique<TStartupwindow>();
    splash->repaint();
    QApplication::processEvents();

    ReadIniSection(QStringLiteral("Ersterstart"));
    QScreen* screen = QGuiApplication::primaryScreen();
    OfferSmallMask(screen ? screen->geometry().width() : 1024);

    // The reference list, the record editor and the wait window lay themselves out from the
    // settings and fonts read above.
    CreateRecordEditorForms();

    mainForm->showMaximized();
    mainForm->repaint();
    splash.reset();

    RunFirstStartIfDue(*mainForm);

    app.exec();
    FreeRecordEditorForms();
    TInnerrec::FreeRecordSlots();
    tprintmask::FreePrintMask();
    mainForm.reset();
    DoneSettingsUnit();
    return 0;
}
