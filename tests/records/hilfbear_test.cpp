// The reference index editor on reference tables and literature databases built in the test.
#include "common/referencetables.h"
#include "records/reference/hilfbear.h"
#include "tests/records/browse_fixture.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace karto::test {
namespace {

using platform::MessageResult;

// Each test fills a reference table, opens it in a real editor window and triggers commands by
// their click handlers or by keys. Message boxes are scripted in advance through boxes, and the
// value dialog is replaced by a handler, so no command waits for a user. Results are read back
// from the editor's table, its status text and the databases.
class HilfbearTest : public BrowseTest {
protected:
    void TearDown() override
    {
        // The handler may hold a pointer to a local variable of the test, so it must not outlive
        // it. The editor goes before the base class because its table works on the session.
        SetReferenceValueDialog({});
        editor.reset();
        BrowseTest::TearDown();
    }

    // A reference table of `slot` holding these keys after its empty-key row (dropped when
    // withEmpty is false), opened in an editor the way the menu command does.
    Thilfbearb& Editor(ReferenceSlot slot, const std::vector<std::string>& keys, bool withEmpty = true)
    {
        // Closes the previous editor first, since a test with several cases rebuilds the same
        // table file while the old window would still have it open.
        editor.reset();
        TLDTable created(session);
        QString path = CreateReferenceTable(created, slot, QString::fromStdString(dir.path().string()),
                                            ReferenceCreation::Rebuild);
        TTable t(session);
        t.SetTableName(path.toStdString());
        t.Open();
        // A freshly opened table stands on its first record, here the empty-key row, so this
        // removes exactly that one.
        if (!withEmpty)
            t.Delete();
        for (const std::string& k : keys) {
            t.Append();
            // Addresses the key by position, so the helper works for every slot without knowing
            // the field name.
            t.FieldOfNo(0)->SetAsString(QString::fromStdString(k));
            t.Post();
        }
        t.Close();
        editor = std::make_unique<Thilfbearb>(nullptr, session, QFont(), QFont());
        editor->Table1->SetTableName(path.toStdString());
        // The tag decides the order in which Keys returns the rows; the order of appending shows
        // only in the record order.
        editor->Table1->SetIndexName(QString::fromStdString(ReferenceIndexTag(slot)));
        editor->Table1->Open();
        // Showing the window is what adds a missing empty-key row, so it belongs to the
        // preparation.
        editor->show();
        return *editor;
    }

    // The keys of the editor's table in its tag order.
    std::vector<std::string> Keys()
    {
        std::vector<std::string> out;
        TTable& t = *editor->Table1;
        // Remembers the record and returns to it afterwards, so a test can read the keys between
        // Go and a command without changing the row the command works on.
        uint32_t here = t.RecNo();
        for (t.First(); !t.Eof(); t.Next())
            out.push_back(t.FieldOfNo(0)->AsString().toStdString());
        t.GotoRecord(here);
        return out;
    }

    // A failed ASSERT in a helper leaves only the helper; the test itself continues with the next
    // line.
    void Go(const char* key) { ASSERT_TRUE(editor->Table1->FindKey(QString::fromUtf8(key))) << key; }

    // The reference value dialog as a user who types `text` and presses OK.
    void TypeInValueDialog(const char* text, ReferenceValueEdit* seen = nullptr)
    {
        // Writes and posts but does not call Edit, so it relies on the editor having put the row
        // into edit state before it opens the dialog. Both pointers are kept by the handler and
        // must stay valid until it is replaced or cleared.
        SetReferenceValueDialog([text, seen](QWidget*, TTable& table, const ReferenceValueEdit& edit) {
            if (seen)
                *seen = edit;
            table.FieldOfNo(0)->SetAsString(QString::fromUtf8(text));
            table.Post();
        });
    }

