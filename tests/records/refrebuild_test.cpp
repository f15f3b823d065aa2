// The reference-table rebuild: every distinct value of the registered databases once, in both
// modes; the extended information kept over a re-creation; nothing re-created over a table that
// is open elsewhere or whose copy failed.
#include "records/reference/refrebuild.h"

#include "engine/error.h"
#include "records_fixture.h"

#include <QStringList>

using records_test::RecordsTest;
using records_test::Row;
using Strings = std::vector<std::string>;

namespace {

// Records what the job tells its dialog.
class Recorder : public ReferenceRebuildProgress {
public:
    void StepText(const QString& text) override { steps << text; }
    void TableCaption(const QString& text) override { captions << text; }
    void Gauges(int table, int total) override { gauges.push_back({table, total}); }
    void Notice(const QString& text) override { notices << text; }
    // The source is noted before anything else, so a refused restore is recorded too. With
    // restoreWorks false the base method is not called at all: the new table keeps its empty extra
    // fields and the job is told that the restore failed.
    bool RestoreExtras(engine::Session& session, const ExtrasImportOptions& options) override
    {
        restored.push_back(options.source);
        return restoreWorks && ReferenceRebuildProgress::RestoreExtras(session, options);
    }

    QStringList steps, captions, notices;
    // Pairs of the percentage within the current table and the percentage over all chosen tables,
    // in the order they were reported.
    std::vector<std::pair<int, int>> gauges;
    std::vector<std::string> restored;
    bool restoreWorks = true;
};

// Chooses every table; the flag decides between adding to the existing tables and building them
// anew.
ReferenceRebuildChoice All(bool appendOnly)
{
    ReferenceRebuildChoice choice;
    choice.tables.fill(true);
    choice.appendOnly = appendOnly;
    return choice;
}

// Rows returns maps indexed by exactly these upper-case names, although the tests append with
// mixed-case ones.
const Strings kJournalFields = {"ZEITSCHR", "TITELEI1", "TITELEI2", "TITELEI3", "TITELEI4"};
const Strings kPublisherFields = {"VERLAG", "VERLAG1", "VERLAG2", "VERLAG3", "VERLAG4"};

class ReferenceRebuildTest : public RecordsTest {
protected:
    // Two databases: a repeated author, an empty title, keywords in the first and the last of the
    // ten keyword fields, a value that differs only in letter case, and every other field.
    void TwoDatabases()
    {
        // The first record has no title and the second no keyword, so empty fields are met in the
        // run as well.
        AddDatabase("LIT1.DBF", {{{"Autor", "Müller"}, {"Schlagw", "Chemie"}, {"Schlagw8", "Physik"}},
                                 {{"Autor", "Müller"},
                                  {"Titel", "Faust"},
                                  {"Zeitschr", "Nature"},
                                  {"Verlag", "Springer"},
                                  {"Standort", "Regal 1"},
                                  {"Katalog", "K-17"}}});
        // "Springer" and "Chemie" occur in the first database too, "Chemie" there in another
        // keyword field, so duplicates have to be found across databases and across fields.
        AddDatabase("LIT2.DBF", {{{"Autor", "müller"},
                                  {"Schlagw3", "Chemie"},
                                  {"Schlagw5", "Optik"},
                                  {"Verlag", "Springer"},
                                  {"Zeitschr", "Cell"}}});
    }

