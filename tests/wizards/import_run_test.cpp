// The import run's logic without the wizard: the title and author split, saving records with the
// duplicate test, the index tags around a large import and the reference-table update.
#include "import_fixture.h"

#include "support/file_bytes.h"
#include "support/full_disk_env.h"
#include "wizards/importrun.h"
#include "wizards/kartofilter.h"
#include "wizards/litufilter.h"

#include <array>

namespace importtest {
namespace {

// A word of n letters without a space, so the tests decide exactly where a text can be divided.
std::string Word(int n)
{
    return std::string(static_cast<size_t>(n), 'a');
}

TEST(ImportSplit, TitlesAndAuthorsAreCutBeforeTheirLastSpaceWithin72)
{
    // The space stays at the start of the rest, so both parts put together give the text again. In
    // the fourth case 10 + 1 + 61 characters fill the 72 places and the second space is number 73.
    // The cut therefore goes back to the first space and leaves 10 letters. Without a space, 80
    // characters become 72 and 8.
    struct Case {
        const char* what;
        QString text, first, rest;
    } cases[] = {
        {"short text stays whole", "Kurzer Titel", "Kurzer Titel", ""},
        {"exactly 72", QString(72, 'x'), QString(72, 'x'), ""},
        {"space at 60 in a text of 100", QString::fromStdString(Word(59) + " " + Word(40)),
         QString::fromStdString(Word(59)), QString::fromStdString(" " + Word(40))},
        {"a space at 73 does not count", QString::fromStdString(Word(10) + " " + Word(61) + " " + Word(20)),
         QString::fromStdString(Word(10)), QString::fromStdString(" " + Word(61) + " " + Word(20))},
        {"no space: cut at the field's width", QString(80, 'y'), QString(72, 'y'), QString(8, 'y')},
    };
    for (const Case& c : cases) {
        SplitText s = SplitForField(c.text);
        EXPECT_EQ(s.First, c.first) << c.what;
        EXPECT_EQ(s.Rest, c.rest) << c.what;
        EXPECT_LE(s.First.size(), 72) << c.what;
    }
    // Positions count from 0 and -1 means not found, so a space at the very start can be told from
    // none.
    EXPECT_EQ(lastpos("a b c", ' '), 3);
    EXPECT_EQ(lastpos("abc", ' '), -1);
}

TEST(ImportSplit, PreparedPartsJoinBackToTheRecordsTexts)
{
    // The parts come first, then the texts the record must hold after the call. For the long
    // title, 59 and 40 letters are stored without the space between them, and the record has them
    // joined by one space.
    struct Case {
        QString autor, titel;
        StoredParts parts;
        QString recAutor, recTitel;
    } cases[] = {
        // As the own-format reader gives them with empty continuations.
        {"Müller ", "Titel ", {"Müller", "", "Titel", ""}, "Müller", "Titel"},
        {QString::fromStdString(Word(59) + " " + Word(40)) + " ",
         QString::fromStdString(Word(59) + " " + Word(40)),
         {QString::fromStdString(Word(59)), QString::fromStdString(Word(40)),
          QString::fromStdString(Word(59)), QString::fromStdString(Word(40))},
         QString::fromStdString(Word(59) + " " + Word(40)),
         QString::fromStdString(Word(59) + " " + Word(40))},
    };
    for (const Case& c : cases) {
        ImportRecord rec;
        rec.Autor = c.autor;
        rec.Titel = c.titel;
        // The call changes the record as well: the space that the reader's join left at the end is
        // removed, so "Müller " becomes "Müller". Record and stored parts then describe the same
        // text, which a duplicate test relies on.
        StoredParts p = PrepareForSave(rec, false);
        EXPECT_EQ(p.Autor, c.parts.Autor);
        EXPECT_EQ(p.Autor1, c.parts.Autor1);
        EXPECT_EQ(p.Titel, c.parts.Titel);
        EXPECT_EQ(p.Titel1, c.parts.Titel1);
        EXPECT_EQ(QString(rec.Autor), c.recAutor);
        EXPECT_EQ(QString(rec.Titel), c.recTitel);
    }
}

// Helpers for whole runs: a target database with its index tags, a table opened on a chosen tag,
// and an import with the own-format filter that returns its three counts.
class RunTest : public ImportTest {
protected:
    std::string MakeDatabase(const std::string& name)
    {
        const std::string path = File(name);
        indexed.CreateTable(path, LiteratureTable(), true);
        return path;
    }
    // The properties are set before Open so that the table opens with them. An empty tag means no
    // index, which gives the records in the order they were stored.
    std::unique_ptr<TTable> OpenIndexed(const std::string& path, const QString& tag, bool exclusive = false)
    {
        auto t = std::make_unique<TTable>(indexed);
        t->SetTableName(path);
        t->SetExclusive(exclusive);
        t->SetIndexName(tag);
        t->Open();
        return t;
    }
    // Imports every record of an own-format source: {imported, duplicates, faulty}.
    std::array<uint32_t, 3> Import(const std::string& source, TTable& target, TTable* duplicates)
    {
        KartoFilter filter;
        TTable& src = Open(source);
        const Analysis analysis = Analyse(filter, src);
        EXPECT_EQ(analysis.status, asUsable);
        ImportRecord rec;
        rec.ClearForRun(QDate(2026, 12, 27));
        QString memo;
        uint8_t stop = 0;
        ImportCounters c =
            ImportLoop(filter, src, target, duplicates, analysis.count, false, rec, memo, stop);
        // The order is imported, duplicates, faulty, and the expected arrays in the tests depend
        // on it.
        return {c.ImportedCount, c.DuplicateCount, c.FaultyCount};
    }

