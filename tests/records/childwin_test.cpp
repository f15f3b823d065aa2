// The browse window over small literature databases: opening, the quick search per column, the
// duplicate-title search, the record commands' lock test across processes, answer windows and
// deleting.
#include "browse_fixture.h"

#include "records/browse/browsehost.h"
#include "records/browse/childlocks.h"
#include "records/editor/recordeditor.h"
#include "support/child_process.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using karto::test::BrowseTest;
using karto::test::Fields;
using platform::MessageResult;

namespace {

// The record order (Mann, Fontane, Kafka, Böll) differs from the AUTOR order (Böll, Fontane,
// Kafka, Mann), so the first row shown tells whether a tag is in use: Böll is record 4, Mann
// record 1. The quick search cases depend on these values too, so a changed field can move their
// expected rows.
std::vector<Fields> Library()
{
    return {
        {{"AUTOR", "Mann, Thomas"},
         {"TITEL", "Zauberberg"},
         {"JAHR", "1924"},
         {"ISBN", "3-10-048172-1"},
         {"SCHLAGW", "Roman"},
         {"VERLAG", "Fischer"}},
        {{"AUTOR", "Fontane, Theodor"},
         {"TITEL", "Effi Briest"},
         {"JAHR", "1895"},
         {"SCHLAGW", "Ehe"},
         {"VERLAG", "Reclam"}},
        {{"AUTOR", "Kafka, Franz"},
         {"TITEL", "Der Proceß"},
         {"JAHR", "1925"},
         {"SCHLAGW", "Justiz"},
         {"VERLAG", "Schocken"}},
        {{"AUTOR", "Böll, Heinrich"},
         {"TITEL", "Ansichten eines Clowns"},
         {"JAHR", "1963"},
         {"SCHLAGW", "Kirche"},
         {"VERLAG", "Kiepenheuer"}},
    };
}

class BrowseWindow : public BrowseTest {};

TEST_F(BrowseWindow, OpensTheDatabaseSortedByTheDefaultTagWithItsCount)
{
    CreateDatabase("lit.dbf", Library());
    TMDIChild* w = Open(1);
    ASSERT_FALSE(w->CreationFailed());
    EXPECT_FALSE(w->IsAnswerWindow());
    EXPECT_EQ(w->Table1(), w->ShownDataSet());
    EXPECT_EQ(QStringLiteral("4 Datensätze"), w->Panel3->Caption());
    // SetUp sets DefaultSort to AUTOR, and the window takes its tag from there. Böll on the first
    // row then shows that the order is really applied, since record order would start with Mann.
    EXPECT_EQ(QStringLiteral("AUTOR"), w->Table1()->IndexName());
    EXPECT_EQ(QStringLiteral("Böll, Heinrich"), Field(w->Table1(), "AUTOR"));
    EXPECT_TRUE(w->Schnellsuche1->isEnabled());
    EXPECT_EQ(0, Settings->NextIsQueryWindow);
    // Without a record editor the record commands are not offered.
    EXPECT_FALSE(w->BitBtn6->isEnabled());
    // TearDown empties BrowseCommandHandlers, so a ShowEditor handler from an earlier test cannot
    // enable these buttons here.
    EXPECT_FALSE(w->BitBtn8->isEnabled());
    EXPECT_FALSE(w->BitBtn3->isEnabled());
    EXPECT_TRUE(w->BitBtn2->isEnabled());
}

TEST_F(BrowseWindow, AnUnknownDefaultSortOpensTheDatabaseUnsortedWithAMessage)
{
    CreateDatabase("lit.dbf", Library());
    // No tag has this name. The window still has to open, with an empty index name and therefore
    // in record order, which puts record 1 (Zauberberg) first.
    Settings->DefaultSort = "Error";
    boxes.Expect("Index nicht gefunden", MessageResult::Ok);
    TMDIChild* w = Open(1);
    ASSERT_FALSE(w->CreationFailed());
    EXPECT_EQ(QString(), w->Table1()->IndexName());
    EXPECT_EQ(QStringLiteral("Zauberberg"), Field(w->Table1(), "TITEL"));

    // A database that cannot be opened closes the window with the error box.
    Settings->DbPaths[1] = QString::fromStdString(dir.file("fehlt.dbf"));
    boxes.Expect("Fehler: ", MessageResult::Ok);
    // A window whose creation failed is deleted later from the event loop, so it is held by a
    // QPointer, which turns null, and not by a raw pointer. Track skips the wait for the layout in
    // this case, because a failed window need not reach LayoutDone.
    QPointer<TMDIChild> failed = Open(1);
    EXPECT_TRUE(failed->CreationFailed());
    WaitFor([&] { return failed.isNull(); });
    // The expectation above names only the beginning of the text; the end is checked on the box
    // that was actually shown.
    EXPECT_TRUE(boxes.Shown().back().text.endsWith(QStringLiteral(". Aktion wird abgebrochen.")));
}

TEST_F(BrowseWindow, ADatabaseWhoseIndexLostItsTagListOpensWithEveryTagRebuilt)
{
    // CreateDatabase closes its table before it returns, so the index file can be overwritten here
    // before the window opens it.
    CreateDatabase("lit.dbf", Library());
    // What a crash in the middle of writing the index header may leave.
    std::ofstream(dir.file("lit.mdx"), std::ios::binary | std::ios::trunc) << std::string(100, '\xFF');
    TMDIChild* w = Open(1);
    ASSERT_FALSE(w->CreationFailed());
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(QStringLiteral("AUTOR"), w->Table1()->IndexName());
    EXPECT_EQ(QStringLiteral("Böll, Heinrich"), Field(w->Table1(), "AUTOR"));
    // The count is compared with the full tag list, because a rebuild of the default tag alone
    // would already satisfy the two checks before it.
    EXPECT_EQ(LiteratureTags().size(), w->Table1()->IndexDefsOfTable().size());
    // Finding a key shows that the rebuilt tag holds entries and is not merely listed.
    EXPECT_TRUE(w->Table1()->FindKey(QStringLiteral("Kafka, Franz")));
}

TEST_F(BrowseWindow, QuickSearchLooksInTheColumnsTagAndRefusesColumnsWithout)
{
    // Each case types into one column and names the title of the row expected afterwards. For
    // example "R" in VERLAG passes Fischer and Kiepenheuer and stops at Reclam, which belongs to
    // Effi Briest; "b" in AUTOR finds Böll although the capital differs.
    struct Case {
        const char* column;
        const char* typed;
        const char* titleAfter; // nullptr: the refusal box, the grid stays
    } cases[] = {
        {"AUTOR", "Ka", "Der Proceß"},  {"AUTOR", "b", "Ansichten eines Clowns"}, // beside its capital
        {"TITEL", "Ef", "Effi Briest"}, {"TITEL", "Zz", "Zauberberg"},            // past the end: last
        {"JAHR", "1925", "Der Proceß"}, {"SCHLAGW", "Kir", "Ansichten eines Clowns"},
        {"VERLAG", "R", "Effi Briest"}, {"ISBN", "3", nullptr},
        {"TITEL1", "x", nullptr},       {"MEMO1", "x", nullptr},
        {"AUFLAGE", "1", nullptr},
    };
    CreateDatabase("lit.dbf", Library());
    TMDIChild* w = Open(1);
    TTable* t = w->Table1();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.column);
        // The previous case may have left the table on another tag and row. Starting again from
        // AUTOR and its first row makes tagBefore AUTOR and before 4, the record of Böll.
        t->SetIndexName(QStringLiteral("AUTOR"));
        t->First();
        QString tagBefore = t->IndexName();
        uint32_t before = t->RecNo();
        // Changing the text starts the search, so the field is emptied with its signals blocked.
        // Emptying is needed because QLineEdit reports no change when the same text is set again:
        // TITEL1 and MEMO1 both type "x", and the second would otherwise start no search.
        w->Schnellsuche1->blockSignals(true);
        w->Schnellsuche1->clear();
        w->Schnellsuche1->blockSignals(false);
        w->Pflegegrid1->SetSelectedField(t->FieldByName(QString::fromLatin1(k.column)));
        // If the grid did not take the column, the case would quietly test a different one, so it
        // stops here.
        ASSERT_EQ(QString::fromLatin1(k.column), w->Pflegegrid1->SelectedField()->FieldName());
        if (!k.titleAfter)
            boxes.ExpectExact(QStringLiteral("Schnellsuche in nicht indizierten Feldern nicht möglich."),
                              MessageResult::Ok);
        w->Schnellsuche1->setText(QString::fromUtf8(k.typed));
        if (k.titleAfter) {
            EXPECT_EQ(QString::fromLatin1(k.column), t->IndexName());
            EXPECT_EQ(QString::fromUtf8(k.titleAfter), Field(t, "TITEL"));
            // The search moves the table's cursor; the grid must have followed it. The grid model
            // translates the record number into the row, since rows are in tag order and not in
            // record order.
            EXPECT_EQ(w->Pflegegrid1->GridModel().RowOfRecNo(t->RecNo()),
                      w->Pflegegrid1->currentIndex().row());
        } else {
            // A refused column must change neither the tag nor the record, so the user keeps the
            // place he had.
            EXPECT_EQ(tagBefore, t->IndexName());
            EXPECT_EQ(before, t->RecNo());
        }
    }
    // Nothing pending means that the box expected for each of the four columns without a tag
    // really came up.
    EXPECT_EQ(0u, boxes.Pending());
}

