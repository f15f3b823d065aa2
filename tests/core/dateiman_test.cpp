/*
 * Drives the database list dialog through its click handlers while scripted answers stand in for
 * the user. The fixture creates real tables in a temporary directory and registers three of them,
 * so a test starts with the rows Eins, Zwei and Drei. Answers for message boxes and for the entry
 * dialog are queued before the handler is called, because the handler does not return until its
 * modal dialogs are closed. The checks compare the grid's rows with Settings and the INI text:
 * edits stay in the grid until it is saved, except that deleting a table's files unregisters it at
 * once.
 */
#include "core/dateiman.h"

#include "common/filelists.h"
#include "core/alibearb.h"
#include "support/program_dir_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

namespace fs = std::filesystem;
using platform::MessageResult;

const QString kLayoutMessage = QStringLiteral(
    "Bei dieser Datenbank handelt es sich nicht um eine Karto/Win-Datenbank. Benutzen Sie gegebenenfalls das "
    "Importmodul, um diese Daten zu importieren.");

class DatabaseManagerTest : public karto::test::ProgramDirTest {
protected:
    // The base class runs first because the tables and the INI file are written with what it sets
    // up. Reading the section back at the end is what fills Settings; without it the dialog would
    // have no rows to show.
    void SetUp() override
    {
        ProgramDirTest::SetUp();
        fs::create_directory(dataDir);
        for (const char* name : {"lit1", "lit2", "lit3", "lit4", "lit5"})
            CreateLiteratureTable(Data(name));
        // A sound table that opens without error but has only two fields, so a refusal can come
        // from the layout check alone.
        engine::TableDef other;
        other.fields = {engine::FieldDef::Text("Name", 20), engine::FieldDef::Memo("Memo1")};
        session.CreateTable(Data("fremd"), other);
        // 30 fields, but ISBN is not at position 25.
        engine::TableDef shifted = LiteratureTable();
        shifted.indexes.clear();
        // Dropping the first field and appending another keeps the count at 30 and moves the
        // fields in between one place forward. A check that only counts fields would accept this
        // table.
        shifted.fields.erase(shifted.fields.begin());
        shifted.fields.push_back(engine::FieldDef::Text("Extra", 4));
        session.CreateTable(Data("kurz"), shifted);
        // Plain text under a table's name: opening it fails, which takes a different path and
        // message than a wrong layout.
        karto::test::WriteFileBytes(Data("kaputt"), "keine Tabelle");
        // lit4 and lit5 exist on disk but are left unregistered, so tests can add them as new
        // entries.
        WriteIniWithDatabases({Data("lit1") + "/Eins", Data("lit2") + "/Zwei", Data("lit3") + "/Drei"});
        ASSERT_TRUE(ReadIniSection("Datenbanken"));
    }

    std::string Data(const std::string& stem) const { return dataDir + "/" + stem + ".dbf"; }

    // FormShow is called directly and fills the grid from Settings without showing a window.
    // Changes a test makes to Settings beforehand are therefore in the rows; later ones need
    // another FormShow.
    std::unique_ptr<TDateimanager1> Manager()
    {
        auto m = std::make_unique<TDateimanager1>(nullptr, session, QFont(QStringLiteral("Arial"), 9));
        m->FormShow();
        return m;
    }

    // The grid's rows as "path/description".
    static std::vector<std::string> Rows(const TDateimanager1& m)
    {
        std::vector<std::string> rows;
        for (int r = 0; r < m.RowCount(); ++r)
            rows.push_back((m.RowPath(r) + '/' + m.RowName(r)).toStdString());
        return rows;
    }

    // The entry dialog, once it shows, picks `file` of dataDir (none: cancels) with `alias`.
    void AnswerEntryDialog(const std::string& file, const QString& alias = QStringLiteral("Neu"))
    {
        // The callback runs only after this function has returned, when the click handler opens
        // the dialog. That is why file and alias are captured by value.
        karto::test::WhenModalShows<TAliasdialog>([this, file, alias](TAliasdialog& d) {
            if (file.empty()) {
                d.CancelBtn->click();
                return;
            }
            ASSERT_TRUE(d.DirectoryListBox1->SetDirectory(QString::fromStdString(dataDir)));
            ASSERT_TRUE(d.FileListBox1->SelectFile(QString::fromStdString(file)));
            d.Aliasedit->setText(alias);
            d.OKBtn->click();
        });
    }

    // Initialised from the fixture's temporary directory before SetUp runs; the directory itself
    // is created there.
    const std::string dataDir = tmp.file("Daten");
};

