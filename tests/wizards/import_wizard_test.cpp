// The import wizard's steps without its window: sources written by another dBase program in each
// filter's format, the target and duplicates checks, the run with its log and index handling, the
// reference-table update, and damaged or unavailable input.
#include "wizard_fixture.h"

#include "common/dbneu.h"
#include "common/filelists.h"
#include "support/program_dir_fixture.h"
#include "wizards/imp_wiz1.h"
#include "wizards/importwizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <QFile>

namespace wizardtest {
namespace {

// The own format as another dBase program writes it: the 32 fields in a dBase III table with memo,
// texts in cp1252; a record with empty JAHR, AUFLAGE and AM among them.
const char* const kOwnFormatScript = R"py(import sys, dbf, datetime
t = dbf.Table(sys.argv[1], sys.argv[2], dbf_type="db3", codepage="cp1252")
t.open(dbf.READ_WRITE)
add = lambda d: t.append({k.lower(): v for k, v in d.items()})
n = int(sys.argv[3])
for i in range(n):
    add({"AUTOR": "M\u00fcller, J\u00fcrgen %d" % i, "TITEL": "Gr\u00fcne Stra\u00dfen %d" % i,
              "ZEITSCHR": "Zeitschrift %d" % (i % 3), "VERLAG": "Verlag %d" % (i % 2), "JAHR": 1990 + i % 30,
              "AUFLAGE": 2, "AM": datetime.date(1997, 1, 24), "SCHLAGW": "Baum", "SCHLAGW5": "Wald %d" % (i % 4),
              "STANDORT": "Regal", "KATALOG": "K1", "MEMO1": "Notiz \u00e4\u00f6\u00fc %d\r\nzweite Zeile" % i,
              "SONDERNR": 7})
add({"AUTOR": "Ohne Zahlen", "TITEL": "Leer", "SONDERNR": 1})
t.close()
)py";

// The Litu 2.0 book file: dBase III with memo, texts in code page 850 as the DOS program wrote them.
const char* const kLituScript = R"py(import sys, dbf, datetime
t = dbf.Table(sys.argv[1], "DATUM D; AUTOR C(40); TITEL M; TITEL1 C(80); VERLAG C(40); ORT C(30); JAHR C(4); "
              "AUFLAGE C(10); SIGNATUR C(20); SIGEL C(10); PREIS C(10); LAGERORT C(30); SUCH1 C(30); SUCH2 C(30); "
              "SUCH3 C(30); SUCH4 C(30)", dbf_type="db3", codepage="cp850")
t.open(dbf.READ_WRITE)
add = lambda d: t.append({k.lower(): v for k, v in d.items()})
add({"DATUM": datetime.date(1995, 5, 1), "AUTOR": "B\u00f6ll, Heinrich", "TITEL": "Ansichten", "TITEL1": "Ansichten eines Clowns",
          "VERLAG": "Kiepenheuer", "ORT": "K\u00f6ln", "JAHR": "1963", "SIGNATUR": "3-462", "SUCH1": "Roman"})
add({"DATUM": datetime.date(1995, 5, 2), "AUTOR": "Grass", "TITEL1": "Die Blechtrommel", "JAHR": "1959",
          "SUCH1": "Roman", "SUCH2": "Danzig"})
t.close()
)py";

// Zarvo's keyword list (dBase III with memo, cp1252).
const char* const kKeywordScript = R"py(import sys, dbf
t = dbf.Table(sys.argv[1], "AUTOR C(60); TITEL C(200); BIBLIO C(40); STICHWORTE C(254); INHALT M; JAHR N(11,0)",
              dbf_type="db3", codepage="cp1252")
t.open(dbf.READ_WRITE)
add = lambda d: t.append({k.lower(): v for k, v in d.items()})
add({"AUTOR": "Kant", "TITEL": "Was ist Aufkl\u00e4rung IN: Berlinische Monatsschrift", "BIBLIO": "UB",
          "STICHWORTE": "  Vernunft   M\u00fcndigkeit  ", "INHALT": "Sapere aude", "JAHR": 1784})
add({"AUTOR": "Hegel", "TITEL": "Ph\u00e4nomenologie", "STICHWORTE": "Geist", "JAHR": 1807})
t.close()
)py";

// Shared steps for the wizard tests below: a source file in the own format, an import from
// analysis to run, and the log as text. Database numbers count from 1 in the order of the entries
// given to WriteIni; 0 stands for a new target or for no duplicates database.
class ImportWizardTest : public WizardTest {
protected:
    // Gives back the path of a table with records + 1 rows, since the script appends "Ohne Zahlen"
    // after its loop: 3 makes 4 rows, 250 makes 251. The counts expected in the tests include that
    // extra row.
    std::string WriteOwnFormat(const std::string& name, int records)
    {
        const std::string path = Path(name);
        // The field list stands in quotes so that it reaches the script as one argument,
        // sys.argv[2], with the record count after it as sys.argv[3].
        Python(kOwnFormatScript,
               path + " '" + DbfFieldList(LiteratureFields()) + "' " + std::to_string(records));
        return path;
    }