TEST_F(BrowseWindow, DuplicateSearchFindsEveryPairOfEqualTitles)
{
    // The search goes forward in TITEL order from the start record. In "pair behind others" that
    // order is A (3), B (2), B (4), C (1): starting on 3, it stops on 4, the second row of the
    // pair. In the interleaved case record 3 matches record 1 although record 2 lies between them.
    // "A B" + "C" and "A" + "B C" would look equal if joined with a blank, so the two fields have
    // to be compared separately.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> titles; // TITEL, TITEL1 in record order
        int start;       // record the search starts on (its place in TITEL order counts)
        int foundRecord; // 0: "Kein Titel-Duplikat gefunden!"
    } cases[] = {
        {"neighbours", {{"A", ""}, {"A", ""}}, 1, 2},
        {"started on the second", {{"A", ""}, {"A", ""}}, 2, 0},
        {"interleaved continuations", {{"A", "x"}, {"A", "y"}, {"A", "x"}}, 1, 3},
        {"only the continuation differs", {{"A", "x"}, {"A", "y"}}, 1, 0},
        {"letter case counts", {{"Baum", ""}, {"baum", ""}}, 1, 0},
        {"title and continuation are not run together", {{"A B", "C"}, {"A", "B C"}}, 2, 0},
        {"pair behind others", {{"C", ""}, {"B", ""}, {"A", ""}, {"B", ""}}, 3, 4},
        {"empty table", {}, 1, 0},
    };
    // Counts along with Settings->DbCount, so it names the file and is also the number under which
    // CreateDatabase registers it.
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<Fields> records;
        for (auto [t, t1] : k.titles)
            records.push_back({{"TITEL", t}, {"TITEL1", t1}, {"AUTOR", "X"}});
        CreateDatabase("dup" + std::to_string(++n) + ".dbf", records);
        TMDIChild* w = Open(n);
        // An empty table has no record to go to; the search is started on it as it is and must
        // report that nothing was found.
        if (!k.titles.empty()) {
            ASSERT_TRUE(w->Table1()->GotoRecord(static_cast<uint32_t>(k.start)));
        }
        // The status line is shared by all cases. Without clearing it, the success message of an
        // earlier case could satisfy the check below.
        Host().SetStatusLine(QString());
        if (k.foundRecord == 0)
            boxes.ExpectExact(QStringLiteral("Kein Titel-Duplikat gefunden!"), MessageResult::Ok);
        w->SearchDuplicates();
        // The search switches from the default tag to TITEL and stays there, whether it finds a
        // pair or not.
        EXPECT_EQ(QStringLiteral("TITEL"), w->Table1()->IndexName());
        if (k.foundRecord) {
            EXPECT_EQ(QStringLiteral("Titel-Duplikat gefunden!"), Host().StatusLine());
            EXPECT_EQ(static_cast<uint32_t>(k.foundRecord), w->Table1()->RecNo());
        }
        // This holds after a hit, after a miss and on the empty table. If one way out left the
        // controls disabled, the grid would no longer follow the table.
        EXPECT_FALSE(w->Table1()->ControlsDisabled());
        EXPECT_EQ(0u, boxes.Pending());
    }
}

