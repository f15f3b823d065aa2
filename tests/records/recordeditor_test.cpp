// The record editor's work on the data: carry-over, year and date checks, saving with the
// duplicate-title question and the reference additions, and answer rows with their database rows.
#include "records/editor/recordeditor.h"

#include "editor_fixture.h"

#include <QRegularExpression>

namespace {

using namespace karto::test;
using platform::MessageResult;
using platform::ScriptedMessageBoxes;

// Shared ground for the tests of the editor's work on data: a form is a plain EditorValues, tables
// lie in a temporary directory, and a fake browse window and a test host stand in for the program
// around the editor. gtest builds a new fixture object for each test, so tables and status texts
// do not pass from one test to the next.
class RecordEditorTest : public testing::Test {
protected:
    // Starts from a spin edit of "0" and lays the given texts over it, so a case that names
    // SpinEdit1 wins over the preset. Each name must be one that InputByName knows, because its
    // result is dereferenced at once.
    EditorValues Values(const Fields& fields)
    {
        EditorValues v;
        v[EditorInput::SpinEdit1] = QStringLiteral("0");
        for (const auto& [name, text] : fields)
            v[*InputByName(name)] = text;
        return v;
    }

    // Declared first and therefore destroyed last: the directory outlives the settings and the
    // host, which may refer to it.
    TempDir dir_;
    SettingsScope settings_;
    TestHost host_;
};

TEST_F(RecordEditorTest, CarryOverKeepsTheGroupsWhoseFlagIsSet)
{
    // Each input is filled with its own name, so a value that survives says which input it came
    // from and the expected text follows from the name alone.
    EditorValues filled;
    for (EditorInput input : AllInputs())
        filled[input] = QLatin1String(InputInfo(input).name);
    filled[EditorInput::SpinEdit1] = QStringLiteral("3");

    struct Case {
        const char* name;
        std::array<bool, 17> flags;
        QStringList kept;
    } cases[] = {
        {"all clear", {}, {}},
        {"first start",
         {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1},
         {"editautor", "editautor1", "editzeitschrift", "editissn", "editband", "editjahrgang",
          "editzeitschr1", "editjahr", "editerscheinungsort", "Editverlag", "editstandort", "Editkatalog",
          "Editstatus", "Editaufgenommenvon", "Editaufgenommenam"}},
        {"all set",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         [] {
             // An input with keepGroup 0 belongs to no group. It is left out here, so the test
             // demands that it is emptied even when all 17 flags are set.
             QStringList all;
             for (EditorInput input : AllInputs())
                 if (InputInfo(input).keepGroup != 0)
                     all << QLatin1String(InputInfo(input).name);
             return all;
         }()},
    };
    for (const Case& c : cases) {
        EditorValues v = filled;
        ClearForNewRecord(v, c.flags);
        for (EditorInput input : AllInputs()) {
            QString name = QLatin1String(InputInfo(input).name);
            // Kept inputs still hold their name and the others are empty. The spin edit is the
            // exception: it goes from "3" back to "0" whatever the flags say, as it must hold a
            // number.
            QString expected = c.kept.contains(name) ? name : QString();
            if (input == EditorInput::SpinEdit1)
                expected = QStringLiteral("0");
            EXPECT_EQ(v[input], expected) << c.name << ": " << name.toStdString();
        }
    }
}

TEST_F(RecordEditorTest, YearAndDateInputsAreCheckedOnLeaving)
{
    // The two checks treat bad input differently. A refused year is replaced by "0", while a
    // refused date stays as typed so the user can correct it. Blank input is not refused: it
    // becomes "0" or today's date. Two-digit years turn over between 29 and 30: "1.2.29" gives
    // 2029, "31.12.30" gives 1930.
    struct Case {
        bool date;
        const char* typed;
        const char* becomes;
        bool refused;
    } cases[] = {
        {false, "", "0", false},
        {false, "1995", "1995", false},
        {false, "19a5", "0", true},
        {false, "-195", "0", true},
        {false, " 195", "0", true},
        {true, "", "05.03.2024", false},
        {true, "   ", "05.03.2024", false},
        {true, "1.2.1995", "01.02.1995", false},
        {true, "01.02.95", "01.02.1995", false},
        {true, "1.2.29", "01.02.2029", false},
        {true, "31.12.30", "31.12.1930", false},
        {true, "1/2/1995", "1/2/1995", true},
        {true, "31.02.2001", "31.02.2001", true},
        {true, "heute", "heute", true},
        {true, "1.2.", "1.2.", true},
    };
    for (const Case& c : cases) {
        CheckedText r = c.date ? CheckDate(c.typed, kToday) : CheckYear(c.typed);
        EXPECT_EQ(r.text, QString::fromUtf8(c.becomes)) << c.typed;
        EXPECT_EQ(r.refused, c.refused) << c.typed;
    }
}

TEST_F(RecordEditorTest, SaveRefusesWhatTheFieldsCannotTakeAndWritesNothing)
{
    std::string db = CreateDatabase(dir_, "lit.dbf", {});
    FakeBrowseWindow window(db);
    RecordEditor editor(host_);
    // One fault per case, so the message shows which check spoke: a date with slashes, a letter in
    // the year, 73 characters for the 72 of TITEL, and a letter that Windows-1252 does not have.
    struct Case {
        Fields fields;
        const char* message;
    } cases[] = {
        {{{"edittitel", "A"}, {"Editaufgenommenam", "1/2/1995"}}, "kein gültiges Datum"},
        {{{"edittitel", "A"}, {"editjahr", "19x5"}}, "nur numerische Daten"},
        {{{"edittitel", QString(73, QLatin1Char('x'))}}, "Feld TITEL ist länger als die 72 Zeichen"},
        {{{"editautor", QStringLiteral("Čapek")}}, "Feld AUTOR enthält ein Zeichen"},
    };
    for (const Case& c : cases) {
        editor.Begin(&window, EditorMode::New);
        EditorValues v = Values(c.fields);
        editor.RecordChanged = true;
        ScriptedMessageBoxes boxes;
        boxes.Expect(QString::fromUtf8(c.message), MessageResult::Ok);
        EXPECT_FALSE(editor.SaveRecord(v)) << c.message;
        // The flag has to survive a refused save, otherwise the input still in the form would
        // count as saved.
        EXPECT_TRUE(editor.RecordChanged);
        EXPECT_EQ(v, Values(c.fields)) << "the form keeps its input";
        EXPECT_EQ(host_.status, QStringLiteral("Datensatz NICHT abgespeichert."));
        editor.End();
    }
    // Counted once after the loop: the database began empty, so a single row written by one of the
    // four attempts would show here.
    EXPECT_TRUE(Rows(db).isEmpty());
}

TEST_F(RecordEditorTest, NewRecordWithATitleAlreadyThereIsSavedOnlyWhenTheUserSaysSo)
{
    // A duplicate means TITEL and TITEL1 both match, compared with letter case but without
    // trailing blanks. "Faust"/"Teil 3" is therefore new, while "Faust "/"Teil 2 " meets the
    // second record. Where asks is false the answer is not used.
    struct Case {
        const char* title;
        const char* title1;
        bool asks;
        MessageResult answer;
        bool saved;
    } cases[] = {
        {"Faust", "Teil 2", true, MessageResult::Yes, true},
        {"Faust", "Teil 2", true, MessageResult::No, false},
        {"Faust", "", true, MessageResult::No, false},         // the first record of the title
        {"Faust", "Teil 3", false, MessageResult::Ok, true},   // another continuation
        {"faust", "Teil 2", false, MessageResult::Ok, true},   // another letter case
        {"Faust ", "Teil 2 ", true, MessageResult::No, false}, // trailing blanks are not stored
    };
    for (const Case& c : cases) {
        // A directory per case, since a case that saves adds a fourth record and would spoil the
        // count and the duplicate check of the next one.
        TempDir caseDir;
        std::string db = CreateDatabase(caseDir, "dup.dbf",
                                        {{{"TITEL", "Faust"}, {"AUTOR", "Goethe"}},
                                         {{"TITEL", "Faust"}, {"TITEL1", "Teil 2"}, {"AUTOR", "Goethe"}},
                                         {{"TITEL", "Anton"}}});
        {
            // Window and editor live in an inner block, so they are gone before the rows are
            // counted from the file below.
            FakeBrowseWindow window(db);
            // Starting without an index gives the later check its meaning: the title order found
            // after saving must have been set by the editor, and it is expected after a "No" as
            // well.
            window.table1->SetIndexName(QString()); // the browse window's own order
            RecordEditor editor(host_);
            editor.Begin(&window, EditorMode::New);
            EditorValues v = Values({{"edittitel", c.title}, {"Edittitel1", c.title1}, {"editautor", "Neu"}});
            editor.RecordChanged = true;
            ScriptedMessageBoxes boxes;
            if (c.asks)
                boxes.ExpectExact(QString::fromUtf8(EditorTexts::kDuplicateTitle), c.answer);
            EXPECT_EQ(editor.SaveRecord(v), c.saved) << c.title << "/" << c.title1;
            EXPECT_EQ(window.table1->IndexName().toUpper(), QStringLiteral("TITEL"))
                << "browse shows title order";
            // After "No" the input still counts as unsaved; after a save the flag is cleared.
            EXPECT_EQ(!c.saved, editor.RecordChanged);
            editor.End();
        }
        EXPECT_EQ(Rows(db).size(), c.saved ? 4 : 3) << c.title << "/" << c.title1;
    }
}

TEST_F(RecordEditorTest, SavingANewRecordWritesEveryInputAndEmptiesTheFormForTheNext)
{
    std::string db = CreateDatabase(dir_, "lit.dbf", {});
    FakeBrowseWindow window(db);
    RecordEditor editor(host_);
    // SaveRecord empties the form it was given, in place, by the carry-over rule. With this flag
    // set the author stays for the next record, while title and memo are cleared.
    Settings->KeepContents[1] = 1; // authors
    editor.Begin(&window, EditorMode::New);
    EditorValues v = Values({{"editautor", "Kafka, Franz"},
                             {"edittitel", "Der Proceß"},
                             {"editjahr", ""},
                             {"Editaufgenommenam", ""},
                             {"SpinEdit1", "2"},
                             {"Dbmemo1", "Zeile 1\nZeile 2"},
                             {"Editschlagwort8", "Roman"}});
    editor.RecordChanged = true;
    ASSERT_TRUE(editor.SaveRecord(v));
    EXPECT_EQ(host_.status, QStringLiteral("Datensatz abgespeichert"));
    EXPECT_EQ(host_.recounts, 1);
    EXPECT_EQ(window.count, QStringLiteral("1 Datensätze"));
    EXPECT_GE(window.flushes, 1);
    EXPECT_EQ(v[EditorInput::editautor], QStringLiteral("Kafka, Franz"));
    EXPECT_EQ(v[EditorInput::edittitel], QString());
    EXPECT_EQ(v[EditorInput::Dbmemo1], QString());

    auto t = OpenTable(db);
    EXPECT_EQ(t->FieldByName("TITEL")->AsString(), QStringLiteral("Der Proceß"));
    EXPECT_EQ(t->FieldByName("JAHR")->AsInteger(), 0);
    // Belongs with the line above: a blank year is stored as a real 0, and reading the integer
    // alone might not tell that from an empty field.
    EXPECT_FALSE(t->FieldByName("JAHR")->IsNull());
    EXPECT_EQ(t->FieldByName("AM")->AsDate(), kToday);
    EXPECT_EQ(t->FieldByName("AUFLAGE")->AsInteger(), 2);
    // Line breaks are stored as CR LF and come back from LoadValues as the bare LF the form uses,
    // so loading and saving again does not alter the memo.
    EXPECT_EQ(t->FieldByName("MEMO1")->AsString(), QStringLiteral("Zeile 1\r\nZeile 2"));
    EXPECT_EQ(t->FieldByName("SCHLAGW8")->AsString(), QStringLiteral("Roman"));
    EXPECT_EQ(LoadValues(*t)[EditorInput::Dbmemo1], QStringLiteral("Zeile 1\nZeile 2"));
}

TEST_F(RecordEditorTest, TitleAndCatalogueAdditionsAddOnlyWhatTheirTableLacks)
{
    TLDTable maker;
    QString titles = CreateReferenceTable(maker, kTitleSlot, QString::fromStdString(dir_.path().string()),
                                          ReferenceCreation::FirstStart);
    QString catalogue = CreateReferenceTable(
        maker, kCatalogSlot, QString::fromStdString(dir_.path().string()), ReferenceCreation::FirstStart);
    {
        // Seeds "Faust" in a block of its own, so this table is closed before the editor looks
        // into the same file.
        auto t = OpenTable(titles.toStdString());
        t->Append();
        t->FieldByName("TITEL")->SetAsString("Faust");
        t->Post();
    }
    std::string db = CreateDatabase(dir_, "lit.dbf", {});
    FakeBrowseWindow window(db);
    RecordEditor editor(host_);
    editor.Begin(&window, EditorMode::New);
    editor.Additions = {true, true, titles, catalogue};
    // The editor stays in New mode for four saves. Titles: "Faust" is there already, while "",
    // "faust" and "Woyzeck" are added, which makes four keys. Catalogue: "K 1" is added once and
    // skipped the second time, then "" and "K 2" follow. An empty input is thus added like any
    // other value, and letter case makes a different title.
    for (auto [title, katalog] :
         {std::pair{"Faust", "K 1"}, {"", "K 1"}, {"faust", ""}, {"Woyzeck", "K 2"}}) {
        EditorValues v = Values({{"edittitel", title}, {"Editkatalog", katalog}});
        editor.RecordChanged = true;
        ScriptedMessageBoxes boxes; // no title repeats in the database: nothing is asked
        ASSERT_TRUE(editor.SaveRecord(v)) << title;
    }
    QStringList keys;
    // Read through the index, so the expected list is in key order, where "faust" comes before
    // "Faust".
    for (auto t = OpenTable(titles.toStdString(), "TITEL"); !t->Eof(); t->Next())
        keys << t->FieldByName("TITEL")->AsString();
    EXPECT_EQ(keys, QStringList({"", "faust", "Faust", "Woyzeck"}));
    keys.clear();
    for (auto t = OpenTable(catalogue.toStdString(), "KATALOG"); !t->Eof(); t->Next())
        keys << t->FieldByName("KATALOG")->AsString();
    EXPECT_EQ(keys, QStringList({"", "K 1", "K 2"}));
}

// Tests of editing a row of a query answer. Such a row is only a copy, so the editor must find the
// database record it came from by comparing contents, and change both or neither.
class AnswerRowTest : public RecordEditorTest {
protected:
    // The database with two records that differ only in their memo, and an answer holding a
    // copy of the second one.
    void MakeTables(const TempDir& dir)
    {
        Fields goethe{{"TITEL", "Faust"}, {"AUTOR", "Goethe"}, {"AUFLAGE", "1"}, {"MEMO1", "alt"}};
        Fields other{{"TITEL", "Faust"}, {"AUTOR", "Goethe"}, {"AUFLAGE", "1"}, {"MEMO1", "anders"}};
        // The lookalike comes first on purpose: a search that ignored the memo would stop at it
        // and change the wrong record.
        db_ = CreateDatabase(dir, "lit.dbf", {other, goethe});
        answer_ = CreateDatabase(dir, "answer.dbf", {goethe});
    }
    void SetUp() override { MakeTables(dir_); }