    // Analysis and run into database 1 (duplicates into duplicatesDb), with the log.
    ImportRunOutcome Import(ImportWizard& w, const std::string& source, int filter, int duplicatesDb = 0,
                            bool convertDos = false)
    {
        // Analysis comes first because the later steps take no source of their own: CheckDatabases
        // gets only two numbers and RunImport none, so both work on what the wizard remembers from
        // here.
        const AnalysisOutcome a = w.Analyse(QString::fromStdString(source), filter);
        EXPECT_TRUE(a.Usable()) << a.ErrorText.toStdString() << a.OpenErrorText.toStdString();
        if (convertDos)
            w.ConvertDosText = 1; // the DOS option ticked on page 2
        w.TargetDb = 1;
        w.DuplicatesDb = static_cast<uint8_t>(duplicatesDb);
        // An empty text means no objection. The expectations here do not stop the helper, so the
        // run still starts and its outcome goes to the caller, who decides which one is right.
        EXPECT_EQ(w.CheckDatabases(1, duplicatesDb), QString());
        w.LogFileName = QPath("Import.log");
        return w.RunImport();
    }

    // The log is written in cp1252 while the literals in this file are UTF-8, so it is converted
    // before any search; otherwise a line with an umlaut would not be found.
    std::string Log() { return platform::Cp1252ToUtf8(karto::test::ReadFileBytes(Path("Import.log"))); }
};

// Runs one source per filter through the same steps and compares the first and last imported
// record field by field. In the Litu case TITEL1 becomes TITEL and the memo TITEL goes to MEMO1;
// in the keyword list " IN: " splits the title from the journal, and runs of blanks between
// keywords count as one separator.
TEST_F(ImportWizardTest, EachFiltersFormatFromAnotherProgramImports)
{
    const std::string own = WriteOwnFormat("fremd.dbf", 3);
    const std::string litu = Path("buch.dbf");
    Python(kLituScript, litu);
    const std::string keywords = Path("zarvo.dbf");
    Python(kKeywordScript, keywords);
    struct Case {
        const char* what;
        std::string source;
        int filter;
        bool convertDos;
        size_t records;
        // A field left out of these maps is not checked. "<null>" is how Records shows a field
        // without a value, which keeps an empty JAHR apart from a zero.
        std::map<QString, QString> first; // fields of the first imported record
        std::map<QString, QString> last;
    } cases[] = {
        {"own format",
         own,
         0,
         false,
         4,
         {{"AUTOR", "Müller, Jürgen 0"},
          {"TITEL", "Grüne Straßen 0"},
          {"JAHR", "1990"},
          {"AUFLAGE", "2"},
          {"AM", "24.01.1997"},
          {"SONDERNR", "7"},
          {"SCHLAGW5", "Wald 0"},
          {"MEMO1", "Notiz äöü 0\r\nzweite Zeile"}},
         // Empty numbers and dates stay empty.
         {{"AUTOR", "Ohne Zahlen"}, {"JAHR", "<null>"}, {"AUFLAGE", "<null>"}, {"AM", "<null>"}}},
        {"Litu book file in code page 850",
         litu,
         1,
         true,
         2,
         {{"AUTOR", "Böll, Heinrich"},
          {"TITEL", "Ansichten eines Clowns"},
          {"ORT", "Köln"},
          {"STATUS", "IMP"},
          {"ISBN", "3-462"},
          {"MEMO1", "Ansichten"}},
         {{"SCHLAGW0", "Danzig"}, {"JAHR", "1959"}}},
        {"keyword list",
         keywords,
         2,
         false,
         2,
         {{"TITEL", "Was ist Aufklärung"},
          {"ZEITSCHR", "Berlinische Monatsschrift"},
          {"SCHLAGW", "Vernunft"},
          {"SCHLAGW0", "Mündigkeit"},
          {"JAHR", "1784"},
          {"MEMO1", "Sapere aude"}},
         {{"AUTOR", "Hegel"}, {"SCHLAGW", "Geist"}, {"SCHLAGW0", "<null>"}}},
    };
    // Numbers the targets, so that every case begins with an empty database of its own and the row
    // count can be compared directly with the records of that case.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = MakeDatabase("ziel" + std::to_string(n++) + ".dbf");
        WriteIni({{target, "Ziel"}});
        ImportWizard w(session);
        // Stops the test on any other outcome, because the rows read below would say nothing about
        // the field mapping after a run that did not complete.
        ASSERT_EQ(Import(w, c.source, c.filter, 0, c.convertDos), ImportRunOutcome::Completed)
            << w.ErrorText().toStdString();
        EXPECT_EQ(w.Counters().ImportedCount, c.records);
        EXPECT_EQ(w.Counters().FaultyCount, 0u);
        const auto rows = Records(target);
        // Must hold before front() and back() are used, which are undefined on an empty list.
        ASSERT_EQ(rows.size(), c.records);
        for (const auto& [field, value] : c.first)
            EXPECT_EQ(rows.front().at(field), value) << field.toStdString();
        for (const auto& [field, value] : c.last)
            EXPECT_EQ(rows.back().at(field), value) << field.toStdString();
        // The target has to carry its full set of 20 index tags after the import; the other tests
        // use the same number as the sign of an intact index.
        EXPECT_EQ(TagCount(target), 20u);
        EXPECT_TRUE(w.RunReferenceUpdate());
        // Looked at after both the import and the reference update, so a transfer file left by
        // either step shows up.
        EXPECT_TRUE(std::filesystem::is_empty(Path("temp"))) << "memo transfer files are removed";
    }
}