TEST_F(BrowseWindow, DuplicateSearchShowsProgressStopsOnEscAndSurvivesItsWindowClosing)
{
    // The titles run from "Titel 1000" to "Titel 1199". All differ, so no pair ends the search
    // early, and the equal number of digits makes TITEL order the same as record order.
    std::vector<Fields> records;
    for (int i = 0; i < 200; ++i)
        records.push_back({{"TITEL", "Titel " + std::to_string(1000 + i)}});
    CreateDatabase("lang.dbf", records);

    // Esc while the search runs: it stops and says it found nothing.
    TMDIChild* w = Open(1);
    w->Table1()->First();
    // The timer can fire only once events are processed. No events are processed between here and
    // SearchDuplicates, so the key press arrives inside the running search, which must therefore
    // handle events itself.
    QTimer::singleShot(0, w, [w] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w->Pflegegrid1, &esc);
    });
    boxes.ExpectExact(QStringLiteral("Kein Titel-Duplikat gefunden!"), MessageResult::Ok);
    w->SearchDuplicates();
    EXPECT_EQ(1, w->AbortRequested);
    // Because TITEL order equals record order here, a record number below 200 proves that the
    // search stopped before the last row.
    EXPECT_LT(w->Table1()->RecNo(), 200u);
    EXPECT_TRUE(Host().StatusLine().startsWith(QStringLiteral("Suche... Abbruch mit ESC (verzögert)    ")));
    EXPECT_TRUE(Host().StatusLine().endsWith(QStringLiteral("Oooo")));

    // Closing the window while it searches: the search ends, then the window closes; no box.
    QPointer<TMDIChild> closing = Open(1);
    closing->Table1()->First();
    // As above, the call arrives in the middle of the search. Deleting the window at that moment
    // would destroy the object whose method is still running, so the close has to wait until the
    // search has returned.
    QTimer::singleShot(0, closing, [closing] { closing->CloseWindow(); });
    closing->SearchDuplicates();
    EXPECT_FALSE(closing.isNull()); // refused while searching
    WaitFor([&] { return closing.isNull(); });
}

