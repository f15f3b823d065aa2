// The system information: record counts of the registered databases and the reference tables,
// read again on each selection; Wandler's version and filters through the built library, and
// nothing without it; the engine page's rows.
#include "common/referencetables.h"
#include "core/sysinfo.h"
#include "support/program_dir_fixture.h"

#include <QLabel>
#include <QTabBar>
#include <QTableWidget>

namespace karto::test {
namespace {

const std::string kWandler = std::string(KARTO_BINARY_DIR) + "/bin/libwandler.so";

// Builds small tables in progDir through one engine session and gives that same session to the
// dialogs, so a cursor a test keeps open in db meets the dialog's own attempts to open the table.
class SysinfoTest : public ProgramDirTest {
protected:
    // Creates a table with one text field and no index tag, and returns its path for entry in
    // Settings; 0 records gives an empty table.
    std::string MakeTable(const std::string& name, int records)
    {
        const std::string path = progDir + "/" + name;
        db.CreateTable(path, engine::TableDef{{engine::FieldDef::Text("NAME", 10)}, {}, "DBWINUS0"}, true);
        AddRecords(path, records);
        return path;
    }
    // Appends to an existing table, so a test can change a count after the dialog has read it. The
    // names restart at "0" on each call and may repeat, which is harmless without a tag. The
    // cursor ends with the function and leaves the table free for an exclusive open.
    void AddRecords(const std::string& path, int records)
    {
        auto c = db.Open(path);
        for (int i = 0; i < records; ++i) {
            c->Append();
            c->SetField("NAME", engine::Value::Text(std::to_string(i)));
            c->Post();
        }
    }
    // Reference table of slot s gets s + 1 records.
    void MakeReferenceTables()
    {
        // A different count for each slot makes a label that shows the wrong table's number fail.
        for (ReferenceSlot slot : kAllReferenceSlots) {
            const std::string path = MakeTable(ReferenceFileName(slot).toStdString(), slot + 1);
            Settings->RefTablePaths[slot] = QString::fromStdString(path);
        }
    }
    // QTableWidget returns null for a cell that was never filled; it reads as empty text here, so
    // the two cannot be told apart.
    static QString Cell(QTableWidget* grid, int row, int column)
    {
        QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }
    // The default path leads to no library, so tests of the other pages do not depend on Wandler.
    std::unique_ptr<TSysinfodlg> Dialog(const std::string& library = "/nonexistent/libwandler.so")
    {
        return std::make_unique<TSysinfodlg>(nullptr, db, QFont(QStringLiteral("Arial"), 8), library);
    }

    engine::Session db;
};

TEST_F(SysinfoTest, DatabasePageListsEachDatabaseWithItsCountWhenShown)
{
    const std::vector<std::pair<QString, int>> dbs = {{"Bücher", 3}, {"Leer", 0}, {"Aufsätze", 12}};
    Settings->DbCount = uint8_t(dbs.size());
    for (size_t i = 0; i < dbs.size(); ++i) {
        Settings->DbNames[int(i) + 1] = dbs[i].first;
        // Settings numbers the databases from 1: the table db0.dbf goes to entry 1 and appears in
        // grid row 1, below the header.
        Settings->DbPaths[int(i) + 1] =
            QString::fromStdString(MakeTable("db" + std::to_string(i) + ".dbf", dbs[i].second));
    }
    auto dialog = Dialog();
    dialog->show();
    ASSERT_EQ(dialog->StringGrid1->rowCount(), 4);
    EXPECT_EQ(Cell(dialog->StringGrid1, 0, 0), QStringLiteral("Beschreibung"));
    EXPECT_EQ(Cell(dialog->StringGrid1, 0, 1), QStringLiteral("Datensätze"));
    for (size_t i = 0; i < dbs.size(); ++i) {
        EXPECT_EQ(Cell(dialog->StringGrid1, int(i) + 1, 0), dbs[i].first);
        EXPECT_EQ(Cell(dialog->StringGrid1, int(i) + 1, 1), QString::number(dbs[i].second));
    }

    // No database: the header row only.
    Settings->DbCount = 0;
    // A tab bar signals only a change of index, so the test leaves page 0 and comes back to have
    // the list read again.
    dialog->TabSet->setCurrentIndex(3);
    dialog->TabSet->setCurrentIndex(0);
    EXPECT_EQ(dialog->StringGrid1->rowCount(), 1);
}

TEST_F(SysinfoTest, ReferencePageCountsAgainOnEachSelectionAndStopsAtATableHeldExclusively)
{
    MakeReferenceTables();
    auto dialog = Dialog();
    dialog->show();
    dialog->TabSet->setCurrentIndex(1);
    const QString names[] = {"Autoren", "Titel",       "Zeitschrift / Reihe",
                             "Verlag",  "Schlagworte", "Standort",
                             "Katalog", "Thesaurus"};
    // Slot behind each row, as the page's order differs from the slot order: row 3, the
    // publishers, is slot 7 and so shows 8 records.
    const int slotOf[] = {0, 1, 2, 7, 5, 4, 3, 6};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(dialog->RefNameLabels[size_t(i)]->text(), names[i]);
        EXPECT_EQ(dialog->RefCountLabels[size_t(i)]->text(), QString::number(slotOf[i] + 1)) << i;
    }

    // The publisher table had 8 records from MakeReferenceTables, so the next selection must show
    // 18.
    AddRecords(Settings->RefTablePaths[kPublisherSlot].toStdString(), 10);
    dialog->TabSet->setCurrentIndex(0);
    dialog->TabSet->setCurrentIndex(1);
    EXPECT_EQ(dialog->RefCountLabels[3]->text(), QStringLiteral("18"));