// Imports the same three records twice, first into an empty target, then with a duplicates
// database. The second run must leave the target at 3 rows, count 0 imported and 3 duplicates, and
// write those 3 with their memo texts into the second database.
TEST_F(ImportWizardTest, SecondImportSendsDuplicatesToTheSecondDatabaseAndLogsThem)
{
    const std::string source = WriteOwnFormat("quelle.dbf", 2);
    const std::string target = MakeDatabase("ziel.dbf");
    const std::string dups = MakeDatabase("dups.dbf");
    WriteIni({{target, "Zielbank"}, {dups, "Duplikate"}});
    {
        // The first wizard lives in its own block, so it is gone before the second one opens the
        // same target.
        ImportWizard first(session);
        ASSERT_EQ(Import(first, source, 0), ImportRunOutcome::Completed);
        ASSERT_TRUE(first.RunReferenceUpdate());
    }
    ImportWizard w(session);
    ASSERT_EQ(Import(w, source, 0, 2), ImportRunOutcome::Completed);
    EXPECT_EQ(w.Counters().ImportedCount, 0u);
    EXPECT_EQ(w.Counters().DuplicateCount, 3u);
    EXPECT_EQ(Records(target).size(), 3u);
    const auto dupRows = Records(dups);
    ASSERT_EQ(dupRows.size(), 3u);
    EXPECT_EQ(dupRows[0].at("TITEL"), "Grüne Straßen 0");
    EXPECT_EQ(dupRows[0].at("MEMO1"), "Notiz äöü 0\r\nzweite Zeile");
    // Has to run before the log is read: the expected lines reach as far as the reference tables
    // and the closing "Import abgeschlossen."
    ASSERT_TRUE(w.RunReferenceUpdate());

    const std::string log = Log();
    // Each entry is searched for by itself, so their order in the log is not tested, only the
    // wording and line breaks inside an entry. The titles form one entry and must therefore follow
    // one another in source order, each with a blank before its line end. New authors are 0
    // because the first run already brought the same names in.
    const std::string lines[] = {
        "Protokolldatei für Karto-Import\r\n----------------------------------\r\n\r\n\r\n",
        "Zu importierende Datei: " + source + "\r\n                Format: Karto für Windows\r\n",
        "   Import in Datenbank: Zielbank\r\n",
        "Import der Stammdatensätze.... Aufgelistet sind Duplikate\r\n",
        "\r\nGrüne Straßen 0 \r\nGrüne Straßen 1 \r\nLeer \r\n",
        "Zu importierende Datensätze              :3\r\nKorrekt importierte Datensätze           :0\r\n"
        "Duplikate (nicht importiert)             :3\r\nFehlerhafte Datensätze (nicht importiert):0\r\n",
        "    Referenztabelle: Autor.\r\n",
        "    Neu erstellte Autoren:0\r\n",
        "\r\nImport abgeschlossen.\r\n",
    };
    // Expectations that do not abort, so one run lists every missing line together with the whole
    // log.
    for (const std::string& line : lines)
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
}