TEST_F(BrowseWindow, ARecordEditedInAnotherProcessIsRefusedUntilReleased)
{
    std::string path = CreateDatabase("netz.dbf", Library());
    std::vector<EditorMode> editorCalls;
    // The list shows whether the editor was called and in which mode, so no real editor is needed.
    // With this handler set, the edit button is enabled.
    BrowseCommandHandlers().ShowEditor = [&](TMDIChild&, EditorMode mode) { editorCalls.push_back(mode); };
    TMDIChild* w = Open(1);
    ASSERT_TRUE(w->BitBtn8->isEnabled());
    // Without a tag the first row is record 1, the same one the other process holds. Under AUTOR
    // it would be record 4 and the lock would not be met.
    w->Table1()->SetIndexName(QString());
    w->Table1()->First();

    // The two processes take turns by single letters: 'h' says the record is held, 'c' asks for
    // its release, 'r' confirms it and 'q' lets the child end. Each side waits for the other's
    // letter, so the outcome does not depend on timing.
    karto::test::Child other([&](karto::test::Child& self) {
        engine::Session s;
        auto c = s.Open(path);
        c->Edit(); // record 1 held
        self.Send('h');
        self.Receive();
        c->Cancel();
        self.Send('r');
        self.Receive();
    });
    ASSERT_EQ('h', other.Receive());
    boxes.ExpectExact(QStringLiteral("Datensatz von anderem Benutzer gesperrt. Bearbeitung nicht möglich."),
                      MessageResult::Ok);
    w->BitBtn8->click();
    // The lock test comes before the editor call, so a refused record must leave the list empty.
    EXPECT_TRUE(editorCalls.empty());
    // The record of the other process cannot be deleted either.
    boxes.Expect("Datensatz wirklich", MessageResult::Yes)
        .ExpectExact(QStringLiteral("Datensatz ist von anderem Benutzer gesperrt. Datensatz nicht gelöscht."),
                     MessageResult::Ok);
    // Two boxes follow each other: the question, answered with Yes, and then the refusal. The lock
    // is met only after the user has agreed.
    w->DeleteRecord();
    EXPECT_EQ(4u, w->Table1()->RecordCount());

    other.Send('c');
    ASSERT_EQ('r', other.Receive());
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    // The same record that the button refused is now accepted through the key, so the refusal did
    // not outlast the lock.
    QApplication::sendEvent(w->Pflegegrid1, &f6);
    EXPECT_EQ(std::vector<EditorMode>{EditorMode::Edit}, editorCalls);
    EXPECT_EQ(TDataSetState::dsBrowse, w->Table1()->State()); // the test let go again
    other.Send('q');
    EXPECT_EQ(0, other.Wait());
}