    // Tables from OpenIndexed refer to this session. They are locals of the test bodies and so are
    // destroyed before the fixture's members.
    engine::Session indexed;
};

TEST_F(RunTest, ImportingTheSameFileTwiceMakesEveryRecordADuplicate)
{
    // 59 letters, a space and 40 letters make 100 characters. The source cuts them at 72, in the
    // middle of the second word, and not where the import would.
    const std::string longTitle = Word(59) + " " + Word(40);
    const std::string source = Make(
        "quelle.dbf", LiteratureFields(),
        {{{"AUTOR", T("M\xFCller,")},
          {"AUTOR1", T("Hans")},
          {"TITEL", T("Ein Buch")},
          {"JAHR", Value::Integer(1990)},
          {"AM", Value::OfDate({1997, 1, 24})},
          {"SCHLAGW3", T("Baum")},
          {"AUFLAGE", Value::Integer(2)},
          {"MEMO1", T("Notiz")}},
         {{"AUTOR", T("Solo")}, {"TITEL", T(longTitle.substr(0, 72))}, {"TITEL1", T(longTitle.substr(72))}},
         // Differs from the first only in Sondernr and the memo: a duplicate already in this run.
         {{"AUTOR", T("M\xFCller,")},
          {"AUTOR1", T("Hans")},
          {"TITEL", T("Ein Buch")},
          {"JAHR", Value::Integer(1990)},
          {"AM", Value::OfDate({1997, 1, 24})},
          {"SCHLAGW3", T("Baum")},
          {"AUFLAGE", Value::Integer(2)},
          {"SONDERNR", Value::Integer(9)},
          {"MEMO1", T("andere Notiz")}},
         // Differs in the edition: not a duplicate.
         {{"AUTOR", T("M\xFCller,")},
          {"AUTOR1", T("Hans")},
          {"TITEL", T("Ein Buch")},
          {"JAHR", Value::Integer(1990)},
          {"AM", Value::OfDate({1997, 1, 24})},
          {"SCHLAGW3", T("Baum")},
          {"AUFLAGE", Value::Integer(3)}}});
    const std::string targetPath = MakeDatabase("ziel.dbf");
    const std::string dupPath = MakeDatabase("dupl.dbf");
    // The import targets here are opened exclusively and on the TITEL tag, while the table that
    // collects duplicates has no index set.
    auto target = OpenIndexed(targetPath, "TITEL", true);
    auto dups = OpenIndexed(dupPath, "");

    // Three runs over four records: the first imports three and finds the third record to be a
    // repeat of the first. The second and third find all four already present.
    EXPECT_EQ(Import(source, *target, dups.get()), (std::array<uint32_t, 3>{3, 1, 0}));
    EXPECT_EQ(Import(source, *target, dups.get()), (std::array<uint32_t, 3>{0, 4, 0}));
    EXPECT_EQ(Import(source, *target, nullptr), (std::array<uint32_t, 3>{0, 4, 0}));
    EXPECT_EQ(target->RecordCount(), 3u);
    // One duplicate from the first run and four from the second. The third run has no table for
    // them, so it counts its duplicates without storing them.
    EXPECT_EQ(dups->RecordCount(), 5u);
    EXPECT_EQ(TempFiles(), 0u);

    // What the target holds: the split title, the joined author parts, the memo.
    target->SetIndexName("");
    target->First();
    // The joined name fits into the 72 characters of the first field, so the second one is empty
    // although the source used both.
    EXPECT_EQ(target->FieldByName("Autor")->AsString(), "Müller, Hans");
    EXPECT_EQ(target->FieldByName("Autor1")->AsString(), "");
    EXPECT_EQ(target->FieldByName("Titel")->AsString(), "Ein Buch");
    EXPECT_EQ(target->FieldByName("Titel1")->AsString(), "");
    EXPECT_EQ(target->FieldByName("Am")->AsString(), "24.01.1997");
    EXPECT_EQ(target->FieldByName("Memo1")->AsString(), "Notiz");
    target->Next();
    // The first 72 source characters are 59 letters, a space and 12 more letters, which is where
    // the 12 in the continuation comes from.
    EXPECT_EQ(target->FieldByName("Titel")->AsString().toStdString(), Word(59));
    // The source's own split (72 + 28) joined with a space, split again before the last space
    // within 72: the texts join back to the same title, so the second run finds the duplicate.
    EXPECT_EQ(target->FieldByName("Titel1")->AsString().toStdString(), Word(12) + " " + Word(28));
    // The duplicate of the first run kept its own memo.
    dups->First();
    // Without an index the first record is the one stored first, so this is the duplicate from the
    // first run.
    EXPECT_EQ(dups->FieldByName("Memo1")->AsString(), "andere Notiz");
}

TEST_F(RunTest, ADuplicateOfARecordStillWaitingToBeWrittenIsFoundWhateverItsTitlesShape)
{
    // Each title comes twice, with a record between them whose title begins alike: the second
    // one's duplicate test must see the first, which is still on its way into the target. The
    // shapes are those where the title's start ends in an unusual place.
    const std::string longTitle = Word(59) + " " + Word(40);
    const struct Case {
        const char* what;
        std::string title, neighbour;
    } cases[] = {
        {"a plain title", "Ein Buch", "Ein Bus"},
        {"an expansion before the first space",
         "Stra\xDF"
         "e der Zukunft",
         "Strasse der Zeit"},
        {"an expansion among the three letters after the space", "Die \xC6ra", "Die Aera"},
        {"blanks after the space", "Ab      Ende", "Ab      Anfang"},
        {"no space", "Kurzgeschichten", "Kurzweil"},
        {"shorter than three letters", "Ab", "Abc"},
        {"empty", "", "A"},
        {"longer than the field", longTitle, longTitle.substr(0, 60)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds a row as a source file would hold it: the first 72 characters in TITEL and the
        // remainder in TITEL1, which stays unset for shorter titles. Author and year are the same
        // in all rows, so the title alone decides what is a duplicate.
        auto row = [](const std::string& title) {
            Row r{{"AUTOR", T("Autor")}, {"JAHR", Value::Integer(1990)}};
            r["TITEL"] = T(title.substr(0, std::min<size_t>(title.size(), 72)));
            if (title.size() > 72)
                r["TITEL1"] = T(title.substr(72));
            return r;
        };
        // The repeat comes last, after a title that begins alike and an unrelated one. Three
        // imports and one duplicate are therefore right for each shape, the empty title included.
        const std::string source = Make("quelle" + std::to_string(n) + ".dbf", LiteratureFields(),
                                        {row(c.title), row(c.neighbour), row("Anderes"), row(c.title)});
        // The counter is raised here, after the source name has used it, so source and target of a
        // case carry the same number.
        auto target = OpenIndexed(MakeDatabase("ziel" + std::to_string(n++) + ".dbf"), "TITEL", true);
        EXPECT_EQ(Import(source, *target, nullptr), (std::array<uint32_t, 3>{3, 1, 0}));
        EXPECT_EQ(target->RecordCount(), 3u);
    }
}

TEST_F(RunTest, ARecordTheTargetCannotTakeIsRefusedWithItsMemoFileRemoved)
{
    // A Litu year that is no number cannot go into the integer field Jahr.
    const std::string source =
        Make("buch.dbf", LituBookFields(),
             {{{"AUTOR", T("a")}, {"TITEL1", T("t")}, {"JAHR", T("19xx")}, {"TITEL", T("m")}}});
    LituFilter filter;
    TTable& src = Open(source);
    const Analysis analysis = Analyse(filter, src);
    ASSERT_EQ(analysis.status, asUsable);
    ImportRecord rec;
    rec.ClearForRun(QDate(2026, 12, 27));
    QString memo;
    uint8_t status = 99;
    // The year is a text in the import record, so reading "19xx" succeeds. The failure comes when
    // the value is stored in the target's integer field.
    filter.ReadLituRecord(src, status, rec, memo);
    ASSERT_EQ(status, rrRead);
    auto target = OpenIndexed(MakeDatabase("ziel.dbf"), "TITEL", true);
    // The exception reaches the caller, but not before the save has cleaned up: the target is back
    // in browse state with no half-entered record, and the memo's transfer file is gone.
    EXPECT_THROW(saveactiverecord(rec, *target, nullptr, false, memo), engine::Error);
    EXPECT_EQ(target->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(target->RecordCount(), 0u);
    EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(RunTest, TheLoopCountsImportedFaultyAndDuplicateRecordsAndStops)
{
    // Twelve records in all: the second is unreadable because of its edition, and the third
    // repeats the first with another memo, which does not count as a difference.
    std::vector<Row> rows = {{{"TITEL", T("Eins")}},
                             {{"TITEL", T("Zwei")}, {"AUFLAGE", Value::Integer(70000)}},
                             {{"TITEL", T("Eins")}, {"MEMO1", T("anderes Memo")}},
                             {{"TITEL", T("Vier")}},
                             {{"TITEL", T("F\xFCnf")}, {"JAHR", Value::Integer(1999)}}};
    for (int i = 6; i <= 12; ++i)
        rows.push_back({{"TITEL", T("Weitere " + std::to_string(i))}});
    const std::string source = Make("quelle.dbf", LiteratureFields(), rows);
    // RecordNo ends one past the last record handled. With 13 announced and 12 present it reaches
    // 13 and the loop sets stop itself; with 4 announced it ends at 5 and stop is 0. Stopping at
    // the first message processing leaves it at 4, so three records were handled by then. The log
    // shows titles with the space of the reader's join at their end.
    struct Case {
        const char* what;
        int64_t toImport;
        bool stopAtFirstMessages;
        ImportCounters counters;
        uint8_t stop;
        std::vector<QString> log;
    } cases[] = {
        {"more records announced than the source holds",
         13,
         false,
         {13, 10, 1, 1},
         1,
         {"DS unbrauchbar:Zwei ", "Eins "}},
        {"stop button at the first message processing",
         13,
         true,
         {4, 1, 1, 1},
         1,
         {"DS unbrauchbar:Zwei ", "Eins "}},
        {"fewer records announced", 4, false, {5, 2, 1, 1}, 0, {"DS unbrauchbar:Zwei ", "Eins "}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = OpenIndexed(MakeDatabase("ziel" + std::to_string(n++) + ".dbf"), "TITEL", true);
        KartoFilter filter;
        TTable& src = Open(source);
        ASSERT_EQ(Analyse(filter, src).status, asUsable);
        ImportRecord rec;
        rec.ClearForRun(QDate(2026, 12, 27));
        QString memo;
        // Neither 0 nor 1, so the loop has to set the flag at its start: a run that ends normally
        // is expected to give 0.
        uint8_t stop = 9;
        std::vector<QString> log;
        int progress = 0;
        // The hooks are given in the order log line, progress report and message processing.
        // Setting stop in the last one acts as the stop button would.
        ImportLoopHooks hooks{[&](const QString& line) { log.push_back(line); },
                              [&](const ImportCounters&) { ++progress; },
                              [&] {
                                  if (c.stopAtFirstMessages)
                                      stop = 1;
                              }};
        ImportCounters r =
            ImportLoop(filter, src, *target, nullptr, c.toImport, false, rec, memo, stop, hooks);
        EXPECT_EQ(r.RecordNo, c.counters.RecordNo);
        EXPECT_EQ(r.ImportedCount, c.counters.ImportedCount);
        EXPECT_EQ(r.FaultyCount, c.counters.FaultyCount);
        EXPECT_EQ(r.DuplicateCount, c.counters.DuplicateCount);
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(log, c.log);
        // Progress is reported once in seven records: 12 handled records give one report, and 4 or
        // 3 give none.
        EXPECT_EQ(progress, static_cast<int>(r.RecordNo - 1) / 7);
        // The records waiting to be written must be in the table when the loop returns, also after
        // a stop.
        EXPECT_EQ(target->RecordCount(), r.ImportedCount);
        EXPECT_EQ(TempFiles(), 0u);
    }
}

TEST_F(RunTest, ADiskFullUnderWayCountsTheUnwrittenRecordsAsFaultyAndKeepsTheTargetWhole)
{
    // A second record of a title makes the first one's chunk go to the target before its duplicate
    // test. The disk is full from the duplicate's log line until the next failure is logged: the
    // chunk of the first "Zwei" cannot be written, the records after it can.
    const std::string source = Make("quelle.dbf", LiteratureFields(),
                                    {{{"TITEL", T("Eins")}},
                                     {{"TITEL", T("Eins")}},
                                     {{"TITEL", T("Zwei")}},
                                     {{"TITEL", T("Zwei")}},
                                     {{"TITEL", T("Drei")}}});
    const std::string path = MakeDatabase("ziel.dbf");
    // The switch for the simulated disk. It is declared before the environment, and that before
    // the session, so each outlives what uses it.
    bool full = false;
    karto::test::FullDiskEnv env("ziel.", full);
    engine::Session session(env);
    {
        // The table lives in an inner block, so it is closed before the file is opened again
        // through the other session below.
        TTable target(session);
        target.SetTableName(path);
        target.SetExclusive(true);
        target.SetIndexName(QStringLiteral("TITEL"));
        target.Open();
        KartoFilter filter;
        TTable& src = Open(source);
        ASSERT_EQ(Analyse(filter, src).status, asUsable);
        ImportRecord rec;
        rec.ClearForRun(QDate(2026, 12, 27));
        QString memo;
        uint8_t stop = 0;
        std::vector<QString> log;
        ImportLoopHooks hooks;
        hooks.Log = [&](const QString& line) {
            log.push_back(line);
            // The logged line works the switch: "Eins " fills the disk and the line for the failed
            // "Zwei" frees it again.
            full = !line.startsWith(QStringLiteral("DS unbrauchbar:"));
        };
        const ImportCounters c = ImportLoop(filter, src, target, nullptr, 5, false, rec, memo, stop, hooks);
        // The first "Eins", the second "Zwei" and "Drei" get in. The second "Zwei" is no
        // duplicate, because the first was never written.
        EXPECT_EQ(c.ImportedCount, 3u);
        EXPECT_EQ(c.DuplicateCount, 1u);
        EXPECT_EQ(c.FaultyCount, 1u);
        EXPECT_EQ(c.SaveError, QStringLiteral("Datenträger voll"));
        // The failed record's title has no space at its end: it had already been prepared for
        // saving, while the duplicate is logged with the text as read.
        EXPECT_EQ(log, (std::vector<QString>{"Eins ", "DS unbrauchbar:Zwei"}));
        EXPECT_EQ(target.RecordCount(), 3u);
        EXPECT_EQ(TempFiles(), 0u);
    }
    // Opened again: the records of the chunks written, in the table and in its index.
    auto target = OpenIndexed(path, "TITEL");
    EXPECT_EQ(target->RecordCount(), 3u);
    std::vector<QString> titles;
    // The walk follows the TITEL tag, so the sorted order shows that the index holds the same
    // three records as the table.
    for (target->First(); !target->Eof(); target->Next())
        titles.push_back(target->FieldByName(QStringLiteral("TITEL"))->AsString());
    EXPECT_EQ(titles, (std::vector<QString>{"Drei", "Eins", "Zwei"}));
}

TEST_F(RunTest, IndexTagsAreRemovedForLargeImportsAndRebuiltAfterwards)
{
    // More than 200 records must be coming in, and the target must be empty or hold more than
    // 1000. So 201 records remove the tags at 0 and at 1001 existing records, but not at 500 or
    // 1000.
    struct Case {
        int64_t toImport;
        uint64_t inTarget;
        bool remove;
    } cases[] = {{200, 0, false}, {201, 0, true}, {201, 500, false}, {201, 1000, false}, {201, 1001, true}};
    for (const Case& c : cases)
        EXPECT_EQ(ShouldRemoveIndexes(c.toImport, c.inTarget), c.remove) << c.toImport << " " << c.inTarget;
    EXPECT_EQ(ReindexMinutes(17000), 25);
    EXPECT_EQ(ReindexMinutes(1000), 1);
    // The result is in whole minutes and may be 0, so a caller that shows it has to expect that.
    EXPECT_EQ(ReindexMinutes(300), 0);

    const std::string path = MakeDatabase("ziel.dbf");
    auto target = OpenIndexed(path, "TITEL", true);
    EXPECT_FALSE(checkforindexes(*target, 200));
    EXPECT_EQ(target->IndexDefsOfTable().size(), 20u);
    // True means that tags were removed. Of the 20, TITEL alone is left.
    EXPECT_TRUE(checkforindexes(*target, 201));
    // An assertion, because the next line reads the first element.
    ASSERT_EQ(target->IndexDefsOfTable().size(), 1u);
    EXPECT_EQ(target->IndexDefsOfTable()[0].name, "TITEL");
    // True means that the tags were rebuilt. The second call below finds all 20 in place and
    // returns false, so calling it again does no harm.
    EXPECT_TRUE(checkindexesok(*target));
    std::vector<engine::IndexDef> tags = target->IndexDefsOfTable();
    EXPECT_EQ(tags.size(), 20u);
    EXPECT_FALSE(checkindexesok(*target));

    // 18 of 20 tags: left as they are.
    target->Cursor().DeleteIndex("VERLAG");
    target->Cursor().DeleteIndex("STATUS");
    EXPECT_FALSE(checkindexesok(*target));
    EXPECT_EQ(target->IndexDefsOfTable().size(), 18u);
}

TEST_F(RunTest, ReferenceTablesGainTheTargetsMissingValues)
{
    const std::string targetPath = MakeDatabase("ziel.dbf");
    {
        // The cursor has exclusive use of the file. The inner block ends that before the target is
        // opened again in the loop further down.
        auto c = indexed.Open(targetPath, engine::ShareMode::Exclusive);
        const std::vector<Row> rows = {
            {{"AUTOR", T("Bekannt")},
             {"ZEITSCHR", T(" Leer vorn")},
             {"SCHLAGW", T("Baum")},
             {"SCHLAGW5", T("Moos")}},
            {{"ZEITSCHR", T("Zeit")}, {"SCHLAGW1", T("Baum")}, {"SCHLAGW8", T("Wald")}},
            {{"AUTOR", T("Neu")}, {"ZEITSCHR", T("Zeit")}, {"SCHLAGW", T("Wald")}},
            {{"ZEITSCHR", T("(Klammer)")}, {"SCHLAGW4", T("#1")}},
        };
        for (const Row& row : rows) {
            c->Append();
            for (const auto& [f, v] : row)
                c->SetField(f, v);
            c->Post();
        }
    }
    // New values come back sorted within each source field: "(Klammer)" precedes "Zeit" although
    // its record is the last one, and "Zeit", which occurs twice, is added once. The keyword
    // fields are taken in turn, so "#1" from SCHLAGW4 follows "Wald" from SCHLAGW. "Moos" is in
    // the reference table already and is not added.
    struct Case {
        const char* tag;
        std::vector<QString> existing;
        std::vector<QString> added;
    } cases[] = {
        {"AUTOR", {"Bekannt"}, {"Neu"}},
        // Values that sort before "-" are values like any other; empty ones are never added.
        {"ZEITSCHR", {}, {" Leer vorn", "(Klammer)", "Zeit"}},
        {"SCHLAGW", {"Moos"}, {"Baum", "Wald", "#1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const ReferenceUpdate& update =
            *std::find_if(ReferenceUpdates().begin(), ReferenceUpdates().end(),
                          [&](const ReferenceUpdate& u) { return std::string(u.Tag) == c.tag; });
        const std::string refPath = File(std::string("ref_") + c.tag + ".dbf");
        // The reference table has one field and one index tag, both named like the update's tag.
        // It is then opened on that tag, which puts the lookups in value order.
        indexed.CreateTable(refPath, {{FieldDef::Text(c.tag, 72)}, {{c.tag, c.tag, 0}}, {}}, true);
        auto ref = OpenIndexed(refPath, c.tag);
        for (const QString& v : c.existing) {
            ref->Append();
            ref->FieldOfNo(0)->SetAsString(v);
            ref->Post();
        }
        // Opened anew for each case, so no index or position from the update before carries over.
        auto target = OpenIndexed(targetPath, "");
        EXPECT_EQ(UpdateReferenceTable(*target, *ref, update), c.added);
        EXPECT_EQ(ref->RecordCount(), c.existing.size() + c.added.size());
        for (const QString& v : c.added)
            EXPECT_TRUE(dbexists(*ref, v)) << v.toStdString();
        // The search needs the whole value: "Ba" must not be found although "Baum" begins with it.
        EXPECT_FALSE(dbexists(*ref, "Ba"));
    }
    std::vector<int> slotNumbers;
    for (const ReferenceUpdate& u : ReferenceUpdates())
        slotNumbers.push_back(u.Slot);
    // The numbers skip 6, so a slot is not the entry's place in the list: the seventh entry, at
    // index 6, has slot 7.
    EXPECT_EQ(slotNumbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 7}));
}

} // namespace
} // namespace importtest