// Imports 5 records (4 numbered ones and "Ohne Zahlen") and checks what the reference update adds
// to the tables, which tables it announces in which order, and that both gauges end at 100.
TEST_F(ImportWizardTest, ReferenceTablesGainTheImportedValues)
{
    const std::string target = MakeDatabase("ziel.dbf");
    WriteIni({{target, "Ziel"}});
    ImportWizard w(session);
    ASSERT_EQ(Import(w, WriteOwnFormat("q.dbf", 4), 0), ImportRunOutcome::Completed);
    std::vector<std::pair<int, int>> gauges;
    ReferenceRunHooks hooks;
    std::vector<QString> labels;
    // The hooks write into local variables by reference; these live until the end of the test and
    // so outlast the update that calls them.
    hooks.TableStarted = [&](const QString& l) { labels.push_back(l); };
    hooks.Progress = [&](int current, int overall) { gauges.emplace_back(current, overall); };
    ASSERT_TRUE(w.RunReferenceUpdate(hooks));
    EXPECT_EQ(labels, (std::vector<QString>{"Autoren", "Titel", "Zeitschrift / Reihe", "Katalog", "Standort",
                                            "Schlagworte", "Verlag"}));
    // back() on an empty vector is undefined, so at least one progress call must be certain before
    // the last one is read.
    ASSERT_FALSE(gauges.empty());
    EXPECT_EQ(gauges.back(), std::make_pair(100, 100));
    struct Case {
        int slot;
        const char* key;
        // Distinct values, worked out from the script for i = 0 to 3: ZEITSCHR uses i % 3 and
        // gives 3 names, VERLAG uses i % 2 and gives 2. The keyword table takes SCHLAGW and
        // SCHLAGW5 together, "Baum" and "Wald 0" to "Wald 3", which makes 5.
        size_t rows; // the empty row and the new values
        const char* value;
    } cases[] = {{0, "AUTOR", 1 + 5, "Ohne Zahlen"}, {2, "ZEITSCHR", 1 + 3, "Zeitschrift 2"},
                 {5, "SCHLAGW", 1 + 5, "Wald 3"},    {7, "VERLAG", 1 + 2, "Verlag 1"},
                 {3, "KATALOG", 1 + 1, "K1"},        {4, "STANDORT", 1 + 1, "Regal"}};
    for (const Case& c : cases) {
        const auto rows = Records(Settings->RefTablePaths[c.slot].toStdString());
        EXPECT_EQ(rows.size(), c.rows) << c.value;
        // Searches the whole table for the value, since the position of the new rows is not part
        // of the test.
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& r) {
            return r.at(c.key) == QString::fromUtf8(c.value);
        })) << c.value;
    }
}

// The source must be recognised as the same file behind a different case, a symbolic link or a
// detour through "..", both as target and as duplicates database. Comparing the path texts alone
// would let entries 1, 2 and 4 through.
TEST_F(ImportWizardTest, TargetAndDuplicatesMayNotBeTheSourceUnderAnyName)
{
    const std::string source = WriteOwnFormat("Quelle.dbf", 1);
    const std::string other = MakeDatabase("andere.dbf");
    std::filesystem::create_symlink(source, Path("verweis.dbf"));
    WriteIni({{Path("QUELLE.DBF"), "gross"},
              {Path("verweis.dbf"), "Verweis"},
              {other, "Andere"},
              {Path("temp/../quelle.DBF"), "Umweg"}});
    ImportWizard w(session);
    // CheckDatabases compares with the analysed source, so without this step it would have no file
    // to refuse.
    ASSERT_TRUE(w.Analyse(QString::fromStdString(source), 0).Usable());
    const QString self = QStringLiteral("Sie können eine Datei nicht in sich selbst importieren.");
    struct Case {
        int target, duplicates;
        // Entry 3 is the one unrelated file. 3/3 is refused because target and duplicates are the
        // same database, 3/2 because the duplicates would go into the source through the link; 0/3
        // passes, as a new target cannot collide with either.
        bool refused;
    } cases[] = {{1, 0, true},  {2, 0, true}, {4, 0, true}, {3, 0, false},
                 {0, 0, false}, {3, 3, true}, {3, 2, true}, {0, 3, false}};
    for (const Case& c : cases) {
        const QString refusal = w.CheckDatabases(c.target, c.duplicates);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.target << "/" << c.duplicates;
        // The wording is checked where the target itself is the source; for a refused duplicates
        // database it is enough that some text comes back.
        if (c.refused && c.duplicates == 0) {
            EXPECT_TRUE(refusal.startsWith(self));
        }
    }
}