TEST_F(BrowseWindow, LocksAreHeldOnlyInNetworkMode)
{
    std::string path = CreateDatabase("lock.dbf", Library());
    TMDIChild* w = Open(1);
    // A second table on the same session plays the other user; its lock conflicts with the
    // window's table just as a separate process would.
    TTable other(session);
    other.SetTableName(path);
    other.Open();
    // Both tables must stand on the same record, otherwise their locks would never meet.
    other.GotoRecord(w->Table1()->RecNo());

    struct Case {
        uint8_t network;
        bool otherCanEditWhileHeld;
    } cases[] = {{1, false}, {0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.network));
        Settings->NetworkMode = k.network;
        EXPECT_TRUE(LockChildRecord(w->Data(), w->Table1()));
        // In network mode the lock consists of the table being in edit state. With NetworkMode 0
        // the call still succeeds but leaves the table in browse state, so the other table can
        // edit.
        EXPECT_EQ(k.network ? TDataSetState::dsEdit : TDataSetState::dsBrowse, w->Table1()->State());
        if (k.otherCanEditWhileHeld) {
            other.Edit();
            other.Cancel();
        } else {
            EXPECT_THROW(other.Edit(), engine::Error);
        }
        // The result does not mean success: it is false when an edit state had to be ended
        // (network 1) and true when nothing was held (network 0). The table is back in browse
        // state either way.
        EXPECT_EQ(!k.network, UnlockChildRecord(w->Data(), w->Table1()));
        EXPECT_EQ(TDataSetState::dsBrowse, w->Table1()->State());
    }
    // Held by the other table: the lock test says so in every mode, and the lock is refused.
    other.Edit();
    // Unlike LockChildRecord, this test must see the other table's edit with NetworkMode 0 as
    // well.
    for (uint8_t network : {1, 0}) {
        Settings->NetworkMode = network;
        EXPECT_TRUE(IsChildRecordLocked(w->Data()));
    }
    Settings->NetworkMode = 1;
    EXPECT_FALSE(LockChildRecord(w->Data(), w->Table1()));
    // The refused lock left nothing to release, so the result is true here even in network mode.
    EXPECT_TRUE(UnlockChildRecord(w->Data(), w->Table1()));
    other.Cancel();
}

class AnswerWindow : public BrowseTest {
protected:
    // An answer table of the records of database 1 whose AUTOR is in `authors` (no tags), as the
    // query start leaves it.
    void MakeAnswer(const std::vector<std::string>& authors)
    {
        // The path is kept without its extension, as WriteAnswerTable and the request expect it.
        // Database 1 must be created before this is called, since its path is read from the
        // settings.
        answer = dir.file("ANTWORT");
        karto::test::WriteAnswerTable(session, Settings->DbPaths[1].toStdString(), answer, "AUTOR", authors);
    }

    // No record numbers are passed, so the window has to find the database row by comparing
    // contents. The tests with equal rows pass the numbers themselves.
    TMDIChild* OpenAnswer()
    {
        Settings->CurrentDb = 1;
        return Track(new TMDIChild(karto::test::AnswerRequest(1, answer), session));
    }

    bool AnswerExists() const { return std::filesystem::exists(answer + ".dbf"); }

    std::string answer;
};