    std::unique_ptr<Thilfbearb> editor;
};

// The keys are appended as Berg, Adam and expected as Adam, Berg because they are read in tag
// order. The second case shows that an existing empty row is not doubled.
TEST_F(HilfbearTest, ShowingAddsTheEmptyKeyRowOnlyWhereItIsMissing)
{
    struct Case {
        bool withEmpty;
        std::vector<std::string> keys, shown;
    };
    const Case cases[] = {
        {false, {"Berg", "Adam"}, {"", "Adam", "Berg"}},
        {true, {"Berg", "Adam"}, {"", "Adam", "Berg"}},
        {false, {}, {}}, // a table without rows stays empty
    };
    for (const Case& c : cases) {
        Editor(kAuthorSlot, c.keys, c.withEmpty);
        EXPECT_EQ(Keys(), c.shown);
    }
}

TEST_F(HilfbearTest, DeleteRefusesValuesThatARecordStillCarries)
{
    CreateDatabase("eins.dbf", {{{"AUTOR", "Adam"}, {"SCHLAGW", "Kunst"}}});
    // Musik stands only in a further keyword field of the second database, so the check has to
    // look beyond both the first field and the first database to find it.
    CreateDatabase("zwei.dbf", {{{"AUTOR", "Adam"}, {"SCHLAGW5", "Musik"}, {"SCHLAGW", "Kunst"}}});
    struct Case {
        ReferenceSlot slot;
        const char* key;
        bool used;
        int databases; // registered databases for the case
    };
    const Case cases[] = {
        {kKeywordSlot, "Musik", true, 2}, // only in SCHLAGW5 of the last database
        {kKeywordSlot, "Tanz", false, 2}, {kAuthorSlot, "Adam", true, 2},
        {kAuthorSlot, "Berg", false, 2},  {kAuthorSlot, "", false, 2}, // every record has an author
        {kAuthorSlot, "Adam", false, 0},                               // without databases every value can go
        {kCatalogSlot, "", true, 2},                                   // every record's catalogue is empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in slot " + std::to_string(c.slot));
        // Both databases exist throughout; the count decides how many of them the editor
        // considers. With 0, Adam can be deleted although records still carry it.
        Settings->DbCount = static_cast<uint8_t>(c.databases);
        // All slots get the same five keys, so the key of every case exists, whichever slot it
        // uses.
        Editor(c.slot, {"Adam", "Berg", "Kunst", "Musik", "Tanz"});
        Go(c.key);
        std::vector<std::string> before = Keys();
        // The box opens inside the click, so its answer has to be scripted beforehand. Unused
        // values go without a question.
        if (c.used)
            boxes.Expect("noch in Ihren Datenbanken vorhanden", MessageResult::Ok);
        editor->LoeschenClick();
        std::vector<std::string> after = Keys();
        if (c.used) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(editor->StatusText(), "Referenzwert noch in Stammdatensätzen vorhanden!");
        } else {
            // Adds to the smaller side, as the sizes are unsigned and a subtraction could wrap
            // around.
            EXPECT_EQ(after.size() + 1, before.size());
            EXPECT_EQ(std::count(after.begin(), after.end(), c.key), 0);
            EXPECT_EQ(editor->StatusText(), "Referenzwert gelöscht.");
        }
    }
}