// A source of 251 records is large enough for the run to remove the target's index tags first.
// Whether it ends normally, by the stop button or by a failure, the 20 tags must be back and the
// counter must match the rows really stored.
TEST_F(ImportWizardTest, TagsRemovedForALargeImportComeBackOnEveryWayOut)
{
    const std::string source = WriteOwnFormat("gross.dbf", 250);
    struct Case {
        const char* what;
        bool stop;          // the stop button after a few records
        bool badDuplicates; // the duplicates database cannot be opened after the tags went
    } cases[] = {{"to the end", false, false}, {"stop button", true, false}, {"failure", false, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = MakeDatabase("ziel" + std::to_string(n++) + ".dbf");
        // The second entry lies in a directory that does not exist. It is registered in every case
        // but chosen as duplicates database only in the failure case.
        WriteIni({{target, "Ziel"}, {Path("fehlt/nirgends.dbf"), "fehlt"}});
        ImportWizard w(session);
        ASSERT_TRUE(w.Analyse(QString::fromStdString(source), 0).Usable());
        w.TargetDb = 1;
        w.DuplicatesDb = c.badDuplicates ? 2 : 0;
        w.LogFileName = QPath("Import.log");
        ImportRunHooks hooks;
        // Starts at -1 so that the expected 0 proves the hook was called and did not just keep its
        // initial value.
        int64_t minutes = -1;
        hooks.Reindexing = [&](int64_t m) { minutes = m; };
        // Plays the user: the run calls this hook while it works, and the flag set here ends it
        // early, as the stop button would.
        hooks.ProcessMessages = [&] {
            if (c.stop)
                w.StopRequested = 1;
        };
        const ImportRunOutcome outcome = w.RunImport(hooks);
        // A stopped run still counts as Completed; only the duplicates database that cannot be
        // opened gives Failed.
        EXPECT_EQ(outcome, c.badDuplicates ? ImportRunOutcome::Failed : ImportRunOutcome::Completed);
        EXPECT_EQ(w.IndexesDropped, 1);
        EXPECT_EQ(minutes, 0);
        EXPECT_EQ(TagCount(target), 20u);
        const size_t imported = Records(target).size();
        EXPECT_EQ(imported, w.Counters().ImportedCount);
        // The stop takes effect after 3 records, the failure comes before any record is stored,
        // and the full run brings 250 + 1.
        EXPECT_EQ(imported, c.stop ? 3u : c.badDuplicates ? 0u : 251u);
        // The result is not checked, because the failed case passes through here as well; what
        // matters is the log line about the removed tags.
        w.RunReferenceUpdate();
        EXPECT_NE(Log().find("kurzzeitig entfernt."), std::string::npos);
    }
}

// Takes one target through a series of bad inputs: a truncated table, a record with an impossible
// year, files that are no table of the chosen format, and a target locked by someone else. After
// each the target may have grown only by the records counted as imported.
TEST_F(ImportWizardTest, BadInputIsToldAndLeavesTheTargetWhole)
{
    const std::string target = MakeDatabase("ziel.dbf");
    WriteIni({{target, "Ziel"}});
    {
        // Two records the target had before.
        ImportWizard w(session);
        ASSERT_EQ(Import(w, WriteOwnFormat("vorher.dbf", 1), 0), ImportRunOutcome::Completed);
    }
    // 41 records, of which the copy below keeps the first two thirds of the bytes.
    const std::string good = WriteOwnFormat("gut.dbf", 40);
    const std::string truncated = Path("kaputt.dbf");
    std::string bytes = karto::test::ReadFileBytes(good);
    karto::test::WriteFileBytes(truncated, bytes.substr(0, bytes.size() * 2 / 3));
    // The memo file is copied whole under the new name, so that the damage lies in the table alone
    // and not in a missing memo file.
    std::filesystem::copy_file(Path("gut.dbt"), Path("kaputt.dbt"));
    karto::test::WriteFileBytes(Path("text.dbf"), "kein dBase\r\n");

    // A truncated table: what is readable is imported, the rest counted, the target whole.
    ImportWizard w(session);
    const AnalysisOutcome a = w.Analyse(QString::fromStdString(truncated), 0);
    // Both answers are allowed for a damaged table. If the analysis accepts it, the run may
    // complete or fail, but the count, the rows in the target and the log must agree; for example,
    // 20 imported records would have to give 2 + 20 rows.
    if (a.Usable()) {
        w.TargetDb = 1;
        w.LogFileName = QPath("Import.log");
        const ImportRunOutcome outcome = w.RunImport();
        EXPECT_NE(outcome, ImportRunOutcome::TargetInUse);
        const ImportCounters& c = w.Counters();
        EXPECT_EQ(Records(target).size(), 2u + c.ImportedCount);
        EXPECT_LT(c.ImportedCount, 41u);
        EXPECT_NE(Log().find("Korrekt importierte Datensätze           :" + std::to_string(c.ImportedCount)),
                  std::string::npos);
    }
    // Stands outside the condition, as the tags must be there whether or not the truncated table
    // was imported.
    EXPECT_EQ(TagCount(target), 20u);

    // A record the target cannot take (a year that is no number) is counted as faulty and told;
    // the records around it are imported.
    {
        const std::string odd = Path("jahr.dbf");
        // Swaps the numeric JAHR for a text field of 4 characters, since a numeric field could not
        // hold "19x5" and the bad value would never reach the import.
        Python(R"py(import sys, dbf
t = dbf.Table(sys.argv[1], sys.argv[2].replace("JAHR N(11,0)", "JAHR C(4)"), dbf_type="db3", codepage="cp1252")
t.open(dbf.READ_WRITE)
for j in ("1990", "19x5", "1991"):
    t.append({"titel": "Jahr " + j, "jahr": j, "sondernr": 1})
t.close()
)py",
               odd + " '" + DbfFieldList(LiteratureFields()) + "'");
        // Counted anew here, because the number of rows the truncated table contributed is not
        // fixed.
        const size_t had = Records(target).size();
        ImportWizard w2(session);
        ASSERT_EQ(Import(w2, odd, 0), ImportRunOutcome::Completed);
        // "1990" and "1991" go in, "19x5" between them does not: one bad record neither ends the
        // run nor takes its neighbours with it.
        EXPECT_EQ(w2.Counters().ImportedCount, 2u);
        EXPECT_EQ(w2.Counters().FaultyCount, 1u);
        EXPECT_FALSE(w2.Counters().SaveError.isEmpty());
        EXPECT_EQ(Records(target).size(), had + 2);
        EXPECT_EQ(TagCount(target), 20u);
    }

    // Not a table, or one of another format: refused on page 0.
    ImportWizard other(session);
    EXPECT_FALSE(other.Analyse(QPath("text.dbf"), 0).Usable());
    const AnalysisOutcome wrong = other.Analyse(QString::fromStdString(good), 1);
    // Tells a wrong format apart from a file that cannot be read: this one opens and gets the
    // status and ErrorText, while the missing file further down answers through OpenErrorText.
    EXPECT_TRUE(wrong.Opened);
    EXPECT_EQ(wrong.Status, asNotUsable);
    EXPECT_EQ(wrong.ErrorText, kNotUsableText);
    EXPECT_EQ(other.Analyse(QPath("fehlt.dbf"), 2).OpenErrorText,
              "Datei kann nicht gelesen werden; evtl ist sie bereits in Gebrauch.");

    // A target another user holds exclusively: told, logged, nothing imported.
    const size_t before = Records(target).size();
    {
        // Holds the target until the end of the block; it has to be released before the rows are
        // counted again below.
        auto holder = session.Open(target, engine::ShareMode::Exclusive);
        ImportWizard held(session);
        // The checks inside Import still pass while the target is locked. The lock is met only
        // when the run opens the database, and is then reported as its own outcome and not as
        // Failed.
        ASSERT_EQ(Import(held, good, 0), ImportRunOutcome::TargetInUse);
        EXPECT_EQ(held.ErrorText(),
                  "Zieldatenbank ist bereits geöffnet (Ziel). Schließen Sie die Datenbank und "
                  "starten Sie das Importmodul erneut.");
        EXPECT_NE(Log().find("Zieldatenbank war bereits geöffnet. Zum Import von Daten darf die Ziel-\r\n"
                             "datenbank nicht von anderen Programmen benutzt werden.\r\n\r\n"
                             "Abbruch des Importmoduls.\r\n"),
                  std::string::npos);
    }
    EXPECT_EQ(Records(target).size(), before);
}