TEST_F(AnswerWindow, ShowsTheAnswerWithItsTagsAndDeletesItOnClose)
{
    CreateDatabase("lit.dbf", Library());
    MakeAnswer({"Kafka, Franz", "Mann, Thomas"});
    std::vector<EditorMode> editorCalls;
    BrowseCommandHandlers().ShowEditor = [&](TMDIChild&, EditorMode mode) { editorCalls.push_back(mode); };
    QPointer<TMDIChild> w = OpenAnswer();
    ASSERT_FALSE(w->CreationFailed());
    EXPECT_TRUE(w->IsAnswerWindow());
    EXPECT_EQ(w->Querytable(), w->ShownDataSet());
    EXPECT_EQ(0, Settings->QueryFailed);
    EXPECT_EQ(QStringLiteral("2 Datensätze"), w->Panel3->Caption());
    EXPECT_EQ(QStringLiteral("Abfrage erstellt in ") + QString::fromStdString(answer) +
                  QStringLiteral(".dbf"),
              Host().StatusLine());
    // MakeAnswer writes the table without any tags, so all of these were built while the window
    // opened.
    EXPECT_EQ(20u, w->Querytable()->IndexDefsOfTable().size());
    EXPECT_EQ(QStringLiteral("Kafka, Franz"), Field(w->Querytable(), "AUTOR")); // by the default tag
    EXPECT_FALSE(w->BitBtn6->isEnabled());

    // Ins and Enter do nothing in an answer; F6 edits the answer row with its database row.
    for (int key : {int(Qt::Key_Insert), int(Qt::Key_Return)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w->Pflegegrid1, &press);
    }
    EXPECT_TRUE(editorCalls.empty());
    w->EditRecord();
    EXPECT_EQ(std::vector<EditorMode>{EditorMode::Edit}, editorCalls);
    // EditRecord puts the database table on the row that matches the answer row, so the editor
    // finds both in place.
    EXPECT_EQ(QStringLiteral("Kafka, Franz"), Field(w->Table1(), "AUTOR"));

    w->CloseWindow();
    WaitFor([&] { return w.isNull(); });
    EXPECT_FALSE(AnswerExists());
    // The answer is temporary and goes with its window, index file included, while the database it
    // was copied from stays.
    EXPECT_FALSE(std::filesystem::exists(answer + ".mdx"));
    EXPECT_TRUE(std::filesystem::exists(Settings->DbPaths[1].toStdString()));
}

TEST_F(AnswerWindow, DeletingRemovesTheDatabaseRowFirstAndNothingWhenItIsGone)
{
    std::string db = CreateDatabase("lit.dbf", Library());
    MakeAnswer({"Kafka, Franz", "Mann, Thomas"});
    TMDIChild* w = OpenAnswer();
    TDataSet* answerRows = w->Querytable();
    ASSERT_EQ(QStringLiteral("Kafka, Franz"), Field(answerRows, "AUTOR"));
    boxes.Expect("Datensatz wirklich", MessageResult::Yes);
    w->DeleteRecord();
    // One row goes from each table: the answer falls from 2 to 1, the database from 4 to 3.
    EXPECT_EQ(1u, answerRows->RecordCount());
    EXPECT_EQ(3u, w->Table1()->RecordCount());
    EXPECT_EQ(QStringLiteral("1 Datensätze"), w->Panel3->Caption());

    // Another user changed the database row meanwhile: nothing is deleted.
    {
        TTable other(session);
        other.SetTableName(db);
        other.Open();
        for (other.First(); Field(&other, "AUTOR") != QStringLiteral("Mann, Thomas"); other.Next()) {
        }
        other.Edit();
        // The year changes from 1924 to 1925, so the database row no longer equals its copy in the
        // answer. Without record numbers nothing else leads to it.
        other.FieldByName(QStringLiteral("JAHR"))->SetAsInteger(1925);
        other.Post();
    }
    boxes.Expect("Datensatz wirklich", MessageResult::Yes)
        .ExpectExact(
            QStringLiteral(
                "Kann Datensatz in zugrundeliegender Datenbank nicht finden. Datensatz nicht gelöscht."),
            MessageResult::Ok);
    w->DeleteRecord();
    // The answer row may go only once its database row has been found, so both counts stay as they
    // were.
    EXPECT_EQ(1u, answerRows->RecordCount());
    EXPECT_EQ(3u, w->Table1()->RecordCount());
}

