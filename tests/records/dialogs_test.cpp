// The sort dialog and the database choice, driven as a user would.
#include "browse_fixture.h"

#include "records/browse/browsehost.h"
#include "records/browse/pflausw.h"
#include "records/browse/sortier.h"

#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using karto::test::BrowseTest;
using karto::test::Fields;
using platform::MessageResult;

namespace {

// The records are C, A, B by author, and each field sorts them differently: by AUTOR record 2
// comes first, by TITEL and STATUS record 3, and without a tag record 1. The first row therefore
// shows which kind of order is in use.
std::vector<Fields> Books()
{
    return {{{"AUTOR", "C"}, {"TITEL", "b"}, {"STATUS", "z"}},
            {{"AUTOR", "A"}, {"TITEL", "c"}, {"STATUS", "y"}},
            {{"AUTOR", "B"}, {"TITEL", "a"}, {"STATUS", "x"}}};
}

class SortDialog : public BrowseTest {};

TEST_F(SortDialog, EachButtonSortsTheWindowByItsTag)
{
    CreateDatabase("lit.dbf", Books());
    TMDIChild* w = Open(1);
    TTable* t = w->Table1();
    // Each pass opens a new dialog on the tag that the previous pass set, so the preselected
    // button is checked against a different tag each time.
    for (int i = 0; i < Tsortschirm::kButtons; ++i) {
        SCOPED_TRACE(i);
        QString before = t->IndexName();
        Tsortschirm d(&w->Data());
        d.SortTarget = Tsortschirm::kWindow;
        d.show();
        EXPECT_EQ(Tsortschirm::ButtonOfTag(before), d.RadioGroup1->ItemIndex());
        d.RadioGroup1->Buttons()[i]->click();
        d.BitBtn1->click();
        EXPECT_EQ(QDialog::Accepted, d.result());
        EXPECT_EQ(Tsortschirm::TagOfButton(i), t->IndexName());
    }
    EXPECT_EQ(QString(), t->IndexName()); // the last button: record order
    t->First();
    EXPECT_EQ(QStringLiteral("C"), Field(t, "AUTOR"));
    t->SetIndexName(QStringLiteral("STATUS"));
    t->First();
    // STATUS "x" is the lowest value and belongs to author B.
    EXPECT_EQ(QStringLiteral("B"), Field(t, "AUTOR"));

    // A tag of the quick search is none of the buttons: nothing selected, OK changes nothing.
    t->SetIndexName(QStringLiteral("SCHLAGW"));
    Tsortschirm d(&w->Data());
    d.show();
    // With no button selected OK has nothing to apply, so the tag must survive it.
    EXPECT_EQ(-1, d.RadioGroup1->ItemIndex());
    d.BitBtn1->click();
    EXPECT_EQ(QStringLiteral("SCHLAGW"), t->IndexName());
    // None of the sorts above may reach the setting: sorting a window and choosing the default are
    // separate modes.
    EXPECT_EQ(QStringLiteral("AUTOR"), Settings->DefaultSort);
}

TEST_F(SortDialog, DefaultSortModeChangesOnlyTheSettingWhichNewWindowsFollow)
{
    CreateDatabase("lit.dbf", Books());
    TMDIChild* w = Open(1);
    Tsortschirm d(&w->Data());
    // In this mode OK writes Settings->DefaultSort and leaves the tag of the open window alone.
    d.SortTarget = Tsortschirm::kDefaultSort;
    d.show();
    EXPECT_EQ(0, d.RadioGroup1->ItemIndex()); // AUTOR
    d.RadioGroup1->Buttons()[10]->click();    // "&Unsortiert"
    d.BitBtn1->click();
    EXPECT_EQ(QString(), Settings->DefaultSort);
    EXPECT_EQ(QStringLiteral("AUTOR"), w->Table1()->IndexName());
    // The setting is read when a window opens, so this second window comes up in record order
    // while the first keeps AUTOR.
    TMDIChild* unsorted = Open(1);
    EXPECT_EQ(QString(), unsorted->Table1()->IndexName());
    EXPECT_EQ(QStringLiteral("C"), Field(unsorted->Table1(), "AUTOR"));
    unsorted->SaveAll();
    // SetUp wrote AUTOR into the file, so the empty value shows that SaveAll replaced it.
    EXPECT_NE(std::string::npos, Ini().find("Vorsortierung=\r\n"));
}

class DatabaseChoice : public BrowseTest {};

TEST_F(DatabaseChoice, ListsTheDatabasesOnceAndOpensTheChosenOne)
{
    CreateDatabase("eins.dbf", Books());
    CreateDatabase("zwei.dbf", Books());
    CreateDatabase("drei.dbf", Books());
    Settings->NextIsQueryWindow = 1;
    Tpfl_db_select d;
    d.show();
    d.hide();
    d.show();
    // Showing the dialog twice must not append the list again, which would give six buttons.
    ASSERT_EQ(3, d.RadioGroup1->Buttons().size());
    EXPECT_EQ(0, d.RadioGroup1->ItemIndex());
    EXPECT_EQ(QStringLiteral("zwei.dbf"), d.RadioGroup1->Buttons()[1]->text());
    EXPECT_EQ(0, Settings->NextIsQueryWindow);
    d.RadioGroup1->Buttons()[1]->click();
    d.BitBtn1->click();
    EXPECT_EQ(QDialog::Accepted, d.result());
    // Databases are numbered from 1 and buttons from 0, so button 1 stands for database 2.
    EXPECT_EQ(2, Settings->CurrentDb);
    QList<TMDIChild*> opened = Host().BrowseChildren();
    ASSERT_EQ(1, opened.size());
    // The dialog created this window, not the fixture. Track registers it so that TearDown deletes
    // it.
    Track(opened.front());
    EXPECT_EQ(QStringLiteral("Pflege: zwei.dbf"), opened.front()->windowTitle());
    EXPECT_EQ(Settings->DbPaths[2].toStdString(), opened.front()->Table1()->TableName());

    // An entry without a path opens nothing.
    Settings->DbPaths[3] = QString();
    Tpfl_db_select broken;
    broken.show();
    // Button 2 belongs to database 3, whose path has just been cleared.
    broken.RadioGroup1->Buttons()[2]->click();
    boxes.ExpectExact(QStringLiteral("Keine gültige Datenbank. Erstellen Sie eine neue über "
                                     "Hilfsprogramme\\Neue Datenbank erstellen ."),
                      MessageResult::Ok);
    broken.BitBtn1->click();
    // The one window is still that of zwei.dbf, so the refused choice added none.
    EXPECT_EQ(1, Host().BrowseChildren().size());

    Settings->DbCount = 0;
    boxes.ExpectExact(QStringLiteral("Keine Datenbank im System verfügbar. Kann Pflege nicht starten."),
                      MessageResult::Ok);
    ShowDatabaseChoice(nullptr);
}

} // namespace
