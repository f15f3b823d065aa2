// The browse window inside the main window: "&Pflege" opens it as a maximised MDI child, the
// status line and the record counts are the main window's, closing it takes its frame along.
#include "browse_fixture.h"

#include "core/mainform.h"
#include "records/browse/browsehost.h"
#include "records/browse/pflausw.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

using karto::test::BrowseTest;

namespace {

// Puts the browse window inside a real main window and follows it from menu command to closing.
// The fixture writes its own win.ini and points KARTO_WININI at it; the teardown takes back the
// variable, the program arguments and the font holder, which would otherwise carry over into later
// tests. The test answers the modal database choice, takes the new child out of the MDI area,
// changes the table through a second connection and closes the child again.
class InMainWindow : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        std::ofstream(dir.file("win.ini"), std::ios::binary)
            << "[Karto]\r\nProgrammverzeichnis=" << dir.path().string() << "\r\n";
        ::setenv("KARTO_WININI", dir.file("win.ini").c_str(), 1);
        SetProgramArguments(QStringList{"karto"});
    }
    void TearDown() override
    {
        BrowseTest::TearDown();
        SetFontHolder(nullptr);
        SetProgramArguments(std::nullopt);
        ::unsetenv("KARTO_WININI");
    }
};

TEST_F(InMainWindow, PflegeOpensTheChosenDatabaseAsAMaximisedChildOfTheMainWindow)
{
    std::string db = CreateDatabase("lit.dbf", {{{"AUTOR", "Mann"}, {"TITEL", "Zauberberg"}}});
    WriteIni("[Karto]\r\nErsterstart=0\r\nStandardschrift=Arial,9\r\nBsschrift=Arial,11,fett\r\n"
             "Vorsortierung=AUTOR\r\n\r\n[Datenbanken]\r\nDateien=1\r\nDatei1=" +
             db + "/Literatur\r\n\r\n[Druckmasken]\r\nDateien=1\r\nDatei1=" + dir.file("k.pmk") +
             "/Karte\r\n");
    RegisterBrowseWindow();
    TMainForm main(session);
    MainForm = &main;
    InstallPflegeCommand(main);
    main.show();
    ASSERT_TRUE(main.Pflege1->isEnabled());

    // Queued before trigger(), because the choice is modal and trigger() comes back only once it
    // is closed. The timer fires in the dialog's own event loop and presses its button.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<Tpfl_db_select*>(QApplication::activeModalWidget()))
            d->BitBtn1->click();
        else
            ADD_FAILURE() << "no database choice shown";
    });
    main.Pflege1->trigger();
    ASSERT_EQ(1, main.MDIChildCount());
    QMdiSubWindow* frame = main.ClientArea->subWindowList().front();
    auto* w = qobject_cast<TMDIChild*>(frame->widget());
    ASSERT_NE(nullptr, w);
    windows.push_back(w);
    WaitFor([&] { return w->LayoutDone == 1; });
    EXPECT_EQ(QStringLiteral("Pflege: Literatur"), w->windowTitle());
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(QList<TMDIChild*>{w}, Host().BrowseChildren());
    Host().SetStatusLine(QStringLiteral("Titel-Duplikat gefunden!"));
    EXPECT_EQ(QStringLiteral("Titel-Duplikat gefunden!"), main.Statusline->Caption());

    {
        // A separate table adds the second record, so the browse window learns of it only through
        // RefreshChildCounts(): one record created above plus this one gives "2 Datensätze". The
        // block closes the table before the count is taken.
        TTable other(session);
        other.SetTableName(db);
        other.Open();
        other.Append();
        other.FieldByName(QStringLiteral("AUTOR"))->SetAsString(QStringLiteral("Kafka"));
        other.Post();
    }
    main.RefreshChildCounts();
    EXPECT_EQ(QStringLiteral("2 Datensätze"), w->Panel3->Caption());

    // The child goes away through the event loop, hence the wait. MainForm is cleared afterwards
    // because it points at a local object.
    w->BitBtn5->click();
    WaitFor([&] { return main.MDIChildCount() == 0; });
    MainForm = nullptr;
}

} // namespace