TEST_F(AnswerWindow, AnEmptyOrBrokenAnswerIsReportedAndItsTableRemoved)
{
    CreateDatabase("lit.dbf", Library());
    // No author matches, which leaves an answer table with the full layout and no rows.
    MakeAnswer({});
    boxes.ExpectExact(QStringLiteral("Karto konnte keine Datensätze finden, die Ihren Angaben entsprechen."),
                      MessageResult::Cancel);
    QPointer<TMDIChild> empty = OpenAnswer();
    EXPECT_TRUE(empty->CreationFailed());
    EXPECT_EQ(nullptr, empty->ShownDataSet());
    EXPECT_EQ(QStringLiteral("Keine Datensätze gefunden - kein Abfragefenster erstellt."),
              Host().StatusLine());
    WaitFor([&] { return empty.isNull(); });
    // A window that failed to open must clean up its answer table just like one that is closed
    // normally.
    EXPECT_FALSE(AnswerExists());

    // The database behind the answer is gone: the error box, and the answer goes too.
    MakeAnswer({"Kafka, Franz"});
    Settings->DbPaths[1] = QString::fromStdString(dir.file("weg.dbf"));
    boxes.Expect("Fehler: ", MessageResult::Ok);
    QPointer<TMDIChild> broken = OpenAnswer();
    EXPECT_TRUE(broken->CreationFailed());
    EXPECT_EQ(nullptr, broken->ShownDataSet());
    WaitFor([&] { return broken.isNull(); });
    EXPECT_FALSE(AnswerExists());
}

TEST_F(AnswerWindow, AnAnswerRowOfEqualDatabaseRowsIsEditedAndDeletedWithItsOwnRow)
{
    // Both copies are equal in every field, so comparing contents cannot tell them apart; only the
    // record numbers can.
    const Fields twin = {{"AUTOR", "Kafka, Franz"}, {"TITEL", "Der Proceß"}, {"MEMO1", "gleich"}};
    const std::string db =
        CreateDatabase("lit.dbf", {twin, {{"AUTOR", "Mann, Thomas"}, {"TITEL", "Zauberberg"}}, twin});
    answer = dir.file("ANTWORT");
    std::vector<uint32_t> recnos =
        karto::test::WriteAnswerTable(session, db, answer, "AUTOR", {"Kafka, Franz"});
    // Answer row 1 is the copy of database record 1, answer row 2 that of record 3; recnos[row -
    // 1] relies on this order.
    ASSERT_EQ((std::vector<uint32_t>{1, 3}), recnos);
    std::vector<EditorMode> editorCalls;
    BrowseCommandHandlers().ShowEditor = [&](TMDIChild&, EditorMode mode) { editorCalls.push_back(mode); };
    TMDIChild* w = Track(new TMDIChild(karto::test::AnswerRequest(1, answer, recnos), session));
    ASSERT_TRUE(w->IsAnswerWindow());

    // Each answer row stands on its own database row.
    w->Querytable()->SetIndexName(QString());
    // Row 2 comes first so that the loop ends on row 1, the row that EditRecord and DeleteRecord
    // then work on.
    for (uint32_t row : {2u, 1u}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(w->Querytable()->GotoRecord(row));
        EXPECT_EQ(IdenticalMatch::One, w->Data().LocateDatabaseRow());
        EXPECT_EQ(recnos[row - 1], w->Table1()->RecNo());
    }
    w->EditRecord();
    EXPECT_EQ(std::vector<EditorMode>{EditorMode::Edit}, editorCalls);

    boxes.Expect("Datensatz wirklich", MessageResult::Yes);
    w->DeleteRecord();
    EXPECT_EQ(1u, w->Querytable()->RecordCount());
    EXPECT_EQ(2u, w->Table1()->RecordCount());
    EXPECT_FALSE(w->Table1()->GotoRecord(1)) << "the row behind the deleted answer row is the one gone";
    // Deleting record 1 does not renumber the others, so the second twin is still reached as
    // record 3.
    EXPECT_TRUE(w->Table1()->GotoRecord(3));

    // Another user deletes the database row of the other answer row: it is reported, not guessed.
    {
        TTable other(session);
        other.SetTableName(db);
        other.Open();
        ASSERT_TRUE(other.GotoRecord(3));
        other.Delete();
    }
    // The only answer row left is the copy of database record 3, which has just been deleted. The
    // refresh that follows lets the window's own table see this.
    w->Querytable()->First();
    w->Table1()->Refresh();
    EXPECT_EQ(IdenticalMatch::None, w->Data().LocateDatabaseRow());
    boxes.Expect("Datensatz wirklich", MessageResult::Yes)
        .ExpectExact(
            QStringLiteral(
                "Kann Datensatz in zugrundeliegender Datenbank nicht finden. Datensatz nicht gelöscht."),
            MessageResult::Ok);
    w->DeleteRecord();
    EXPECT_EQ(1u, w->Querytable()->RecordCount());
}

