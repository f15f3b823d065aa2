// The system-wide rename job over literature databases built in the test.
#include "engine/error.h"
#include "platform/codepage.h"
#include "records/reference/sysrename.h"
#include "tests/records/browse_fixture.h"

#include <functional>

namespace karto::test {
namespace {

using Lock = SystemRenameProgress::LockState;

struct Recorder : SystemRenameProgress {
    std::vector<QString> databases;
    std::vector<int> gauges;
    // Written out in full because inside this struct the name Lock means the method below and not
    // the alias.
    std::vector<SystemRenameProgress::LockState> locks;
    int waits = 0;
    // When left empty, the job is always told to go on.
    std::function<bool(bool waiting)> onContinue;

    void Database(int, const QString& name) override { databases.push_back(name); }
    // Repeated values are dropped, so the expected lists hold only the changes and do not depend
    // on how often the job reports.
    void Gauge(int percent) override
    {
        if (gauges.empty() || gauges.back() != percent)
            gauges.push_back(percent);
    }
    void Lock(LockState state) override { locks.push_back(state); }
    // The wait is counted before the callback is asked, so a callback that sees waits == 3 is
    // handling the third wait.
    bool Continue(bool waiting) override
    {
        waits += waiting ? 1 : 0;
        return onContinue ? onContinue(waiting) : true;
    }
};

class RenameJobTest : public BrowseTest {
protected:
    // Two databases: keywords spread over the ten fields, authors and titles with near misses.
    void SetUp() override
    {
        BrowseTest::SetUp();
        Build();
    }

    // Called again by tests that rename in a loop. "Altmann" begins with the searched value, "alt"
    // differs only in case, and "Alt" also stands in fields that are not being renamed.
    void Build()
    {
        Settings->DbCount = 0;
        first = CreateDatabase(
            "eins.dbf", {
                            {{"AUTOR", "Alt"}, {"AUTOR1", "Alt"}, {"TITEL", "T1"}, {"SCHLAGW", "alt"}},
                            {{"AUTOR", "Altmann"}, {"TITEL", "Alt"}, {"SCHLAGW5", "alt"}},
                            {{"AUTOR", "alt"}, {"TITEL", "T3"}, {"SCHLAGW0", "alt"}, {"SCHLAGW8", "alt"}},
                            {{"AUTOR", "Alt"}, {"TITEL", "T4"}, {"SCHLAGW", "Ast"}},
                        });
        second = CreateDatabase("zwei.dbf", {
                                                {{"AUTOR", "Alt"}, {"TITEL", "Alt"}, {"SCHLAGW3", "alt"}},
                                                {{"AUTOR", "Berg"}, {"TITEL", "T6"}, {"VERLAG", "Alt"}},
                                            });
    }

    // The literals are UTF-8, but the job is given its values in code page 1252, so both are
    // converted here. Without a last argument no record counts as the caller's own.
    SystemRenameResult Rename(const char* field, const char* from, const char* to, Recorder& progress,
                              const std::string& own = {})
    {
        SystemRename job(session, *Settings,
                         {field, platform::Utf8ToCp1252(from), platform::Utf8ToCp1252(to), own});
        return job.Run(progress);
    }

    // Field `field` of every record of a database, in record order.
    std::vector<std::string> Column(const std::string& path, const char* field)
    {
        std::vector<std::string> out;
        auto c = session.Open(path);
        for (c->First(); !c->Eof(); c->Next()) {
            // Null and empty text are treated alike, so the expected columns can use "" for both.
            engine::Value v = c->Field(field);
            out.push_back(v.IsNull() ? std::string() : v.AsText());
        }
        return out;
    }

