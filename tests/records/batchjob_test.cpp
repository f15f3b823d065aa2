// Batch copy, move and replace on browse windows: between two databases built in the test, in
// answer windows, and around records that another cursor holds.
#include "batch_fixture.h"
#include "browse_fixture.h"

#include "common/literaturetable.h"
#include "engine/error.h"
#include "records/batch/batchjob.h"
#include "support/child_process.h"
#include "support/full_disk_env.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>

#include <sys/resource.h>

using karto::test::BrowseTest;
using karto::test::Fields;
using karto::test::RecordHolder;

namespace {

// Stands in for the user interface during a run: it keeps what the job reports, so that a test can
// check it afterwards, and lends the job's event pump to the test as a hook.
struct FakeProgress : BatchProgress {
    void Gauge(int percent) override { gauges.push_back(percent); }
    void Updated(uint32_t count) override { updated = count; }
    // Keeps the latest text, so an empty lockMessage after a run means the job took its waiting
    // notice back. Waits counts just the waiting notice, not the clearing one, and so equals the
    // number of tries that found a record held.
    void LockMessage(const QString& text) override
    {
        lockMessage = text;
        if (text == kWaitingForLock)
            ++waits;
    }
    // The way into the middle of a run: Run does not return until it is done, so a test that must
    // fill the disk, free a record or cancel halfway does it from onPump.
    void Pump() override
    {
        if (onPump)
            onPump();
    }
    // Does not sleep. It goes through Pump so that onPump also runs while the job waits for a
    // lock; otherwise a test could not end such a wait.
    void Pause() override
    {
        ++pauses;
        Pump();
    }
    std::vector<int> gauges;
    int pauses = 0;
    uint32_t updated = 0;
    QString lockMessage;
    int waits = 0;
    std::function<void()> onPump;
};

// Mixes what a memo transfer could damage: CR LF line ends, a tab, quotation marks, and a two-byte
// and a three-byte UTF-8 character.
const std::string kMemo = "Zeile 1\r\nZ\xc3\xa4hler \xe2\x82\xac \"zitiert\"\r\n\tEnde";

// The order matters to the tests: Source()[2] is Buddenbrooks, used as the record a target already
// holds or another user locks, and record number 2 is Zauberberg. Two records share an author, so
// a replace on AUTOR has two hits.
std::vector<Fields> Source()
{
    return {
        {{"AUTOR", "Böll, Heinrich"},
         {"TITEL", "Ansichten eines Clowns"},
         {"JAHR", "1963"},
         {"AUFLAGE", "3"},
         {"AM", "01.02.1999"},
         {"SCHLAGW3", "Roman"},
         {"SONDERNR", "17"},
         {"MEMO1", kMemo}},
        {{"AUTOR", "Mann, Thomas"}, {"TITEL", "Zauberberg"}, {"SCHLAGW7", "Roman"}}, // JAHR, AUFLAGE null
        {{"AUTOR", "Mann, Thomas"}, {"TITEL", "Buddenbrooks"}, {"JAHR", "1901"}},
    };
}

class BatchJobTest : public BrowseTest {
protected:
    // Every record of a table: TITEL -> the named field's text.
    std::map<std::string, std::string> Column(const std::string& path, const char* field)
    {
        // Opens the table anew instead of asking the window, so the result shows what was stored
        // and not what the window still displays. Records with equal titles fall together into one
        // map entry; tests that need their number count in another way.
        TTable t(session);
        t.SetTableName(path);
        t.Open();
        std::map<std::string, std::string> rows;
        // A null field reads as "<null>", to tell it from a field holding empty text.
        for (t.First(); !t.Eof(); t.Next())
            rows[Field(&t, "TITEL").toStdString()] = t.FieldByName(QString::fromLatin1(field))->IsNull()
                                                         ? "<null>"
                                                         : Field(&t, field).toStdString();
        return rows;
    }

    // Runs one job on the window's data and keeps its results in the fixture, since the job itself
    // ends with this call. If Run throws, the lines after it are not reached and locksSkipped and
    // updated keep their former values.
    BatchOutcome RunJob(TMDIChild* w, const BatchParams& p, FakeProgress& progress,
                        BatchJob** handle = nullptr)
    {
        BatchJob job(w->Data(), progress);
        // Must be set before Run: the onPump hooks cancel through this pointer while Run is still
        // on the stack.
        if (handle)
            *handle = &job;
        BatchOutcome outcome = job.Run(p);
        locksSkipped = job.LocksSkipped();
        updated = job.UpdatedCount();
        // The job is local, so the pointer would dangle once this method returns.
        if (handle)
            *handle = nullptr;
        return outcome;
    }

    // Values go through UTF-8 because they may hold umlauts, as "Erzählung" does; field names are
    // plain ASCII.
    static BatchParams Replace(const char* field, const char* oldValue, const char* newValue)
    {
        BatchParams p;
        p.kind = BatchKind::Replace;
        p.fieldName = QString::fromLatin1(field);
        p.oldValue = QString::fromUtf8(oldValue);
        p.newValue = QString::fromUtf8(newValue);
        return p;
    }