    // Paths of the current pair of tables. MakeTables overwrites them, so a test can call it again
    // with another directory and go on with the new pair.
    std::string db_, answer_;
};

TEST_F(AnswerRowTest, SavingAnAnswerRowChangesItsDatabaseRowToo)
{
    FakeBrowseWindow window(db_, answer_);
    RecordEditor editor(host_);
    editor.Begin(&window, EditorMode::Edit);
    // Follows from the window having an answer table; without it the rest would only test plain
    // editing.
    ASSERT_TRUE(editor.EditsQueryRow);
    EditorValues v;
    ASSERT_TRUE(editor.ShowRecord(v));
    EXPECT_EQ(v[EditorInput::Dbmemo1], QStringLiteral("alt"));
    v[EditorInput::SpinEdit1] = QStringLiteral("4");
    editor.RecordChanged = true;
    ASSERT_TRUE(editor.SaveRecord(v));
    editor.End();
    // Both data sets are closed before the files are read back, so the check sees what was stored
    // and not what the window still holds.
    window.table1.reset();
    window.query.reset();
    // A row reads as title, author and the field asked for. One record went from 1 to 4 and its
    // lookalike kept 1.
    EXPECT_EQ(Rows(db_, "AUFLAGE"), QStringList({"Faust|Goethe|1", "Faust|Goethe|4"}))
        << "the memo tells them apart";
    EXPECT_EQ(Rows(answer_, "AUFLAGE"), QStringList({"Faust|Goethe|4"}));
}

TEST_F(AnswerRowTest, AnAnswerRowWithoutItsOwnDatabaseRowIsNotChanged)
{
    struct Case {
        const char* name;
        // Left empty in the last case, where the database changes only after loading; the test
        // before the call relies on that.
        std::function<void(TTable& database)> change; // what happens to the database first
        const char* message;
        bool atLoad;
    } cases[] = {
        {"ambiguous",
         [](TTable& t) {
             // The first record is the one with "anders". Giving it "alt" makes both records equal
             // to the answer row, so neither can be picked.
             t.First();
             t.Edit();
             t.FieldByName("MEMO1")->SetAsString("alt");
             t.Post();
         },
         "mehrfach vorhanden", true},
        {"gone",
         [](TTable& t) {
             // Deletes from the front until nothing is left, going back to the first record after
             // each delete.
             for (t.First(); !t.IsEmpty(); t.First())
                 t.Delete();
         },
         "nicht in der zugrundeliegenden", true},
        {"changed after loading", nullptr, "nicht in der zugrundeliegenden", false},
    };
    for (const Case& c : cases) {
        TempDir caseDir;
        MakeTables(caseDir);
        {
            FakeBrowseWindow window(db_, answer_);
            if (c.change)
                c.change(*OpenTable(db_));
            RecordEditor editor(host_);
            editor.Begin(&window, EditorMode::Edit);
            EditorValues v;
            ScriptedMessageBoxes boxes;
            boxes.Expect(QString::fromUtf8(c.message), MessageResult::Ok);
            if (c.atLoad) {
                EXPECT_FALSE(editor.ShowRecord(v)) << c.name;
                EXPECT_TRUE(editor.LoadRefused) << c.name;
            } else {
                ASSERT_TRUE(editor.ShowRecord(v));
                window.Database().Cancel(); // network mode off: no lock keeps others out
                auto other = OpenTable(db_, "TITEL");
                // In title order both records are "Faust"; the last is the one the answer copies.
                // With "Schiller" as its author no database record equals the answer row any more,
                // and saving has to refuse.
                other->Last();
                other->Edit();
                other->FieldByName("AUTOR")->SetAsString("Schiller");
                other->Post();
                v[EditorInput::SpinEdit1] = QStringLiteral("9");
                editor.RecordChanged = true;
                EXPECT_FALSE(editor.SaveRecord(v)) << c.name;
            }
            editor.End();
        }
        // Neither table may hold the new 9: a refusal that had already written the answer row
        // would leave the two apart.
        EXPECT_EQ(Rows(answer_, "AUFLAGE"), QStringList({"Faust|Goethe|1"})) << c.name;
        EXPECT_FALSE(Rows(db_, "AUFLAGE").join(",").contains("|9")) << c.name;
    }
}

TEST_F(RecordEditorTest, ARecordLockedByAnotherUserIsNotLoadedForEditing)
{
    std::string db = CreateDatabase(dir_, "lit.dbf", {{{"TITEL", "A"}}});
    FakeBrowseWindow window(db);
    auto other = OpenTable(db);
    // This edit stays open to the end of the test, so the record is still locked when view mode
    // shows it below.
    other->Edit();
    RecordEditor editor(host_);
    editor.Begin(&window, EditorMode::Edit);
    EditorValues v;
    // A marker text: if the refused load had touched the form, "vorher" would be gone.
    v[EditorInput::edittitel] = QStringLiteral("vorher");
    ScriptedMessageBoxes boxes;
    boxes.ExpectExact(QString::fromUtf8(EditorTexts::kLockedClosing), MessageResult::Ok);
    EXPECT_FALSE(editor.ShowRecord(v));
    EXPECT_TRUE(editor.LoadRefused);
    EXPECT_EQ(v[EditorInput::edittitel], QStringLiteral("vorher"));
    // View mode shows it.
    editor.End();
    editor.Begin(&window, EditorMode::View);
    EXPECT_TRUE(editor.ShowRecord(v));
    EXPECT_EQ(v[EditorInput::edittitel], QStringLiteral("A"));
}

TEST_F(RecordEditorTest, SavingStartsFromTheRecordShownWhereverOthersMovedTheDataSet)
{
    std::string db = CreateDatabase(dir_, "lit.dbf", {{{"TITEL", "A"}}, {{"TITEL", "B"}}, {{"TITEL", "C"}}});
    FakeBrowseWindow window(db);
    RecordEditor editor(host_);
    window.table1->Next(); // B
    editor.Begin(&window, EditorMode::Edit);
    EditorValues v;
    ASSERT_TRUE(editor.ShowRecord(v));
    // Loading in edit mode left the record in edit; that is ended first, so that moving to C does
    // not carry an open edit along.
    window.table1->Cancel();
    window.table1->Last(); // the print dialog walked the data set
    v[EditorInput::editautor] = QStringLiteral("Autor von B");
    editor.RecordChanged = true;
    ASSERT_TRUE(editor.SaveRecord(v));
    editor.End();
    window.table1.reset();
    // The author must land on B although the data set stood on C. Called without a field name,
    // Rows repeats the author as the third part.
    EXPECT_EQ(Rows(db), QStringList({"A||", "B|Autor von B|Autor von B", "C||"}));
}

// Edit mode on a record another user deleted after this program last looked: refused with that
// reason, not as a lock.
TEST_F(RecordEditorTest, ARecordDeletedByAnotherUserIsNotLoadedForEditing)
{
    std::string db = CreateDatabase(dir_, "lit.dbf", {{{"TITEL", "A"}}, {{"TITEL", "B"}}});
    FakeBrowseWindow window(db);
    {
        // FindKey searches by the active index, hence the table is opened in title order. The
        // window was opened earlier and stands on A when it disappears.
        auto other = OpenTable(db, QStringLiteral("TITEL"));
        ASSERT_TRUE(other->FindKey(QStringLiteral("A")));
        other->Delete();
    }
    RecordEditor editor(host_);
    editor.Begin(&window, EditorMode::Edit);
    EditorValues v;
    v[EditorInput::edittitel] = QStringLiteral("vorher");
    ScriptedMessageBoxes boxes;
    boxes.ExpectExact(kRecordDeletedByOther, MessageResult::Ok);
    EXPECT_FALSE(editor.ShowRecord(v));
    EXPECT_TRUE(editor.LoadRefused);
    EXPECT_EQ(v[EditorInput::edittitel], QStringLiteral("vorher"));
    // A refused load must not leave the table in edit state, or the browse window would be stuck
    // in an edit nobody began.
    EXPECT_EQ(window.table1->State(), TDataSetState::dsBrowse);
}

// The editor shows a record without holding it (view mode); another user deletes it meanwhile. The
// editor's delete must not take the record that now follows it.
TEST_F(RecordEditorTest, DeletingARecordAnotherUserDeletedMeanwhileDeletesNothingElse)
{
    std::string db = CreateDatabase(dir_, "lit.dbf", {{{"TITEL", "A"}}, {{"TITEL", "B"}}, {{"TITEL", "C"}}});
    FakeBrowseWindow window(db);
    // B is in the middle so that a record follows it: a delete that slipped on to the next one
    // would take C and show in the final rows.
    window.table1->Next(); // B
    RecordEditor editor(host_);
    editor.Begin(&window, EditorMode::View);
    EditorValues v;
    ASSERT_TRUE(editor.ShowRecord(v));
    {
        auto other = OpenTable(db, QStringLiteral("TITEL"));
        ASSERT_TRUE(other->FindKey(QStringLiteral("B")));
        other->Delete();
    }
    ScriptedMessageBoxes boxes;
    // The question comes first and is answered with Yes; only then does the editor find the record
    // gone and say so.
    boxes.Expect("löschen", MessageResult::Yes)
        .ExpectExact(QStringLiteral("Datensatz wurde inzwischen von einem anderen Benutzer gelöscht."),
                     MessageResult::Ok);
    editor.DeleteRecord(v, QString::fromUtf8(EditorTexts::kDeleteKey));
    editor.End();
    window.table1.reset();
    EXPECT_EQ(Rows(db), QStringList({"A||", "C||"}));
}

} // namespace