TEST_F(DatabaseManagerTest, ANewEntryStaysOnlyWhenItsTableOpensWithTheLiteratureLayout)
{
    struct Case {
        const char* file;
        QString message; // "" when the entry is accepted
        bool kept;
    };
    const Case cases[] = {
        {"fremd.dbf", kLayoutMessage, false},
        {"kurz.dbf", kLayoutMessage, false},
        {"kaputt.dbf", QStringLiteral(". Datenbank wird aus dem System entfernt."), false},
        {"lit4.dbf", QString(), true},
    };
    // One dialog serves the whole table of cases, and the expected rows grow only with an accepted
    // entry. A refused entry that left a row behind would also break the comparisons after it.
    std::unique_ptr<TDateimanager1> m = Manager();
    std::vector<std::string> rows = Rows(*m);
    for (const Case& c : cases) {
        if (!c.message.isEmpty())
            boxes.Expect(c.message, MessageResult::Ok);
        AnswerEntryDialog(c.file, QStringLiteral("Vier"));
        m->BitBtn2Click();
        if (c.kept)
            rows.push_back(dataDir + "/" + c.file + "/Vier");
        EXPECT_EQ(rows, Rows(*m)) << c.file;
    }
    // The third box belongs to kaputt.dbf. Its expectation names only the end of the text, so the
    // beginning is checked here and the error wording in between stays open.
    EXPECT_TRUE(boxes.Shown()[2].text.startsWith(QStringLiteral("Fehler: ")));
    EXPECT_EQ(3, Settings->DbCount) << "the grid is a working copy";
}

TEST_F(DatabaseManagerTest, CancelledEntryDialogsLeaveTheListAsItWas)
{
    std::unique_ptr<TDateimanager1> m = Manager();
    const std::vector<std::string> before = Rows(*m);
    AnswerEntryDialog("");
    m->BitBtn2Click();
    EXPECT_EQ(before, Rows(*m)) << "new row";

    // An entry whose directory is gone says so, and cancelling keeps it.
    Settings->AddDatabase(QString::fromStdString(tmp.file("weg") + "/alt.dbf"), QStringLiteral("Alt"));
    m->FormShow();
    const std::vector<std::string> withGone = Rows(*m);
    // Rows count from 0, so row 3 is the entry just added after the fixture's three.
    m->StringGrid1->setCurrentCell(3, 0);
    // The missing directory is reported first and the entry dialog still opens afterwards, so both
    // answers have to be queued.
    boxes.ExpectExact(QStringLiteral("Datei konnte nicht gefunden werden !"), MessageResult::Ok);
    AnswerEntryDialog("");
    m->BitBtn4Click();
    EXPECT_EQ(withGone, Rows(*m)) << "edited row";
}

TEST_F(DatabaseManagerTest, EditingTheThirdOfFiveRowsToABrokenTableRemovesExactlyThatRow)
{
    Settings->AddDatabase(QString::fromStdString(Data("lit4")), QStringLiteral("Vier"));
    Settings->AddDatabase(QString::fromStdString(Data("lit5")), QStringLiteral("Fünf"));
    std::unique_ptr<TDateimanager1> m = Manager();
    m->StringGrid1->setCurrentCell(1, 0);
    // lit3.dbf is already registered in row 2, and the edit is still taken: the same table may
    // appear twice in the list.
    AnswerEntryDialog("lit3.dbf", QStringLiteral("Drei neu"));
    m->BitBtn4Click();
    EXPECT_EQ(Data("lit3") + "/Drei neu", Rows(*m)[1]) << "an edit that opens is taken";

    // Rows 1 and 2 both pointed to lit3 until now. Only the old entry "Drei" may go, which shows
    // that removal works by position and not by path.
    m->StringGrid1->setCurrentCell(2, 0);
    boxes.Expect(QStringLiteral(". Datenbank wird aus dem System entfernt."), MessageResult::Ok);
    AnswerEntryDialog("kaputt.dbf");
    m->BitBtn4Click();
    EXPECT_EQ((std::vector<std::string>{Data("lit1") + "/Eins", Data("lit3") + "/Drei neu",
                                        Data("lit4") + "/Vier", Data("lit5") + "/Fünf"}),
              Rows(*m));
}