TEST_F(AnswerWindow, OpeningReportsAnEmptyOrBrokenAnswerByException)
{
    CreateDatabase("lit.dbf", Library());
    struct Case {
        std::vector<std::string> authors;
        bool databaseThere;
        BrowseOpenError::Reason reason;
    };
    const Case cases[] = {
        {{}, true, BrowseOpenError::Reason::NoRecords},
        {{"Kafka, Franz"}, false, BrowseOpenError::Reason::Failed},
    };
    for (const Case& c : cases) {
        // A failed opening deletes the answer table, so each case needs a new one.
        MakeAnswer(c.authors);
        BrowseRequest request = karto::test::AnswerRequest(1, answer);
        // Only the request is pointed at a missing file. The settings keep the real path, which
        // MakeAnswer reads.
        if (!c.databaseThere)
            request.databasePath = QString::fromStdString(dir.file("weg.dbf"));
        BrowseData data(session);
        try {
            data.Open(request);
            ADD_FAILURE() << "opened";
        } catch (const BrowseOpenError& e) {
            EXPECT_EQ(c.reason, e.reason());
        }
        EXPECT_EQ(nullptr, data.ShownDataSet());
        EXPECT_FALSE(AnswerExists());
    }
}

// The record editor on the data of an answer window alone, without any window.
class QuietEditorHost : public EditorHost {
public:
    // Every question is answered with Yes, so the editor can run without a user.
    platform::MessageResult Ask(const QString&, platform::MessageButtons) override
    {
        return platform::MessageResult::Yes;
    }
    // Errors are collected and printed by the assertions, because there is no box to show why a
    // step failed.
    void Error(const QString& text) override { errors << text; }
    void StatusLine(const QString&) override {}
    void RefreshChildCounts() override {}
    // A fixed day keeps the result independent of the date on which the test runs.
    QDate Today() override { return QDate(2024, 5, 6); }
    QStringList errors;
};

TEST_F(AnswerWindow, TheEditorSavesAnAnswerRowOfEqualDatabaseRowsIntoItsOwnRow)
{
    const Fields twin = {
        {"AUTOR", "Kafka, Franz"}, {"TITEL", "Der Proceß"}, {"AUFLAGE", "1"}, {"MEMO1", "gleich"}};
    const std::string db =
        CreateDatabase("lit.dbf", {twin, {{"AUTOR", "Mann, Thomas"}, {"TITEL", "Zauberberg"}}, twin});
    answer = dir.file("ANTWORT");
    std::vector<uint32_t> recnos =
        karto::test::WriteAnswerTable(session, db, answer, "AUTOR", {"Kafka, Franz"});
    // With NetworkMode 0 no record lock is held, so the test is about which row is written and not
    // about locking.
    Settings->NetworkMode = 0;
    BrowseData data(session);
    data.Open(karto::test::AnswerRequest(1, answer, recnos));
    data.Querytable()->SetIndexName(QString());
    ASSERT_TRUE(data.Querytable()->GotoRecord(2)); // the copy of database row 3

    QuietEditorHost host;
    RecordEditor editor(host);
    editor.Begin(&data, EditorMode::Edit);
    EditorValues values;
    ASSERT_TRUE(editor.ShowRecord(values)) << host.errors.join(QStringLiteral("; ")).toStdString();
    values[EditorInput::SpinEdit1] = QStringLiteral("4");
    // The values are changed directly and not through input fields, so the change has to be
    // announced by hand before saving.
    editor.RecordChanged = true;
    ASSERT_TRUE(editor.SaveRecord(values)) << host.errors.join(QStringLiteral("; ")).toStdString();
    editor.End();

    TTable& t1 = *data.Table1();
    t1.SetIndexName(QString());
    std::vector<std::string> editions;
    for (t1.First(); !t1.Eof(); t1.Next())
        editions.push_back(Field(&t1, "AUFLAGE").toStdString());
    // Record 2 has no edition and record 3 receives the new one. Had the first equal row been
    // taken instead, the list would read "4", "", "1".
    EXPECT_EQ((std::vector<std::string>{"1", "", "4"}), editions);
    EXPECT_EQ(QStringLiteral("4"), Field(data.Querytable(), "AUFLAGE"));
}

} // namespace