    // The pack dialog holds the journal table: the engine's message, and the rows below stay.
    auto held = db.Open(Settings->RefTablePaths[kJournalSlot].toStdString(), engine::ShareMode::Exclusive);
    // Emptied first, so that a number found afterwards comes from the new count and not from the
    // earlier selection.
    for (QLabel* label : dialog->RefCountLabels)
        label->clear();
    dialog->TabSet->setCurrentIndex(0);
    // Must be set before the tab changes, because the message comes up while the page is being
    // filled.
    boxes.Expect(QStringLiteral("exklusiv"), platform::MessageResult::Ok);
    dialog->TabSet->setCurrentIndex(1);
    // Row 1 was counted before the held table in row 2 stopped the run; rows 2 and 3 keep the
    // empty text set above.
    EXPECT_EQ(dialog->RefCountLabels[1]->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog->RefCountLabels[2]->text(), QString());
    EXPECT_EQ(dialog->RefCountLabels[3]->text(), QString());
}

TEST_F(SysinfoTest, LibraryPageShowsWandlersVersionAndFiltersOrNothingWithoutIt)
{
    struct Case {
        std::string library;
        QString version;
        int rows;
    };
    // The rows include the header: 5 means four filters, 1 means none. The second path lies in the
    // temporary directory, where no such file is created.
    const Case cases[] = {
        {kWandler, QStringLiteral("Karto/Win Import- und Exportfilter DLL, Version 0.90.002 vom 24.01.1997"),
         5},
        {tmp.file("libwandler.so"), QString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        auto dialog = Dialog(c.library);
        // The dialog is neither shown nor switched to this page, so version and filters must
        // already be there after construction.
        EXPECT_EQ(dialog->VersionLabel->text(), c.version);
        ASSERT_EQ(dialog->StringGrid2->rowCount(), c.rows);
        EXPECT_EQ(Cell(dialog->StringGrid2, 0, 1), QStringLiteral("Für Import"));
        if (c.rows == 5) {
            EXPECT_EQ(Cell(dialog->StringGrid2, 1, 0), QStringLiteral("Karto (Windows)"));
            EXPECT_EQ(Cell(dialog->StringGrid2, 1, 2), QStringLiteral("Ja"));
            EXPECT_EQ(Cell(dialog->StringGrid2, 4, 0), QStringLiteral("Zarvo`s Daten"));
            EXPECT_EQ(Cell(dialog->StringGrid2, 4, 1), QStringLiteral("Ja"));
            EXPECT_EQ(Cell(dialog->StringGrid2, 4, 2), QStringLiteral("Nein"));
        }
    }
    // Read directly, a missing library gives an empty result and no exception.
    const WandlerInfo absent = ReadWandlerInfo(tmp.file("libwandler.so"));
    EXPECT_FALSE(absent.Loaded);
    EXPECT_EQ(absent.FilterCount, 0);
    EXPECT_FALSE(absent.HasCapacities);
}

TEST_F(SysinfoTest, EnginePageHasItsRowsAndCountsTheOpenTables)
{
    struct Flag {
        uint8_t value;
        const char* text;
    };
    // Only 1 and 0 have a word; other values, tried with 2 and 255, give empty text.
    for (const Flag& f : {Flag{1, "Ja"}, Flag{0, "Nein"}, Flag{2, ""}, Flag{255, ""}})
        EXPECT_EQ(FlagText(f.value), QString::fromUtf8(f.text)) << int(f.value);
    // Hour and minute are not padded with zeros: 9 and 5 give "9:5".
    EXPECT_EQ(VersionTimeText(9, 5), QStringLiteral("9:5"));
    EXPECT_EQ(VersionTimeText(13, 40), QStringLiteral("13:40"));

    // Taken before this test opens its tables, as a baseline: the later checks compare
    // differences, so cursors that were already open do not matter.
    const auto before = EngineInfoRows();
    // Stops the test on a wrong size, since the checks below index up to row 34.
    ASSERT_EQ(before.size(), 35u);
    const std::pair<int, const char*> texts[] = {{0, "Eigenschaft"},
                                                 {2, "     EngineVersion"},
                                                 {5, "     Versionszeit"},
                                                 {13, "     Sprachtreiber"},
                                                 {21, "     Anzahl Datensatzzeiger"},
                                                 {28, "     Session - ID"},
                                                 {34, "     Lokales Verzeichnis"}};
    for (const auto& [row, text] : texts)
        EXPECT_EQ(before[size_t(row)].first, QString::fromUtf8(text)) << row;
    EXPECT_EQ(before[13].second, QStringLiteral("DBWINUS0"));
    EXPECT_EQ(before[32].second, QStringLiteral("0 sek"));

    const std::string path = MakeTable("offen.dbf", 1);
    // MakeTable has already released its own cursor, so just these two count, and both are on the
    // same table.
    auto first = db.Open(path);
    auto second = db.Open(path);
    const auto after = EngineInfoRows();
    EXPECT_EQ(after[20].second.toInt(), before[20].second.toInt() + 1); // one more table open
    EXPECT_EQ(after[21].second.toInt(), before[21].second.toInt() + 2); // through two cursors
    // Rows 21 and 31 must agree on the number of cursors.
    EXPECT_EQ(after[31].second, after[21].second);

    auto dialog = Dialog();
    dialog->show();
    dialog->TabSet->setCurrentIndex(3);
    // The 35 rows already contain the header as row 0, so grid rows and EngineInfoRows share their
    // numbering.
    ASSERT_EQ(dialog->StringGrid3->rowCount(), 35);
    EXPECT_EQ(Cell(dialog->StringGrid3, 1, 0), QStringLiteral("Systemversion"));
    EXPECT_EQ(Cell(dialog->StringGrid3, 13, 1), QStringLiteral("DBWINUS0"));
}

} // namespace
} // namespace karto::test