TEST_F(DatabaseManagerTest, RowsMoveUpAndDownButNotPastTheEnds)
{
    std::unique_ptr<TDateimanager1> m = Manager();
    struct Case {
        int row;
        bool up, down;
    };
    for (const Case& c : {Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
        m->StringGrid1->setCurrentCell(c.row, 0);
        EXPECT_EQ(c.up, m->BitBtn7->isEnabled()) << c.row;
        EXPECT_EQ(c.down, m->BitBtn8->isEnabled()) << c.row;
    }
    m->BitBtn7Click(); // row 2 up
    EXPECT_EQ(1, m->StringGrid1->currentRow()) << "the selection moves with the row";
    // After the first move the order is Eins, Drei, Zwei. Moving row 0 down swaps the first two
    // and gives Drei, Eins, Zwei.
    m->StringGrid1->setCurrentCell(0, 0);
    m->BitBtn8Click();
    EXPECT_EQ(
        (std::vector<std::string>{Data("lit3") + "/Drei", Data("lit1") + "/Eins", Data("lit2") + "/Zwei"}),
        Rows(*m));

    // No row is selected between the clicks, so the dialog has to keep a current row after a
    // removal for the next one to work.
    for (int i = 0; i < 3; ++i)
        m->BitBtn3Click();
    EXPECT_EQ(0, m->RowCount());
    EXPECT_FALSE(m->BitBtn7->isEnabled());
    EXPECT_FALSE(m->BitBtn8->isEnabled());
    m->BitBtn3Click(); // nothing left: nothing happens
    EXPECT_TRUE(fs::exists(Data("lit1"))) << "removing a row keeps the file";
}

TEST_F(DatabaseManagerTest, CtrlDeleteAsksRefusesATableInUseAndUnregistersADeletedOneAtOnce)
{
    std::unique_ptr<TDateimanager1> m = Manager();
    // The key press has to reach the dialog before the button's handler runs: CtrlDown is what
    // turns removing a row into deleting its files. The release must reset it, or the next plain
    // removal would delete files too.
    auto ctrlDelete = [&](int row) {
        m->StringGrid1->setCurrentCell(row, 0);
        QTest::keyPress(m->StringGrid1, Qt::Key_Control, Qt::ControlModifier);
        EXPECT_EQ(1, m->CtrlDown);
        m->BitBtn3Click();
        QTest::keyRelease(m->StringGrid1, Qt::Key_Control);
        EXPECT_EQ(0, m->CtrlDown);
    };
    const QString question = QStringLiteral("Datenbank wirklich physikalisch löschen ?");

    boxes.ExpectExact(question, MessageResult::No);
    ctrlDelete(1);
    EXPECT_EQ(3, m->RowCount());

    // An open handle keeps the table in use. It is released before the last attempt, which
    // otherwise would be refused like this one.
    auto inUse = session.Open(Data("lit2"));
    boxes.ExpectExact(question, MessageResult::Yes)
        .ExpectExact(QStringLiteral("Die Datenbank wird noch benutzt. Bitte schließen Sie alle Pflege-  und "
                                    "Abfragefenster."),
                     MessageResult::Ok);
    ctrlDelete(1);
    EXPECT_EQ(3, m->RowCount());
    EXPECT_TRUE(fs::exists(Data("lit2")));
    inUse.reset();

    boxes.ExpectExact(question, MessageResult::Yes)
        .ExpectExact(QStringLiteral("Datenbank weggeputzt."), MessageResult::Ok);
    ctrlDelete(1);
    EXPECT_EQ((std::vector<std::string>{Data("lit1") + "/Eins", Data("lit3") + "/Drei"}), Rows(*m));
    // The memo and index files belong to the table and have to disappear with it.
    for (const char* ext : {".dbf", ".dbt", ".mdx"})
        EXPECT_FALSE(fs::exists(dataDir + "/lit2" + ext)) << ext;
    ASSERT_EQ(2, Settings->DbCount) << "unregistered at once";
    // DbPaths counts from 1, and lit3 has moved up from place 3 to place 2.
    EXPECT_EQ(QString::fromStdString(Data("lit3")), Settings->DbPaths[2]);
    EXPECT_EQ(std::string::npos, Ini().find("lit2"));

    m->reject(); // cancel re-reads the list: the deleted table stays out
    EXPECT_EQ(2, Settings->DbCount);
}

TEST_F(DatabaseManagerTest, SaveWritesTheWorkingCopyAndCancelRestoresTheList)
{
    const Tdatenbank1 before = *Settings;
    const std::string iniBefore = Ini();
    {
        std::unique_ptr<TDateimanager1> m = Manager();
        m->StringGrid1->setCurrentCell(0, 0);
        m->BitBtn3Click();
        m->BitBtn8Click();
        m->reject();
        EXPECT_EQ(QDialog::Rejected, m->result());
    }
    EXPECT_TRUE(before == *Settings);
    EXPECT_EQ(iniBefore, Ini());

    std::unique_ptr<TDateimanager1> m = Manager();
    for (int i = 0; i < 3; ++i)
        m->BitBtn3Click();
    m->BitBtn1Click();
    EXPECT_EQ(QDialog::Accepted, m->result());
    EXPECT_EQ(0, Settings->DbCount);
    const std::string ini = Ini();
    // The count must follow the group's header directly, with CRLF line ends as in the file.
    const size_t group = ini.find("[Datenbanken]\r\nDateien=0\r\n");
    ASSERT_NE(std::string::npos, group);
    // The search stops at the next group's bracket. If this is the last group, find returns npos
    // and substr simply runs to the end of the text.
    EXPECT_EQ(std::string::npos, ini.substr(group, ini.find('[', group + 1) - group).find("Datei1="));
}

TEST_F(DatabaseManagerTest, ATwentyFirstEntryIsRefused)
{
    // The fixture registered three entries, so counting from 4 fills the list exactly to its
    // limit. All of them name the same table, since only their number matters.
    for (int i = 4; i <= kMaxDatabases; ++i)
        Settings->AddDatabase(QString::fromStdString(Data("lit4")), QStringLiteral("D%1").arg(i));
    std::unique_ptr<TDateimanager1> m = Manager();
    // No answer for the entry dialog is queued: the refusal has to come before that dialog opens.
    boxes.Expect(QStringLiteral("Es sind bereits 20 Datenbanken im System eingebunden."), MessageResult::Ok);
    m->BitBtn2Click();
    EXPECT_EQ(kMaxDatabases, m->RowCount());
}

} // namespace