// With no records there is no share to work out, as 0 of 0 has no percentage, yet the run must
// still report progress and end at 100 so that the gauge does not stay empty.
TEST_F(ImportWizardTest, AnEmptySourceShowsAFullGauge)
{
    const std::string source = Path("leer.dbf");
    Python(R"py(import sys, dbf
t = dbf.Table(sys.argv[1], "AUTOR C(60); TITEL C(200); BIBLIO C(40); STICHWORTE C(254); INHALT M; JAHR N(11,0)", dbf_type="db3")
t.open(dbf.READ_WRITE); t.close()
)py",
           source);
    const std::string target = MakeDatabase("ziel.dbf");
    WriteIni({{target, "Ziel"}});
    ImportWizard w(session);
    ASSERT_TRUE(w.Analyse(QString::fromStdString(source), 2).Usable());
    w.TargetDb = 1;
    // -1 would remain if the progress hook were never called.
    int percent = -1;
    ImportRunHooks hooks;
    hooks.Progress = [&](const ImportCounters&, int p) { percent = p; };
    ASSERT_EQ(w.RunImport(hooks), ImportRunOutcome::Completed);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(Records(target).size(), 0u);
}

// Needs neither session nor files, so it does without the fixture. The DOS option is seen to
// change the name for filter 0; the other two filters are each checked with one setting.
TEST(ImportFormatText, FollowsTheFilterAndTheDosOption)
{
    EXPECT_EQ(ImportFormatText(0, false), "Karto für Windows");
    EXPECT_EQ(ImportFormatText(0, true), "Karto für Open Access 2.x - 4.0");
    EXPECT_EQ(ImportFormatText(1, true), "Litu 2.0 für MS-DOS");
    EXPECT_EQ(ImportFormatText(2, false), "Zarvo`s Datenbanken aus Access");
}

} // namespace
} // namespace wizardtest