TEST_F(HilfbearTest, EditRenamesInTheTableAndOnRequestInEveryDatabase)
{
    struct Case {
        const char* from;
        const char* to;
        MessageResult answer;
        std::vector<std::string> keys;    // the reference table afterwards, in tag order
        std::vector<std::string> authors; // the database's AUTOR afterwards
    };
    // Renaming Adam to Berg, which already exists, leaves one Berg in the reference table, but the
    // database keeps both records and now holds Berg twice. Answering No changes the reference
    // table only. Ok marks the case without a question, where the value stays the same.
    const Case cases[] = {
        {"Adam",
         "Berg",
         MessageResult::Yes,
         {"", "Berg", "Zeh"},
         {"Berg", "Berg", "Zeh"}}, // one "Berg" stays
        {"Adam", "Zzz", MessageResult::Yes, {"", "Berg", "Zeh", "Zzz"}, {"Zzz", "Berg", "Zeh"}},
        {"Adam", "Abel", MessageResult::No, {"", "Abel", "Berg", "Zeh"}, {"Adam", "Berg", "Zeh"}},
        {"Adam",
         "Adam",
         MessageResult::Ok,
         {"", "Adam", "Berg", "Zeh"},
         {"Adam", "Berg", "Zeh"}}, // no question
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // Forgets the database registered by the case before, so the rename reaches just the one
        // created next.
        Settings->DbCount = 0;
        std::string db =
            CreateDatabase("eins.dbf", {{{"AUTOR", "Adam"}}, {{"AUTOR", "Berg"}}, {{"AUTOR", "Zeh"}}});
        Editor(kAuthorSlot, {"Zeh", "Adam", "Berg"});
        Go(c.from);
        ReferenceValueEdit seen{};
        TypeInValueDialog(c.to, &seen);
        if (c.answer != MessageResult::Ok)
            boxes.Expect("Referenzwert wirklich in allen Datenbanken ändern?", c.answer);
        // Only a Yes leads to the second box, which reports the finished rename.
        if (c.answer == MessageResult::Yes)
            boxes.Expect("In allen verfügbaren Datenbanken geändert.", MessageResult::Ok);
        editor->BearbeitenClick();
        EXPECT_EQ(seen.caption, "Referenz bearbeiten: Autor");
        EXPECT_EQ(seen.label, "Autor:");
        EXPECT_EQ(Keys(), c.keys);
        std::vector<std::string> authors;
        // Reads in record order, so the expected authors also show that each record was changed in
        // its place.
        auto cur = session.Open(db);
        for (cur->First(); !cur->Eof(); cur->Next())
            authors.push_back(cur->Field("AUTOR").AsText());
        EXPECT_EQ(authors, c.authors);
        // No edit may stay open on the table, not even when the value was left unchanged.
        EXPECT_EQ(editor->Table1->State(), TDataSetState::dsBrowse);
    }
}

TEST_F(HilfbearTest, ARenameThatFailsIsNotReportedAsDone)
{
    CreateDatabase("eins.dbf", {{{"AUTOR", "Adam"}}});
    // Points a registered path at a file that does not exist, so the rename in the databases
    // fails.
    Settings->DbPaths[1] = QString::fromStdString(dir.file("fehlt.dbf"));
    Editor(kAuthorSlot, {"Adam"});
    Go("Adam");
    TypeInValueDialog("Berg");
    boxes.Expect("Referenzwert wirklich", MessageResult::Yes);
    boxes.Expect("", MessageResult::Ok); // the engine's error
    boxes.Expect("Die Aktualisierung ist nicht vollständig.", MessageResult::Ok);
    // The failed rename dialog waits for the user to close it.
    QTimer::singleShot(800, [] {
        // Runs in the event loop of the modal dialog while the click below is still in progress;
        // the timer therefore has to be started before the click.
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    editor->BearbeitenClick();
    // Shows that the question, the error and the notice about the incomplete update all appeared.
    EXPECT_EQ(boxes.Pending(), 0u);
    for (const platform::MessageBoxRequest& r : boxes.Shown())
        EXPECT_FALSE(r.text.contains("In allen verfügbaren Datenbanken geändert."));
    // The reference table keeps the new value even though the databases could not be updated.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"", "Berg"}));
}

TEST_F(HilfbearTest, EditOfALockedRowShowsTheEngineErrorAndChangesNothing)
{
    Editor(kAuthorSlot, {"Adam"});
    // A second table object on the same file plays another user; its Edit holds the lock on Adam.
    TTable other(session);
    other.SetTableName(editor->Table1->TableName());
    other.SetIndexName(QStringLiteral("AUTOR"));
    other.Open();
    ASSERT_TRUE(other.FindKey(QStringLiteral("Adam")));
    other.Edit();
    Go("Adam");
    // If the dialog were reached despite the lock, Berg would appear among the keys below.
    TypeInValueDialog("Berg");
    boxes.Expect("Datensatz gesperrt", MessageResult::Ok);
    editor->BearbeitenClick();
    other.Cancel();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"", "Adam"}));
}