    // An answer window on database 1 holding its records with these titles (answer table untagged,
    // as the query leaves it).
    TMDIChild* OpenAnswer(const std::vector<std::string>& titles)
    {
        // The record numbers of the database rows are not handed on to the request here, so the
        // job has to find the row behind an answer row without them. The test with equal rows
        // passes them.
        const std::string answer = dir.file("ANTWORT");
        karto::test::WriteAnswerTable(session, Settings->DbPaths[1].toStdString(), answer, "TITEL", titles);
        Settings->CurrentDb = 1;
        return Track(new TMDIChild(karto::test::AnswerRequest(1, answer), session));
    }

    bool locksSkipped = false;
    uint32_t updated = 0;
};

// The target starts with Buddenbrooks alone. Copying all three therefore adds two and gives 3,
// while copying just the current record gives 1 + 1 = 2; a move leaves 3 - 3 = 0 or 3 - 1 = 2 in
// the source.
TEST_F(BatchJobTest, CopyAndMoveTakeFieldsMemosAndNullsAndSkipRecordsTheTargetHolds)
{
    struct Case {
        BatchKind kind;
        bool all;
        size_t sourceLeft;
        size_t targetAfter;
    } cases[] = {
        {BatchKind::Copy, true, 3, 3},
        {BatchKind::Move, true, 0, 3}, // the one already there is deleted from the source too
        {BatchKind::Copy, false, 3, 2},
        {BatchKind::Move, false, 2, 2},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        // Starts the database list afresh, so that number 1, opened below, is this round's source
        // and not that of an earlier round.
        Settings->DbCount = 0;
        std::string source = CreateDatabase("quelle" + std::to_string(n) + ".dbf", Source());
        std::string target = CreateDatabase("ziel" + std::to_string(n) + ".dbf", {Source()[2]});
        ++n;
        TMDIChild* w = Open(1);
        // Puts the window on the record that the two cases with all = false take as the current
        // one.
        w->Table1()->SetIndexName(QStringLiteral("TITEL"));
        w->Table1()->FindKey(QStringLiteral("Ansichten eines Clowns"));
        BatchParams p;
        p.kind = k.kind;
        p.allRecords = k.all;
        p.targetPath = QString::fromStdString(target);
        FakeProgress progress;
        EXPECT_EQ(BatchOutcome::Done, RunJob(w, p, progress));
        EXPECT_EQ(100, progress.gauges.back());
        // Counted twice, in the stored table and in the window's own table, since the window must
        // notice the records a move took away.
        EXPECT_EQ(k.sourceLeft, Column(source, "TITEL").size());
        EXPECT_EQ(k.sourceLeft, w->Table1()->RecordCount());
        auto titles = Column(target, "TITEL");
        EXPECT_EQ(k.targetAfter, titles.size());
        EXPECT_EQ("Böll, Heinrich", Column(target, "AUTOR")["Ansichten eines Clowns"]);
        EXPECT_EQ("01.02.1999", Column(target, "AM")["Ansichten eines Clowns"]);
        EXPECT_EQ("3", Column(target, "AUFLAGE")["Ansichten eines Clowns"]);
        // The source holds "17" here, yet the copy has null: this field is not carried over to the
        // target.
        EXPECT_EQ("<null>", Column(target, "SONDERNR")["Ansichten eines Clowns"]);
        EXPECT_EQ(kMemo, Column(target, "MEMO1")["Ansichten eines Clowns"]);
        // Null must arrive as null and not as 0 or empty text. Zauberberg reaches the target just
        // in the cases that take all records.
        if (k.all) {
            EXPECT_EQ("<null>", Column(target, "JAHR")["Zauberberg"]);
            EXPECT_EQ("<null>", Column(target, "AUFLAGE")["Zauberberg"]);
            EXPECT_EQ("Roman", Column(target, "SCHLAGW7")["Zauberberg"]);
        }
        // The window is left in title order on its first record.
        EXPECT_EQ(QStringLiteral("TITEL"), w->Table1()->IndexName());
        // After a move the record is gone from the source, so there is no such first record to
        // compare.
        if (k.kind == BatchKind::Copy) {
            EXPECT_EQ(QStringLiteral("Ansichten eines Clowns"), Field(w->Table1(), "TITEL"));
        }
        EXPECT_FALSE(w->Table1()->ControlsDisabled());
        delete w;
    }
    // No memo transfer file is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(".$$$", e.path().extension().string()) << e.path();
}

// A move also deletes source records that the target already holds. With the source as its own
// target, each record would count as already there and could be lost, so the job has to recognise
// the same table under a different spelling of its path.
TEST_F(BatchJobTest, MovingIntoTheOwnDatabaseIsRefused)
{
    std::string source = CreateDatabase("quelle.dbf", Source());
    TMDIChild* w = Open(1);
    BatchParams p;
    p.kind = BatchKind::Move;
    p.targetPath = QString::fromStdString(source).chopped(4); // the same table without ".dbf"
    FakeProgress progress;
    EXPECT_EQ(BatchOutcome::SameDatabase, RunJob(w, p, progress));
    EXPECT_EQ(3u, Column(source, "TITEL").size());
}

// Of the three replaces, the one on AUTOR reports that the value was not found; those on SCHLAGW
// and JAHR end with Done although they too change nothing.
TEST_F(BatchJobTest, AnEmptyWindowChangesNothing)
{
    BatchParams copyCurrent;
    copyCurrent.allRecords = false;
    BatchParams moveAll;
    moveAll.kind = BatchKind::Move;
    const std::pair<BatchParams, BatchOutcome> cases[] = {
        {copyCurrent, BatchOutcome::Done},
        {moveAll, BatchOutcome::Done},
        {Replace("AUTOR", "Mann, Thomas", "X"), BatchOutcome::ValueNotFound},
        {Replace("SCHLAGW", "Roman", "X"), BatchOutcome::Done},
        {Replace("JAHR", "1901", "1900"), BatchOutcome::Done},
    };
    CreateDatabase("leer.dbf", {});
    std::string target = CreateDatabase("ziel.dbf", {});
    TMDIChild* w = Open(1);
    int n = 0;
    // The pair is taken by value, so the target path can be filled in although the cases are
    // const.
    for (auto [params, outcome] : cases) {
        SCOPED_TRACE(n++);
        params.targetPath = QString::fromStdString(target);
        FakeProgress progress;
        EXPECT_EQ(outcome, RunJob(w, params, progress));
        EXPECT_EQ(0u, updated);
        EXPECT_TRUE(Column(target, "TITEL").empty());
    }
}

// A is copied and deleted, B fails on its year, C is not reached. Afterwards A must be in the
// target alone and B and C in the source alone, so each of the three titles exists exactly once.
TEST_F(BatchJobTest, AMoveFailingHalfwayLosesAndDuplicatesNothing)
{
    // A source whose JAHR is text: "ca. 1900" cannot go into the target's number field.
    engine::TableDef def = LiteratureTable();
    // The definition is changed in place before the table is created; the name is compared in
    // upper case so that its spelling in the definition does not matter.
    for (engine::FieldDef& f : def.fields)
        if (QString::fromStdString(f.name).toUpper() == QLatin1String("JAHR"))
            f = engine::FieldDef::Text(f.name, 10);
    const std::string source = dir.file("text.dbf");
    session.CreateTable(source, def, true);
    {
        // The cursor lives in its own block, so it is gone before the window opens the same table.
        auto c = session.Open(source);
        for (auto [title, year] : {std::pair{"A", "1999"}, {"B", "ca. 1900"}, {"C", "2001"}}) {
            c->Append();
            c->SetField("TITEL", engine::Value::Text(title));
            c->SetField("JAHR", engine::Value::Text(year));
            c->Post();
        }
    }
    // This table was not made by CreateDatabase, so it is entered in the settings by hand as
    // number 1 before the target is created.
    Settings->DbCount = 1;
    Settings->DbPaths[1] = QString::fromStdString(source);
    Settings->DbNames[1] = QStringLiteral("text");
    std::string target = CreateDatabase("ziel.dbf", {});
    TMDIChild* w = Open(1);
    BatchParams p;
    p.kind = BatchKind::Move;
    p.targetPath = QString::fromStdString(target);
    FakeProgress progress;
    // The error has to leave Run and reach the caller; the checks on the index name and the
    // controls below show that the window is still restored on that way out.
    EXPECT_THROW(RunJob(w, p, progress), engine::Error);
    auto left = Column(source, "JAHR");
    auto moved = Column(target, "JAHR");
    EXPECT_EQ((std::map<std::string, std::string>{{"B", "ca. 1900"}, {"C", "2001"}}), left);
    EXPECT_EQ((std::map<std::string, std::string>{{"A", "1999"}}), moved);
    EXPECT_EQ(QStringLiteral("TITEL"), w->Table1()->IndexName());
    EXPECT_FALSE(w->Table1()->ControlsDisabled());
}

TEST_F(BatchJobTest, AMoveWhoseCopiesCannotBeWrittenLeavesTheirRecordsInTheSource)
{
    // The second "A" makes the first one's copy go to the target before its test for records
    // already there; from then on the target's disk is full, so the copies of B and C fail.
    std::string source = CreateDatabase(
        "quelle.dbf", {{{"TITEL", "A"}}, {{"TITEL", "A"}}, {{"TITEL", "B"}}, {{"TITEL", "C"}}});
    std::string target = CreateDatabase("ziel.dbf", {});
    bool full = false;
    // The environment keeps watching the variable full, so the test can switch the disk between
    // full and free during the run. The name part "ziel." limits the failure to the target's
    // files.
    karto::test::FullDiskEnv env("ziel.", full);
    engine::Session failing(env);
    Settings->CurrentDb = 1;
    // The window works through the failing session, while the fixture's own session, used to
    // create and read back the tables, does not see the full disk.
    TMDIChild* w = Track(new TMDIChild(BrowseRequest::ForDatabase(1), failing));
    BatchParams p;
    p.kind = BatchKind::Move;
    p.targetPath = QString::fromStdString(target);
    FakeProgress progress;
    int pumps = 0;
    // The first call leaves full at false (1 >= 2), the second sets it (2 >= 2). The first A's
    // copy can thus still be written, and what is written later fails.
    progress.onPump = [&] { full = ++pumps >= 2; };
    EXPECT_THROW(RunJob(w, p, progress), engine::Error);
    full = false;
    // Both records titled A are gone from the source because their copy had reached the target. B
    // and C had no stored copy, so deleting them would have lost them.
    EXPECT_EQ((std::map<std::string, std::string>{{"B", "B"}, {"C", "C"}}), Column(source, "TITEL"));
    EXPECT_EQ((std::map<std::string, std::string>{{"A", "A"}}), Column(target, "TITEL"));
    EXPECT_EQ(2u, w->Table1()->RecordCount());
    // The records that stayed are not held any longer: another user can edit them.
    auto other = session.Open(source);
    // Edit takes the record's lock and throws if someone else has it; Cancel gives the lock back
    // without changing anything.
    for (other->First(); !other->Eof(); other->Next()) {
        EXPECT_NO_THROW(other->Edit());
        other->Cancel();
    }
    delete w;
}

// The sources of a move's chunk go together once its copies are written. When they cannot go
// (the source's disk full from then on, in its table or its index), the records stay in both
// databases, never in neither, and are free again; a record another user holds is neither
// copied nor deleted and stays held by that user.
TEST_F(BatchJobTest, AMoveWhoseSourcesCannotBeDeletedLeavesThemInBothDatabases)
{
    using Titles = std::map<std::string, std::string>;
    // With B held and the disk fine, A and C move and B stays. With the index file full, A and C
    // are copied but cannot be deleted, so the source keeps three records and the target has two.
    struct Case {
        // Null stands for a disk that does not fill up, in which case the run must end without an
        // error.
        const char* full; // the source file whose disk is full once the copies are written
        bool held;        // another user holds "B"
        Titles left, moved;
    } cases[] = {
        {nullptr, true, {{"B", "B"}}, {{"A", "A"}, {"C", "C"}}},
        {"quelle.dbf", false, {{"A", "A"}, {"B", "B"}, {"C", "C"}}, {{"A", "A"}, {"B", "B"}, {"C", "C"}}},
        {"quelle.mdx", true, {{"A", "A"}, {"B", "B"}, {"C", "C"}}, {{"A", "A"}, {"C", "C"}}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        Settings->DbCount = 0;
        const std::string sub = "m" + std::to_string(n++);
        // The rounds need the same file names, because the full disk is chosen by name; separate
        // directories keep their tables apart.
        std::filesystem::create_directory(dir.file(sub));
        std::string source =
            CreateDatabase(sub + "/quelle.dbf", {{{"TITEL", "A"}}, {{"TITEL", "B"}}, {{"TITEL", "C"}}});
        std::string target = CreateDatabase(sub + "/ziel.dbf", {});
        bool full = false;
        // "keine Datei" matches none of the files made here, so setting full has no effect in that
        // round.
        karto::test::FullDiskEnv env(k.full ? k.full : "keine Datei", full);
        engine::Session failing(env);
        Settings->CurrentDb = 1;
        TMDIChild* w = Track(new TMDIChild(BrowseRequest::ForDatabase(1), failing));
        // Opened through the fixture's session, not the window's, so that its lock counts as
        // another user's.
        RecordHolder other(session, source, QStringLiteral("B"));
        if (k.held)
            other.Hold();
        BatchParams p;
        p.kind = BatchKind::Move;
        p.targetPath = QString::fromStdString(target);
        FakeProgress progress;
        progress.onPump = [&] { full = true; }; // the copies wait for the end of the run
        if (k.full) {
            EXPECT_THROW(RunJob(w, p, progress), engine::Error);
        } else {
            EXPECT_NO_THROW(RunJob(w, p, progress));
            EXPECT_EQ(k.held, locksSkipped);
        }
        // Must come before the tables are read and edited again below.
        full = false;
        EXPECT_EQ(k.left, Column(source, "TITEL"));
        EXPECT_EQ(k.moved, Column(target, "TITEL"));
        // The source's tag lists the records left; they are free, but for the one still held.
        TTable t(session);
        t.SetTableName(source);
        // Reading in tag order checks the index too: an entry left over or lost by the failed
        // deletes would show up as a difference from Column's result.
        t.SetIndexName(QStringLiteral("TITEL"));
        t.Open();
        Titles listed;
        for (t.First(); !t.Eof(); t.Next()) {
            const std::string title = Field(&t, "TITEL").toStdString();
            listed[title] = title;
            if (k.held && title == "B") {
                // The move must not have freed a lock it did not take. No Cancel follows, since
                // the edit did not begin.
                EXPECT_THROW(t.Edit(), engine::Error);
                continue;
            }
            EXPECT_NO_THROW(t.Edit()) << title;
            t.Cancel();
        }
        EXPECT_EQ(k.left, listed);
        t.Close();
        // So does the window of the session whose deletes failed.
        TTable* own = w->Table1();
        // The other reads went through the fixture's session. This one asks the session in which
        // the deletes failed, whose own view must not have dropped records that are still stored.
        own->SetIndexName(QStringLiteral("TITEL"));
        Titles seen;
        for (own->First(); !own->Eof(); own->Next()) {
            const std::string title = Field(own, "TITEL").toStdString();
            seen[title] = title;
        }
        EXPECT_EQ(k.left, seen);
        // Released this late because the check above needs B still to be held.
        other.Release();
        delete w;
    }
}

// AUTOR is walked by its index, JAHR by a scan, and SCHLAGW stands for a group of keyword fields,
// of which two are hit here in different records.
TEST_F(BatchJobTest, ReplaceWalksTheFieldsIndexOrScansAndReportsAMissingValue)
{
    struct Case {
        const char* field;
        const char* oldValue;
        const char* newValue;
        const char* checked; // field read back
        std::map<std::string, std::string> expected;
        uint32_t updated;
        BatchOutcome outcome;
    } cases[] = {
        {"AUTOR",
         "Mann, Thomas",
         "Mann, Heinrich",
         "AUTOR",
         {{"Ansichten eines Clowns", "Böll, Heinrich"},
          {"Zauberberg", "Mann, Heinrich"},
          {"Buddenbrooks", "Mann, Heinrich"}},
         2,
         BatchOutcome::Done},
        // Schlagw3 of one record and Schlagw7 of another.
        {"SCHLAGW",
         "Roman",
         "Erzählung",
         "SCHLAGW3",
         {{"Ansichten eines Clowns", "Erzählung"}, {"Zauberberg", "<null>"}, {"Buddenbrooks", "<null>"}},
         2,
         BatchOutcome::Done},
        {"JAHR",
         "1901",
         "1900",
         "JAHR",
         {{"Ansichten eines Clowns", "1963"}, {"Zauberberg", "<null>"}, {"Buddenbrooks", "1900"}},
         1,
         BatchOutcome::Done},
        // Letter case counts: nothing is replaced.
        {"AUTOR",
         "mann, thomas",
         "X",
         "AUTOR",
         {{"Ansichten eines Clowns", "Böll, Heinrich"},
          {"Zauberberg", "Mann, Thomas"},
          {"Buddenbrooks", "Mann, Thomas"}},
         0,
         BatchOutcome::ValueNotFound},
        // A replacement the field stores as the old value (trailing blank) ends the walk.
        {"AUTOR",
         "Mann, Thomas",
         "Mann, Thomas ",
         "AUTOR",
         {{"Ansichten eines Clowns", "Böll, Heinrich"},
          {"Zauberberg", "Mann, Thomas"},
          {"Buddenbrooks", "Mann, Thomas"}},
         1,
         BatchOutcome::Done},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        Settings->DbCount = 0;
        std::string path = CreateDatabase("db" + std::to_string(n++) + ".dbf", Source());
        TMDIChild* w = Open(1);
        FakeProgress progress;
        EXPECT_EQ(k.outcome, RunJob(w, Replace(k.field, k.oldValue, k.newValue), progress));
        EXPECT_EQ(k.expected, Column(path, k.checked));
        // In the trailing blank case two records hold the value, but the count is 1: the stored
        // result equals the value searched for, so a walk that looks for the next hit would find
        // the same record again without end. It has to stop after the first.
        EXPECT_EQ(k.updated, updated);
        // The table of cases names one field to read back, SCHLAGW3, so the hit in SCHLAGW7 is
        // checked here. The gauge must rise in ten even steps of 10.
        if (QString::fromLatin1(k.field) == QLatin1String("SCHLAGW")) {
            EXPECT_EQ("Erzählung", Column(path, "SCHLAGW7")["Zauberberg"]);
            EXPECT_EQ((std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}), progress.gauges);
        }
        // The replace walks in another order, so it has to put the window back into title order
        // and on its first record, even when nothing was found.
        EXPECT_EQ(QStringLiteral("TITEL"), w->Table1()->IndexName());
        EXPECT_EQ(QStringLiteral("Ansichten eines Clowns"), Field(w->Table1(), "TITEL"));
        delete w;
    }
}

// A window on an answer shows a separate table holding copies of database rows. Replacing and
// moving must reach both, or the window and the database would disagree.
TEST_F(BatchJobTest, AnswerRowsAreNeverChangedAlone)
{
    std::string path = CreateDatabase("db.dbf", Source());
    std::string target = CreateDatabase("ziel.dbf", {});
    {
        TMDIChild* w = OpenAnswer({"Zauberberg", "Buddenbrooks"});
        ASSERT_TRUE(w->IsAnswerWindow());
        FakeProgress progress;
        EXPECT_EQ(BatchOutcome::Done, RunJob(w, Replace("AUTOR", "Mann, Thomas", "Mann, T."), progress));
        EXPECT_EQ(2u, updated);
        auto authors = Column(path, "AUTOR");
        EXPECT_EQ("Mann, T.", authors["Zauberberg"]);
        EXPECT_EQ("Mann, T.", authors["Buddenbrooks"]);
        // The row on display has changed as well, without the answer being fetched again.
        EXPECT_EQ(QStringLiteral("Mann, T."), Field(w->ShownDataSet(), "AUTOR"));
        EXPECT_EQ(QStringLiteral("TITEL"), w->ShownTable()->IndexName());
        delete w;
    }
    // Works on the database as the first part left it, which is why the moved record arrives with
    // "Mann, T." as its author.
    TMDIChild* w = OpenAnswer({"Zauberberg"});
    BatchParams p;
    p.kind = BatchKind::Move;
    p.targetPath = QString::fromStdString(target);
    FakeProgress progress;
    EXPECT_EQ(BatchOutcome::Done, RunJob(w, p, progress));
    // The answer had one row, and it goes with its database record; the two other records of the
    // database stay.
    EXPECT_EQ(0u, w->ShownDataSet()->RecordCount());
    auto left = Column(path, "AUTOR");
    EXPECT_EQ(0u, left.count("Zauberberg"));
    EXPECT_EQ(2u, left.size());
    EXPECT_EQ("Mann, T.", Column(target, "AUTOR")["Zauberberg"]);
}

// The walks on AUTOR and SCHLAGW try a held record again until it is free or the job is cancelled.
// The scan on JAHR and the move pass it by and report that through LocksSkipped.
TEST_F(BatchJobTest, LockedRecordsAreWaitedOnInIndexWalksAndSkippedByScansAndMoves)
{
    enum class Then { Release, Cancel, Nothing };
    struct Case {
        BatchParams params;
        Then then;
        std::string lockedValue; // Buddenbrooks' checked field afterwards
        const char* checked;
        bool waited;
        bool skipped;
    };
    BatchParams move;
    move.kind = BatchKind::Move;
    const Case cases[] = {
        {Replace("AUTOR", "Mann, Thomas", "Mann, T."), Then::Release, "Mann, T.", "AUTOR", true, false},
        {Replace("AUTOR", "Mann, Thomas", "Mann, T."), Then::Cancel, "Mann, Thomas", "AUTOR", true, false},
        {Replace("SCHLAGW", "Roman", "Epik"), Then::Cancel, "Roman", "SCHLAGW0", true, false},
        {Replace("JAHR", "1901", "1900"), Then::Nothing, "1901", "JAHR", false, true},
        {move, Then::Nothing, "1901", "JAHR", false, true},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        Settings->DbCount = 0;
        std::vector<Fields> records = Source();
        // Without this keyword the SCHLAGW case would not touch the held record and there would be
        // nothing to wait for.
        records[2]["SCHLAGW0"] = "Roman";
        std::string path = CreateDatabase("db" + std::to_string(n) + ".dbf", records);
        std::string target = CreateDatabase("ziel" + std::to_string(n) + ".dbf", {});
        ++n;
        TMDIChild* w = Open(1);
        RecordHolder other(session, path, QStringLiteral("Buddenbrooks"));
        other.Hold(); // held by someone else

        BatchParams p = k.params;
        p.targetPath = QString::fromStdString(target);
        FakeProgress progress;
        BatchJob* job = nullptr;
        // Acts from the third wait on, which proves that the job tries again and does not give up
        // after one failure. The cases with Then::Nothing must not wait, so this hook does nothing
        // in them.
        progress.onPump = [&] {
            if (progress.waits < 3)
                return;
            if (k.then == Then::Release)
                other.Release();
            // The hook can run again before the job has stopped; asking first keeps it to one
            // Cancel.
            if (k.then == Then::Cancel && job && !job->CancelRequested())
                job->Cancel();
        };
        RunJob(w, p, progress, &job);
        // In the rounds without a release by the hook, the record is held up to here.
        other.Release();
        EXPECT_EQ(k.waited, progress.waits >= 3);
        // The notice must be gone after a release as well as after a cancel.
        EXPECT_EQ(QString(), progress.lockMessage);
        EXPECT_EQ(k.skipped, locksSkipped);
        EXPECT_EQ(k.lockedValue, Column(path, k.checked)["Buddenbrooks"]);
        // Of three records the two free ones were moved, and the held one is in the source alone.
        if (k.params.kind == BatchKind::Move) {
            EXPECT_EQ(1u, Column(path, "TITEL").size());
            auto moved = Column(target, "TITEL");
            EXPECT_EQ(2u, moved.size());
            EXPECT_EQ(0u, moved.count("Buddenbrooks"));
        }
        // After the wait the walk must go on to the other record with the same author.
        if (k.then == Then::Release) {
            EXPECT_EQ("Mann, T.", Column(path, "AUTOR")["Zauberberg"]);
        }
        delete w;
    }
}

// The current record can vanish between being shown and being copied. The job has to report
// RecordGone, not take whatever record the cursor would slide to.
TEST_F(BatchJobTest, CopyingOrMovingTheCurrentRecordAnotherUserDeletedDoesNothing)
{
    for (BatchKind kind : {BatchKind::Copy, BatchKind::Move}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::string n = std::to_string(static_cast<int>(kind));
        Settings->DbCount = 0;
        std::string path = CreateDatabase("quelle" + n + ".dbf", Source());
        std::string target = CreateDatabase("ziel" + n + ".dbf", {});
        TMDIChild* w = Open(1);
        // Without an index, and with a fixed record number, it is certain which record the window
        // stands on and the child process deletes.
        w->Table1()->SetIndexName(QString());
        ASSERT_TRUE(w->Table1()->GotoRecord(2)); // "Zauberberg"
        karto::test::Child other([&](karto::test::Child&) {
            engine::Session s;
            auto c = s.Open(path);
            c->GotoRecord(2);
            c->Delete();
        });
        // The child must have finished before the job starts, so that the record is surely deleted
        // by then.
        ASSERT_EQ(0, other.Wait());

        BatchParams p;
        p.kind = kind;
        p.allRecords = false;
        p.targetPath = QString::fromStdString(target);
        FakeProgress progress;
        EXPECT_EQ(BatchOutcome::RecordGone, RunJob(w, p, progress));
        EXPECT_TRUE(Column(target, "TITEL").empty());
        auto left = Column(path, "TITEL");
        EXPECT_EQ(2u, left.size());
        EXPECT_EQ(1u, left.count("Buddenbrooks")); // the neighbour was not taken instead
        delete w;
    }
}

// While the indexed replace waits for a record another process holds, every try is followed by a
// pause of kLockPollMs that serves events: over one second only a few tries, not thousands.
TEST_F(BatchJobTest, WaitingForALockedRecordPausesBetweenTries)
{
    std::string path = CreateDatabase("warten.dbf", Source());
    TMDIChild* w = Open(1);
    // The edit keeps the record locked for as long as the child waits in Receive. It sends 'h'
    // once the lock is taken and lets go when the parent answers.
    karto::test::Child other([&](karto::test::Child& self) {
        engine::Session s;
        auto c = s.Open(path);
        c->SetIndexTag("TITEL");
        if (!c->FindKey("Buddenbrooks"))
            throw std::runtime_error("missing");
        c->Edit();
        self.Send('h');
        self.Receive();
    });
    // Without this the job could start before the lock exists and find nothing to wait for.
    ASSERT_EQ('h', other.Receive());

    // Unlike FakeProgress, this one really pauses, because the test measures time. It cancels
    // after one second, since the child does not give the record up by itself; the condition
    // passed along lets a pause end early once that has happened.
    struct PausingProgress : FakeProgress {
        void Pause() override
        {
            ++pauses;
            PauseServingEvents(kLockPollMs, [this] { return job && job->CancelRequested(); });
            if (clock.elapsed() >= 1000 && job && !job->CancelRequested())
                job->Cancel();
        }
        // Set after the job is constructed, because the job needs the progress object first; until
        // then it is null, hence the tests for it above.
        BatchJob* job = nullptr;
        QElapsedTimer clock;
    } progress;
    // User and system time of the calling thread alone, in milliseconds, so that other threads do
    // not count.
    auto cpuMs = [] {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    };
    const double cpuBefore = cpuMs();
    progress.clock.start();
    BatchJob runner(w->Data(), progress);
    progress.job = &runner;
    runner.Run(Replace("AUTOR", "Mann, Thomas", "Mann, T."));
    const qint64 ms = progress.clock.elapsed();
    const double cpu = cpuMs() - cpuBefore;
    // Sent after both times are taken, so the child's end is not part of what is measured.
    other.Send('q');
    EXPECT_EQ(0, other.Wait());

    // Each wait (a try that found the record held) was followed by its pause.
    EXPECT_GE(progress.waits, 1);
    // Equality rules out both a try without a pause and a pause without a failed try.
    EXPECT_EQ(progress.waits, progress.pauses);
    // A spinning loop would try thousands of times; pausing allows one try per pause.
    EXPECT_LE(progress.waits, ms / kLockPollMs + 2) << progress.waits << " tries in " << ms << " ms";
    // And the pauses sleep: a pause that polled for events in a loop would keep the processor
    // busy all the time (a slow machine only makes this share smaller).
    EXPECT_LT(cpu, 0.5 * static_cast<double>(ms)) << cpu << " ms of processor time in " << ms << " ms";
    // The cancel leaves the held record as it was, but the free one with the same author is
    // changed nevertheless.
    EXPECT_EQ("Mann, Thomas", Column(path, "AUTOR")["Buddenbrooks"]);
    EXPECT_EQ("Mann, T.", Column(path, "AUTOR")["Zauberberg"]);
}

} // namespace