    // Each call builds a new job, but the recorder goes on collecting if it is passed again.
    // expectRun is the job's own answer: false means that it refused to start.
    void Run(ReferenceRebuildChoice choice, Recorder& recorder, bool expectRun = true)
    {
        ReferenceRebuild job(session, *Settings, choice);
        EXPECT_EQ(expectRun, job.Run(recorder));
    }
};

TEST_F(ReferenceRebuildTest, EachValueOfEveryDatabaseIsAddedOnceInBothModes)
{
    for (bool appendOnly : {true, false}) {
        SCOPED_TRACE(appendOnly ? "append only" : "re-create");
        SetUp(); // fresh tables and settings for each mode
        TwoDatabases();
        Append(Slot(kAuthorSlot), {{{"Autor", "Unbenutzt"}}});
        Recorder recorder;
        Run(All(appendOnly), recorder);
        EXPECT_TRUE(recorder.notices.isEmpty()) << recorder.notices.join("\n").toStdString();

        // Append only keeps a value no record uses; re-creating drops it.
        Strings authors =
            appendOnly ? Strings{"", "Müller", "Unbenutzt", "müller"} : Strings{"", "Müller", "müller"};
        // The keys come in byte order, which puts "müller" behind "Unbenutzt" and keeps it apart
        // from "Müller". The leading empty key is the table's empty row, present in both modes.
        EXPECT_EQ(authors, Keys(Slot(kAuthorSlot), "AUTOR"));
        // Two of the three records have no title, yet there is still just one empty key.
        EXPECT_EQ((Strings{"", "Faust"}), Keys(Slot(kTitleSlot), "TITEL"));
        EXPECT_EQ((Strings{"", "Cell", "Nature"}), Keys(Slot(kJournalSlot), "ZEITSCHR"));
        EXPECT_EQ((Strings{"", "Springer"}), Keys(Slot(kPublisherSlot), "VERLAG"));
        EXPECT_EQ((Strings{"", "Regal 1"}), Keys(Slot(kLocationSlot), "STANDORT"));
        EXPECT_EQ((Strings{"", "K-17"}), Keys(Slot(kCatalogSlot), "KATALOG"));
        EXPECT_EQ((Strings{"", "Chemie", "Optik", "Physik"}), Keys(Slot(kKeywordSlot), "SCHLAGW"));
        // Authors come first and keywords last; this is read before the second run adds its
        // captions to the same recorder.
        EXPECT_EQ(recorder.captions.first(), "Aktuelle Referenztabelle: Autoren");
        EXPECT_EQ(recorder.captions.last(), "Aktuelle Referenztabelle: Schlagworte");

        // A second run finds every value and adds nothing.
        auto before = Keys(Slot(kKeywordSlot), "SCHLAGW");
        // Append only is used here in both passes, as a re-creation would give the same keys even
        // if duplicates were not recognised.
        Run(All(true), recorder);
        EXPECT_EQ(before, Keys(Slot(kKeywordSlot), "SCHLAGW"));
        EXPECT_EQ(authors, Keys(Slot(kAuthorSlot), "AUTOR"));
    }
}

TEST_F(ReferenceRebuildTest, RecreatingKeepsTheExtendedInformationOfUsedValuesAndWidensThePublisherKey)
{
    TwoDatabases();
    Append(Slot(kJournalSlot),
           {{{"Zeitschr", "Nature"}, {"Titelei1", "London"}, {"Titelei4", "ISSN 0028-0836"}},
            {{"Zeitschr", "Veraltet"}, {"Titelei1", "weg"}}});
    Append(Slot(kPublisherSlot),
           {{{"Verlag", "Springer"}, {"Verlag1", "Berlin"}, {"Verlag2", "Heidelberg"}}});
    // The starting width is asserted because the 72 checked after the run proves a widening only
    // if the key was narrower before.
    ASSERT_EQ(30, session.Open(Slot(kPublisherSlot))->layout().field(0).width);

    Recorder recorder;
    ReferenceRebuildChoice choice;
    // Only these two tables are chosen, which is why exactly two copies and two restores are
    // expected below.
    choice[RebuildTable::Journals] = choice[RebuildTable::Publishers] = true;
    choice.appendOnly = false;
    Run(choice, recorder);

    EXPECT_TRUE(recorder.notices.isEmpty()) << recorder.notices.join("\n").toStdString();
    EXPECT_EQ(72, session.Open(Slot(kPublisherSlot))->layout().field(0).width);
    // The run itself can only supply the key "Springer", as the databases hold nothing else about
    // a publisher; Berlin and Heidelberg must have come back from the copy.
    EXPECT_EQ((std::vector<Row>{
                  {{"VERLAG", ""}, {"VERLAG1", ""}, {"VERLAG2", ""}, {"VERLAG3", ""}, {"VERLAG4", ""}},
                  {{"VERLAG", "Springer"},
                   {"VERLAG1", "Berlin"},
                   {"VERLAG2", "Heidelberg"},
                   {"VERLAG3", ""},
                   {"VERLAG4", ""}}}),
              Rows(Slot(kPublisherSlot), kPublisherFields));
    // Rows follows the order of the records, unlike Keys, which sorts: "Nature" from the first
    // database was added before "Cell" from the second.
    auto journals = Rows(Slot(kJournalSlot), kJournalFields);
    ASSERT_EQ(3u, journals.size()); // the empty row, Nature and Cell; "Veraltet" is gone
    EXPECT_EQ("Nature", journals[1]["ZEITSCHR"]);
    EXPECT_EQ("London", journals[1]["TITELEI1"]);
    EXPECT_EQ("ISSN 0028-0836", journals[1]["TITELEI4"]);
    EXPECT_EQ("Cell", journals[2]["ZEITSCHR"]);
    // "Cell" was not in the old table, so there is nothing to restore for it and its line stays
    // empty.
    EXPECT_EQ("", journals[2]["TITELEI1"]);

    // The copies stay beside the tables, without index, with every old row.
    EXPECT_EQ((Strings{"", "Nature", "Veraltet"}), Keys(File("Zsold.dbf"), "ZEITSCHR"));
    EXPECT_FALSE(session.Open(File("Zsold.dbf"))->table().production_index());
    EXPECT_EQ((Strings{"", "Springer"}), Keys(File("vlold.dbf"), "VERLAG"));
    // The restores run in table order, journals before publishers, and each is given the full path
    // of its copy.
    EXPECT_EQ((std::vector<std::string>{File("Zsold.dbf"), File("vlold.dbf")}), recorder.restored);
    EXPECT_TRUE(recorder.steps.contains("Erstelle Kopie der Zeitschriften-Reftabelle"));
    EXPECT_TRUE(recorder.steps.contains("Stelle erweiterte Informationen wieder her..."));
    // An empty step text at the end clears the line in the dialog.
    EXPECT_EQ("", recorder.steps.last());
}

// One table in use stops the whole job. The check covers all chosen tables before the first is
// touched, so the authors, which nobody holds, keep "Unbenutzt" as well.
TEST_F(ReferenceRebuildTest, NothingIsRecreatedWhileAChosenTableIsOpenElsewhere)
{
    TwoDatabases();
    Append(Slot(kAuthorSlot), {{{"Autor", "Unbenutzt"}}});
    // The cursor lives until the end of the test, so the append run further down also works
    // against an open table.
    auto elsewhere = session.Open(Slot(kPublisherSlot)); // another window or user
    Recorder recorder;
    Run(All(false), recorder, /*expectRun=*/false);
    // Asserted because the next lines index the first notice. All complaints arrive in a single
    // one, which names just the table that is held.
    ASSERT_EQ(1, recorder.notices.size());
    EXPECT_TRUE(recorder.notices[0].contains("Verlag-Hilfsindex: Tabelle ist in Gebrauch"));
    EXPECT_FALSE(recorder.notices[0].contains("Autoren-Hilfsindex"));
    EXPECT_EQ((Strings{"", "Unbenutzt"}), Keys(Slot(kAuthorSlot), "AUTOR"));
    EXPECT_EQ((Strings{""}), Keys(Slot(kPublisherSlot), "VERLAG"));
    // The journals were free, but not even their safety copy may have been started.
    EXPECT_FALSE(session.env().Exists(File("Zsold.dbf")));

    // Appending needs no exclusive use.
    Run(All(true), recorder);
    EXPECT_EQ((Strings{"", "Springer"}), Keys(Slot(kPublisherSlot), "VERLAG"));
}

// A table whose copy fails is not emptied but still filled up: "Cell" is added while "Veraltet"
// and "London" stay. If only the restore fails, the table is already new, so "Veraltet" and
// "London" are gone from it and live on in the copy alone.
TEST_F(ReferenceRebuildTest, AFailedCopyLeavesTheTableWithItsInformationAndAFailedRestoreKeepsTheCopy)
{
    struct Case {
        const char* name;
        bool copyBlocked; // the old copy is held open, so the new one cannot replace it
        bool restoreWorks;
        const char* notice;
        Strings journals;       // keys afterwards
        const char* natureLine; // Nature's first line afterwards
    };
    const Case cases[] = {
        {"copy fails",
         true,
         true,
         "konnte nicht gesichert werden",
         {"", "Cell", "Nature", "Veraltet"},
         "London"},
        {"restore incomplete", false, false, "bleiben in", {"", "Cell", "Nature"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TwoDatabases();
        Append(Slot(kJournalSlot),
               {{{"Zeitschr", "Nature"}, {"Titelei1", "London"}}, {{"Zeitschr", "Veraltet"}}});
        // A copy left by an earlier run. In the first case it is held open; in the second it has
        // to be replaced, which its new keys show at the end.
        Table("Zsold.dbf", {{engine::FieldDef::Text("Zeitschr", 72)}, {}, {}}, {});
        auto holder = c.copyBlocked ? session.Open(File("Zsold.dbf")) : nullptr;

        Recorder recorder;
        recorder.restoreWorks = c.restoreWorks;
        ReferenceRebuildChoice choice;
        choice[RebuildTable::Journals] = true;
        choice.appendOnly = false;
        Run(choice, recorder);
        // Let go as soon as the run is over, so that the old copy is blocked for the job and for
        // nothing else.
        holder.reset();

        ASSERT_EQ(1, recorder.notices.size());
        EXPECT_TRUE(recorder.notices[0].contains(c.notice)) << recorder.notices[0].toStdString();
        EXPECT_EQ(c.journals, Keys(Slot(kJournalSlot), "ZEITSCHR"));
        // The row is looked up by its key because its position differs: it comes first after the
        // empty row in both cases, but "Veraltet" and "Cell" follow it differently.
        for (const Row& row : Rows(Slot(kJournalSlot), kJournalFields))
            if (row.at("ZEITSCHR") == "Nature") {
                EXPECT_EQ(c.natureLine, row.at("TITELEI1"));
            }
        if (!c.copyBlocked) {
            // The user has to learn where the old information still is, so the notice must contain
            // the copy's path.
            EXPECT_TRUE(recorder.notices[0].contains(QString::fromStdString(File("Zsold.dbf"))));
            EXPECT_EQ((Strings{"", "Nature", "Veraltet"}), Keys(File("Zsold.dbf"), "ZEITSCHR"));
        }
    }
}

TEST_F(ReferenceRebuildTest, GaugesFollowRecordsDatabasesAndTables)
{
    std::vector<Row> seventeen(17, Row{{"Autor", "A"}});
    AddDatabase("LIT1.DBF", seventeen);
    AddDatabase("LIT2.DBF", seventeen);
    ReferenceRebuildChoice choice;
    choice[RebuildTable::Authors] = choice[RebuildTable::Titles] = true;
    Recorder recorder;
    ReferenceRebuild job(session, *Settings, choice);
    EXPECT_EQ(2, job.TableCount());
    EXPECT_EQ(2, job.DatabaseCount());
    job.Run(recorder);
    // The number runs one past the last table once the job is done: two tables, so 3.
    EXPECT_EQ(3, job.TableNumber());
    // After record 17 of 17 in database 1 of 2: (18/17 x 100) / 2 = 52.9 within the table and
    // half of that over both tables; then database 2; then the table's end.
    std::vector<std::pair<int, int>> expected = {{53, 26}, {100, 51},  {100, 50},
                                                 {53, 76}, {100, 100}, {100, 100}};
    // In the second database the same sum gives 50 + 52.9 = 102.9, shown as 100 but halved
    // uncapped to 51; the table's end then sets the total back to exactly 50. The second table
    // adds its 50: 50 + 26.5 gives 76, and 50 + 51.5 is capped at 100.
    EXPECT_EQ(expected, recorder.gauges);
}

TEST_F(ReferenceRebuildTest, WithoutDatabasesRecreatedTablesHoldTheirEmptyRowAndNoChoiceTouchesNothing)
{
    Append(Slot(kKeywordSlot), {{{"Schlagw", "Alt"}}});
    Recorder recorder;
    // With no database to read, "Alt" is dropped as unused and only the empty row is written.
    Run(All(false), recorder);
    EXPECT_EQ((Strings{""}), Keys(Slot(kKeywordSlot), "SCHLAGW"));
    EXPECT_EQ((Strings{""}), Keys(Slot(kPublisherSlot), "VERLAG"));

    Append(Slot(kKeywordSlot), {{{"Schlagw", "Neu"}}});
    Recorder untouched;
    // Re-creation is switched on but no table is chosen. The run still counts as done, and the
    // missing captions show that no table was begun.
    Run(ReferenceRebuildChoice{{}, false}, untouched);
    EXPECT_TRUE(untouched.captions.isEmpty());
    EXPECT_EQ((Strings{"", "Neu"}), Keys(Slot(kKeywordSlot), "SCHLAGW"));
}

} // namespace