namespace wizardtest {
namespace {

// The form over the same steps, offscreen: its pages in order, the texts they show, its boxes.
TEST_F(ImportWizardTest, FormLeadsThroughItsFivePages)
{
    const std::string source = WriteOwnFormat("quelle.dbf", 3);
    const std::string target = MakeDatabase("ziel.dbf");
    const std::string dups = MakeDatabase("dups.dbf");
    WriteIni({{target, "Zielbank"}, {dups, "Duplikate"}});
    // Set before the form is built, because the form already shows the log file's path in this
    // directory when it opens.
    WizardProgramDirectory = QString::fromStdString(dir.path().string());
    TImp_wiz_main form(nullptr, session);
    EXPECT_EQ(form.windowTitle(), "Importassistent: Importdatei wählen");
    // The entry for a new database and the two registered ones. As the new one sits at index 0,
    // the index equals the database number, and the first registered database is chosen
    // beforehand.
    EXPECT_EQ(form.ComboBox1->count(), 3);
    EXPECT_EQ(form.ComboBox1->currentIndex(), 1);
    EXPECT_EQ(form.ComboBox1->itemText(0), "Neue Karto - Datenbank");
    EXPECT_EQ(form.Edit2->text(), QPath("Import.log"));
    EXPECT_FALSE(form.Edit2->isEnabled());
    EXPECT_FALSE(form.BitBtn2->isVisible());
    Shot(form, "import0");
    {
        // The answers are queued before the clicks, since a click returns only after its message
        // box has been answered.
        platform::ScriptedMessageBoxes boxes;
        boxes.ExpectExact("Wie wär`s, wenn Sie erst mal einen Dateinamen angeben würden?",
                          platform::MessageResult::Ok);
        form.BitBtn1->click(); // "*.dbf" is no file name
        // A format that does not fit the file.
        form.Edit1->setText(QString::fromStdString(source));
        form.FilterComboBox1->setCurrentIndex(1);
        boxes.ExpectExact(kNotUsableText, platform::MessageResult::Cancel);
        form.BitBtn1->click();
    }
    // Both refusals must leave the form on its first page.
    EXPECT_EQ(form.Notebook1->currentIndex(), 0);
    form.FilterComboBox1->setCurrentIndex(0);
    EXPECT_TRUE(form.Label3->text().startsWith("Importiert Daten aus Karto/Win"));

    // A name typed without directory is taken in the directory shown.
    form.DirectoryListBox1->SetDirectory(QString::fromStdString(dir.path().string()));
    // Typed in capitals although the file is called quelle.dbf, so the lookup must ignore case as
    // well as add the directory.
    form.Edit1->setText(QStringLiteral("QUELLE.DBF"));
    form.BitBtn1->click();
    ASSERT_EQ(form.Notebook1->currentIndex(), 1);
    EXPECT_EQ(form.windowTitle(), "Importassistent: Importdatei analysieren");
    EXPECT_EQ(form.Label8->text(), "4");
    EXPECT_EQ(form.Label17->text(), kAnalysedOkText);
    EXPECT_EQ(form.Label11->text(), "Karto für Windows");
    Shot(form, "import1");
    form.BitBtn1->click();
    ASSERT_EQ(form.Notebook1->currentIndex(), 2);
    // Back and forward again: returning to the analysis page must not lose the source or block the
    // way on.
    form.BitBtn2->click();
    EXPECT_EQ(form.Notebook1->currentIndex(), 1);
    form.BitBtn1->click();
    form.CheckBox2->click();
    EXPECT_TRUE(form.Edit2->isEnabled());
    form.CheckBox3->click();
    EXPECT_TRUE(form.ComboBox2->isEnabled());
    Shot(form, "import2");
    {
        // The duplicates database may not be the target.
        platform::ScriptedMessageBoxes boxes;
        // Index 1 is "Zielbank", which ComboBox1 already has as the target, so Next must refuse
        // and stay on page 2.
        form.ComboBox2->setCurrentIndex(1);
        boxes.Expect("Duplikatdatenbank", platform::MessageResult::Ok);
        form.BitBtn1->click();
    }
    ASSERT_EQ(form.Notebook1->currentIndex(), 2);
    form.ComboBox2->setCurrentIndex(2);
    form.BitBtn1->click(); // runs the import
    ASSERT_EQ(form.Notebook1->currentIndex(), 3);
    // The click returns when the import is over, so the labels already show the final numbers: 3 +
    // 1 records.
    EXPECT_EQ(form.Label24->text(), "4");
    EXPECT_EQ(form.Label35->text(), "0");
    EXPECT_EQ(form.Gauge1->value(), 100);
    EXPECT_EQ(form.Label23->text(), "Zielbank");
    // Once the records are stored there is no way back or out; the reference tables are the only
    // step left.
    EXPECT_TRUE(form.BitBtn1->isEnabled());
    EXPECT_FALSE(form.BitBtn2->isEnabled());
    EXPECT_FALSE(form.BitBtn3->isEnabled());
    EXPECT_TRUE(form.Label25->text().startsWith("Die Stammdatensätze wurden importiert."));
    Shot(form, "import3");
    form.BitBtn1->click(); // the reference tables
    ASSERT_EQ(form.Notebook1->currentIndex(), 4);
    EXPECT_TRUE(form.Finished());
    EXPECT_EQ(form.BitBtn1->text(), "OK");
    EXPECT_EQ(form.Gauge3->value(), 100);
    // The label keeps the last table announced, and "Verlag" is the last in the update's order.
    EXPECT_EQ(form.Label33->text(), "Verlag");
    Shot(form, "import4");
    form.BitBtn1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Records(target).size(), 4u);
    EXPECT_NE(Log().find("Import abgeschlossen."), std::string::npos);
}

} // namespace
} // namespace wizardtest