namespace {

// Two database rows that are equal in every field, memo included, and one other.
std::vector<Fields> Twins()
{
    const Fields twin = {{"AUTOR", "Kafka, Franz"},
                         {"TITEL", "Der Proceß"},
                         {"JAHR", "1925"},
                         {"SCHLAGW", "Prozess"},
                         {"MEMO1", kMemo}};
    // The twins stand first and third, with the other record between them, so they are not
    // neighbours in the table.
    return {twin, {{"AUTOR", "Mann, Thomas"}, {"TITEL", "Zauberberg"}, {"JAHR", "1924"}}, twin};
}

} // namespace

// Equal rows cannot be told apart by their contents. If both answer rows led to the same database
// row, one twin would keep the old value and the counts below would differ, for instance 1 and 1
// in place of 2.
TEST_F(BatchJobTest, AnswerRowsOfEqualDatabaseRowsReachTheirOwnRowAndEveryLoopEnds)
{
    struct Case {
        const char* name;
        BatchParams params;
        const char* field;                   // checked in the database afterwards
        // Counts rows per value instead of using Column, which would merge the twins because their
        // titles are equal. The entry for empty text is the record without a keyword.
        std::map<std::string, int> expected; // value -> rows holding it
        uint32_t updated;
    };
    const Case cases[] = {
        {"indexed",
         Replace("AUTOR", "Kafka, Franz", "Kafka, F."),
         "AUTOR",
         {{"Kafka, F.", 2}, {"Mann, Thomas", 1}},
         2},
        {"keywords", Replace("SCHLAGW", "Prozess", "Gericht"), "SCHLAGW", {{"Gericht", 2}, {"", 1}}, 2},
        {"scan", Replace("JAHR", "1925", "1926"), "JAHR", {{"1926", 2}, {"1924", 1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one file name, so the table, its memo file and its index have to go
        // before the next one is created.
        std::filesystem::remove(dir.file("lit.dbf"));
        std::filesystem::remove(dir.file("lit.dbt"));
        std::filesystem::remove(dir.file("lit.mdx"));
        Settings->DbCount = 0;
        const std::string db = CreateDatabase("lit.dbf", Twins());
        const std::string answer = dir.file("ANTWORT");
        // One number per answer row says which database row it came from; the request carries them
        // to the window.
        std::vector<uint32_t> recnos =
            karto::test::WriteAnswerTable(session, db, answer, "AUTOR", {"Kafka, Franz", "Mann, Thomas"});
        TMDIChild* w = Track(new TMDIChild(karto::test::AnswerRequest(1, answer, recnos), session));
        ASSERT_TRUE(w->IsAnswerWindow());
        FakeProgress progress;
        BatchJob* job = nullptr;
        int pumps = 0;
        progress.onPump = [&] {
            // A row that is found again after its change would keep the job going forever. The
            // hundredth pump cancels it, and the check on pumps below then fails instead of the
            // test hanging.
            if (++pumps == 100 && job) // a row tried again and again: stop the test, not the machine
                job->Cancel();
        };
        EXPECT_EQ(BatchOutcome::Done, RunJob(w, c.params, progress, &job));
        EXPECT_LT(pumps, 100);
        EXPECT_EQ(c.updated, updated);
        TTable t(session);
        t.SetTableName(db);
        t.Open();
        std::map<std::string, int> counts;
        for (t.First(); !t.Eof(); t.Next())
            ++counts[Field(&t, c.field).toStdString()];
        EXPECT_EQ(c.expected, counts);
        delete w;
        windows.clear();
    }
}

// An answer row can outlive its database row. The job must go on with the others, changing one of
// the two here, and list the orphaned row by its title.
TEST_F(BatchJobTest, AnswerRowsWhoseDatabaseRowIsGoneAreSkippedAndNamed)
{
    const std::string db = CreateDatabase("lit.dbf", Source());
    TMDIChild* w = OpenAnswer({"Zauberberg", "Buddenbrooks"}); // no database rows known
    {
        // Another user deletes one of them.
        TTable other(session);
        other.SetTableName(db);
        other.Open();
        // The loop has no test for the end of the table; it relies on Source containing this
        // title.
        for (other.First(); Field(&other, "TITEL") != QStringLiteral("Buddenbrooks"); other.Next()) {
        }
        other.Delete();
    }
    FakeProgress progress;
    BatchJob* job = nullptr;
    int pumps = 0;
    progress.onPump = [&] {
        if (++pumps == 100 && job)
            job->Cancel();
    };
    // Built here and not through RunJob, because RowsWithoutDatabase is asked of the job after the
    // run.
    BatchJob run(w->Data(), progress);
    job = &run;
    EXPECT_EQ(BatchOutcome::Done, run.Run(Replace("AUTOR", "Mann, Thomas", "Mann, T.")));
    EXPECT_LT(pumps, 100);
    EXPECT_EQ(1u, run.UpdatedCount());
    EXPECT_EQ(QStringList{QStringLiteral("Buddenbrooks")}, run.RowsWithoutDatabase());
    EXPECT_EQ("Mann, T.", Column(db, "AUTOR")["Zauberberg"]);
    EXPECT_TRUE(RowsWithoutDatabaseText(run.RowsWithoutDatabase()).endsWith(QStringLiteral("Buddenbrooks")));
}

// A record already present twice must be recognised just as one present once.
TEST_F(BatchJobTest, CopyingLeavesARecordTheTargetHoldsSeveralTimes)
{
    CreateDatabase("lit.dbf", Source());
    const Fields twin = Source()[2];
    const std::string target = CreateDatabase("ziel.dbf", {twin, twin});
    TMDIChild* w = Open(1);
    BatchParams p;
    p.kind = BatchKind::Copy;
    p.targetPath = QString::fromStdString(target);
    FakeProgress progress;
    EXPECT_EQ(BatchOutcome::Done, RunJob(w, p, progress));
    // Column would show the two equal records as one entry, so the target's own record count is
    // used: 2 already there plus 2 copied makes 4.
    TTable t(session);
    t.SetTableName(target);
    t.Open();
    EXPECT_EQ(4u, t.RecordCount()) << "the two others copied, Buddenbrooks not a third time";
}