TEST_F(HilfbearTest, RemovingDuplicatesKeepsTheFirstOfEachKeyAndReportsTheCount)
{
    struct Case {
        std::vector<std::string> keys, after;
        const char* status;
    };
    std::vector<std::string> hundred;
    // With the empty row these make 100 records. The numbers all have four digits, from 1000 to
    // 1098, so tag order equals the order of appending and the expected list needs no sorting.
    for (int i = 0; i < 99; ++i)
        hundred.push_back("Wert " + std::to_string(1000 + i));
    std::vector<std::string> hundredShown = hundred;
    hundredShown.insert(hundredShown.begin(), "");
    // In the second case six keys hold three different values, so three rows go and the empty row
    // stays.
    const Case cases[] = {
        {hundred, hundredShown, "Entferne Dubletten ... 100% fertig. 0 gelöscht."},
        {{"b", "a", "b", "b", "a", "c"},
         {"", "a", "b", "c"},
         "Entferne Dubletten ... 100% fertig. 3 gelöscht."},
        {{"a", "a"}, {"", "a"}, "Entferne Dubletten ... 100% fertig. 1 gelöscht."},
    };
    for (const Case& c : cases) {
        Editor(kKeywordSlot, c.keys);
        editor->DublettenClick();
        EXPECT_EQ(Keys(), c.after);
        EXPECT_EQ(editor->StatusText(), c.status);
    }
}

TEST_F(HilfbearTest, KeysReachTheCommands)
{
    Editor(kAuthorSlot, {"Adam", "Berg"});
    // Typing into the quick search moves the table to the first matching key, and the Delete key
    // below then acts on that row.
    editor->Edit1->setText(QStringLiteral("Be"));
    EXPECT_EQ(editor->Table1->FieldOfNo(0)->AsString(), "Berg");
    QTest::keyClick(editor->DBGrid1, Qt::Key_Delete); // no database: deleted at once
    EXPECT_EQ(Keys(), (std::vector<std::string>{"", "Adam"}));
    TypeInValueDialog("Cäsar");
    Go("Adam");
    // The question comes even with no database registered. F6 is sent to the search input and
    // Delete to the grid, so both places pass on their keys.
    boxes.Expect("Referenzwert wirklich", MessageResult::No);
    QTest::keyClick(editor->Edit1, Qt::Key_F6); // the value changes in the table only
    EXPECT_EQ(Keys(), (std::vector<std::string>{"", "Cäsar"}));
}

} // namespace
} // namespace karto::test

namespace karto::test {
namespace {

TEST_F(HilfbearTest, TheQuickSearchCaptionWrapsIntoTheTwoLinesItHasRoomFor)
{
    Thilfbearb& e = Editor(kAuthorSlot, {"Adam"});
    const QFontMetrics metrics(e.Label1->font());
    // Measures the caption as the label wraps it: its own width, ample height, and the mnemonic
    // sign not counted as a character.
    const QRect text = metrics.boundingRect(QRect(0, 0, e.Label1->width(), 1000),
                                            Qt::TextWordWrap | Qt::TextShowMnemonic, e.Label1->text());
    EXPECT_GT(text.height(), metrics.lineSpacing()) << "two lines";
    EXPECT_LE(text.height(), e.Label1->height());
    // A single word wider than the label cannot be wrapped and would show up here as excess width.
    EXPECT_LE(text.width(), e.Label1->width());
}

} // namespace
} // namespace karto::test