namespace wizardtest {
namespace {

// With no database registered the target is made on page 2 through the new-database dialog; the
// duplicates database's dialog cancelled keeps the page with the new target chosen, which the
// next Next does not create again.
TEST_F(ImportWizardTest, FormMakesItsTargetThroughTheNewDatabaseDialog)
{
    const std::string source = WriteOwnFormat("quelle.dbf", 1);
    // An empty list leaves the form with nothing but the new-database entry, and the form says so
    // while it is being built; that is why the message is expected before the constructor runs.
    WriteIni({});
    WizardProgramDirectory = QString::fromStdString(dir.path().string());
    platform::ScriptedMessageBoxes boxes;
    boxes.Expect("keine Eintragungen", platform::MessageResult::Ok);
    TImp_wiz_main form(nullptr, session);
    ASSERT_EQ(form.ComboBox1->count(), 1);
    EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
    form.Edit1->setText(QString::fromStdString(source));
    form.BitBtn1->click();
    form.BitBtn1->click();
    ASSERT_EQ(form.Notebook1->currentIndex(), 2);
    EXPECT_EQ(form.Label23->text(), "Neue Karto-Datenbank");
    form.CheckBox3->click();

    boxes.ExpectExact("Erstellen Sie nun eine neue Zieldatenbank.", platform::MessageResult::Ok);
    boxes.ExpectExact("Erstellen Sie nun eine neue Duplikatdatenbank.", platform::MessageResult::Ok);
    // Registered before the click on Next, which does not return while a dialog is open. The
    // handler for the second dialog is set up inside the first, before its OK, because the
    // duplicates dialog follows as soon as the target has been accepted.
    karto::test::WhenModalShows<Tneue_db>([&](Tneue_db& d) {
        EXPECT_EQ(d.windowTitle(), "Neue Zieldatenbank erstellen");
        d.DirectoryListBox1->SetDirectory(QString::fromStdString(dir.path().string()));
        d.Db_Name->setText(QStringLiteral("ziel.dbf"));
        d.Aliasedit->setText(QStringLiteral("Ziel"));
        karto::test::WhenModalShows<Tneue_db>([](Tneue_db& dups) {
            EXPECT_EQ(dups.windowTitle(), "Neue Duplikatdatenbank erstellen");
            dups.CancelBtn->click();
        });
        d.OKBtn->click();
    });
    form.BitBtn1->click();
    // Cancelling the second dialog stops the step but keeps the first one's result: one registered
    // database, now chosen at index 1 instead of the new-database entry.
    ASSERT_EQ(form.Notebook1->currentIndex(), 2);
    ASSERT_EQ(Settings->DbCount, 1);
    EXPECT_EQ(form.ComboBox1->currentIndex(), 1);
    EXPECT_EQ(form.ComboBox1->currentText(), "Ziel");

    form.CheckBox3->click(); // no duplicates after all
    // With a real target chosen and no duplicates wanted, Next goes straight to the import.
    // DbCount staying at 1 shows that the target was not created a second time.
    form.BitBtn1->click();
    ASSERT_EQ(form.Notebook1->currentIndex(), 3);
    EXPECT_EQ(Settings->DbCount, 1);
    EXPECT_EQ(form.Label23->text(), "Ziel");
    // The one numbered record and "Ohne Zahlen", stored in the database made through the dialog,
    // which must have the same 20 tags as one set up by the fixture.
    EXPECT_EQ(Records(Path("ziel.dbf")).size(), 2u);
    EXPECT_EQ(TagCount(Path("ziel.dbf")), 20u);
}

} // namespace
} // namespace wizardtest