    std::string first, second;
};

TEST_F(RenameJobTest, ReplacesExactlyTheOldValueInTheNamedFieldsOfEveryDatabase)
{
    struct Case {
        const char* field;
        const char* newValue;
        int updated;
        const char* column;
        std::vector<std::string> first, second;
    };
    // The publisher row names its field in mixed case, which must find VERLAG all the same.
    const Case cases[] = {
        // AUTOR1 keeps its value; "alt" and "Altmann" are other values.
        {"AUTOR", "Neu", 3, "AUTOR", {"Neu", "Altmann", "alt", "Neu"}, {"Neu", "Berg"}},
        {"TITEL", "Neu", 2, "TITEL", {"T1", "Neu", "T3", "T4"}, {"Neu", "T6"}},
        {"Verlag", "Neu", 1, "VERLAG", {"", "", "", ""}, {"", "Neu"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " -> " + c.newValue);
        // Each row searches for "Alt" again and needs the databases unchanged.
        Build();
        Recorder progress;
        SystemRenameResult r = Rename(c.field, "Alt", c.newValue, progress);
        EXPECT_EQ(r.updated, c.updated);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(Column(first, c.column), c.first);
        EXPECT_EQ(Column(second, c.column), c.second);
        EXPECT_EQ(Column(first, "AUTOR1")[0], "Alt");
        EXPECT_EQ(progress.databases, (std::vector<QString>{"eins.dbf", "zwei.dbf"}));
        // A single field has one step per database, hence 50 and then 100.
        EXPECT_EQ(progress.gauges, (std::vector<int>{50, 100}));
    }
}

TEST_F(RenameJobTest, KeywordsAreReplacedInAllTenFieldsAndCountedPerField)
{
    Recorder progress;
    SystemRenameResult r = Rename("SCHLAGW", "alt", "neu", progress);
    // One each in SCHLAGW, SCHLAGW5, SCHLAGW0 and SCHLAGW8 of the first database and one in
    // SCHLAGW3 of the second.
    EXPECT_EQ(r.updated, 5); // the third record twice
    EXPECT_EQ(Column(first, "SCHLAGW"), (std::vector<std::string>{"neu", "", "", "Ast"}));
    EXPECT_EQ(Column(first, "SCHLAGW5"), (std::vector<std::string>{"", "neu", "", ""}));
    EXPECT_EQ(Column(first, "SCHLAGW0"), (std::vector<std::string>{"", "", "neu", ""}));
    EXPECT_EQ(Column(first, "SCHLAGW8"), (std::vector<std::string>{"", "", "neu", ""}));
    EXPECT_EQ(Column(second, "SCHLAGW3"), (std::vector<std::string>{"neu", ""}));
    // The third author is spelled exactly like the old keyword and must not be touched.
    EXPECT_EQ(Column(first, "AUTOR"), (std::vector<std::string>{"Alt", "Altmann", "alt", "Alt"}));
    // Two databases: the first rises to 50 in steps of 5, the second to 100 in steps of 10.
    ASSERT_FALSE(progress.gauges.empty());
    EXPECT_EQ(progress.gauges.back(), 100);
    // The recorder has already dropped equal neighbours, so what this can still catch is a gauge
    // that falls back.
    for (size_t n = 1; n < progress.gauges.size(); ++n)
        EXPECT_GT(progress.gauges[n], progress.gauges[n - 1]);
}

TEST_F(RenameJobTest, RenamesNothingWhenThereIsNothingToRename)
{
    struct Case {
        const char* field;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"AUTOR", "", "Neu"},      // the empty value would fill every empty author
        {"SCHLAGW", "", "neu"},    // and every empty keyword field
        {"AUTOR1", "Alt", "Neu"},  // not a field a reference table collects
        {"AUTOR", "Fehlt", "Neu"}, // no record carries it
        {"AUTOR", "Alt", ""},      // the empty value would empty the author of every "Alt"
        {"SCHLAGW", "Alt", "  "},  // and blanks are empty too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.from + "'");
        Recorder progress;
        SystemRenameResult r = Rename(c.field, c.from, c.to, progress);
        EXPECT_EQ(r.updated, 0);
        // Having nothing to rename is a normal end: the run still passes through both databases
        // and counts as finished.
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(progress.databases.size(), 2u);
    }
    // One look after the loop is enough, because none of the six rows may have changed anything.
    EXPECT_EQ(Column(first, "AUTOR"), (std::vector<std::string>{"Alt", "Altmann", "alt", "Alt"}));
    EXPECT_EQ(Column(first, "SCHLAGW1"), (std::vector<std::string>{"", "", "", ""}));
}

TEST_F(RenameJobTest, WithoutDatabasesTheGaugeEndsAt100)
{
    // The files remain on disk; only their registration is taken away.
    Settings->DbCount = 0;
    Recorder progress;
    SystemRenameResult r = Rename("AUTOR", "Alt", "Neu", progress);
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(progress.gauges, std::vector<int>{100});
}

TEST_F(RenameJobTest, ANewValueLongerThanTheFieldIsCutAndReported)
{
    Recorder progress;
    std::string longName(40, 'V'); // VERLAG holds 30
    SystemRenameResult r = Rename("VERLAG", "Alt", longName.c_str(), progress);
    EXPECT_EQ(r.updated, 1);
    // The result tells the width the value was cut to, so the caller can report it.
    EXPECT_EQ(r.cutWidth, 30);
    EXPECT_EQ(Column(second, "VERLAG")[1], std::string(30, 'V'));

    // A new value that the field cuts back to the old one changes nothing and ends.
    std::string thirty(30, 'V');
    // The record now holds 30 "V", and the 31 characters of the new value are cut to the same 30.
    // Writing them would leave the record matching the old value, and a search repeated until
    // nothing matches would never end.
    r = Rename("VERLAG", thirty.c_str(), (thirty + "W").c_str(), progress);
    EXPECT_EQ(r.updated, 0);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(Column(second, "VERLAG")[1], thirty);
}

TEST_F(RenameJobTest, ALockedRecordIsWaitedForUntilReleased)
{
    // The lock sits on the last matching record, so the job has to keep what it has done and
    // finish after the wait.
    auto holder = session.Open(first);
    holder->GotoRecord(4);
    holder->Edit(); // another cursor holds "Alt" of record 4
    Recorder progress;
    progress.onContinue = [&](bool waiting) {
        if (waiting && progress.waits == 3)
            holder->Cancel();
        return true;
    };
    SystemRenameResult r = Rename("AUTOR", "Alt", "Neu", progress);
    EXPECT_EQ(progress.waits, 3);
    EXPECT_EQ(r.updated, 3);
    EXPECT_TRUE(r.ownSkipped.empty());
    EXPECT_EQ(Column(first, "AUTOR"), (std::vector<std::string>{"Neu", "Altmann", "alt", "Neu"}));
    EXPECT_NE(std::find(progress.locks.begin(), progress.locks.end(), Lock::Waiting), progress.locks.end());
    // The last state must be None, or the display would go on showing a wait that is over.
    EXPECT_EQ(progress.locks.back(), Lock::None);
}

TEST_F(RenameJobTest, CancelWhileWaitingStopsAndTellsWhereTheOldValueRemains)
{
    auto holder = session.Open(first);
    holder->GotoRecord(1);
    holder->Edit();
    Recorder progress;
    // The first wait is allowed to continue and the second is refused, which proves that
    // cancelling works in the middle of waiting.
    progress.onContinue = [&](bool waiting) { return !(waiting && progress.waits == 2); };
    SystemRenameResult r = Rename("AUTOR", "Alt", "Neu", progress);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(progress.databases.size(), 1u); // the second database was not reached
    std::vector<std::string> authors = Column(first, "AUTOR");
    EXPECT_EQ(authors[0], "Alt");
    ASSERT_EQ(r.left.size(), 2u);
    EXPECT_EQ(r.left[0].database, "eins.dbf");
    EXPECT_EQ(authors[3], "Alt");
    // Records 1 and 4: the run stopped at the locked one before reaching the other.
    EXPECT_EQ(r.left[0].records, 2);
    // The second database was never opened for renaming, yet its remaining record is counted, so
    // the list covers everything that still has the old value.
    EXPECT_EQ(r.left[1].database, "zwei.dbf");
    EXPECT_EQ(r.left[1].records, 1);
}

TEST_F(RenameJobTest, TheCallersOwnLockedRecordIsSkippedAndReported)
{
    auto holder = session.Open(second);
    holder->GotoRecord(1); // title "Alt"
    holder->Edit();
    Recorder progress;
    // The own record is recognised by its joined title, here "Alt" without a continuation. The
    // holder never lets go, so the run ends only because this record is passed over without
    // waiting.
    SystemRenameResult r = Rename("AUTOR", "Alt", "Neu", progress, SystemRename::RecordTitle("Alt", ""));
    EXPECT_EQ(r.updated, 2);
    EXPECT_EQ(progress.waits, 0);
    EXPECT_EQ(Column(second, "AUTOR"), (std::vector<std::string>{"Alt", "Berg"}));
    EXPECT_EQ(r.ownSkipped, std::vector<QString>{"zwei.dbf: Alt"});
    EXPECT_NE(std::find(progress.locks.begin(), progress.locks.end(), Lock::OwnRecord), progress.locks.end());
}

TEST_F(RenameJobTest, RecordTitleJoinsTitleAndContinuation)
{
    struct Case {
        const char* titel;
        const char* titel1;
        const char* title;
    };
    // Blanks at the end of each part are cut, those at the start are kept: an empty title, the
    // joining blank and "   x" give four blanks and the "x". If the continuation is empty after
    // cutting, no joining blank remains.
    const Case cases[] = {
        {"Haupt", "", "Haupt"},          {"Haupt ", "  ", "Haupt"},
        {"Haupt", "Teil", "Haupt Teil"}, {"Haupt ", "Teil ", "Haupt Teil"},
        {"", "   x", "    x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemRename::RecordTitle(c.titel, c.titel1), c.title) << c.titel << "|" << c.titel1;
}

TEST_F(RenameJobTest, AnEngineErrorEndsTheRunAndKeepsWhatWasDone)
{
    // Paths count from 1, so this replaces the second database, and the first is renamed before
    // the error occurs.
    Settings->DbPaths[2] = QString::fromStdString(dir.file("fehlt.dbf"));
    Recorder progress;
    // The job is built here and not through Rename, because its result must still be readable
    // after Run has thrown.
    SystemRename job(session, *Settings, {"AUTOR", "Alt", "Neu", {}});
    EXPECT_THROW(job.Run(progress), engine::Error);
    EXPECT_EQ(job.Result().updated, 2);
    EXPECT_FALSE(job.Result().finished);
    EXPECT_EQ(Column(first, "AUTOR"), (std::vector<std::string>{"Neu", "Altmann", "alt", "Neu"}));
}

} // namespace
} // namespace karto::test
