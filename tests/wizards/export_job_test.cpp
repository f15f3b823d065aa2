// The export wizard's job without its window: a query's answer exported with its side tables, read
// back by python3-dbfread and by our own import with every field equal (empty ones included); the
// targets the export refuses; the stop button.
#include "wizard_fixture.h"

#include "common/filelists.h"
#include "platform/ldtable.h"
#include "support/full_disk_env.h"
#include "wizards/exp_wiz1.h"
#include "wizards/exportjob.h"
#include "wizards/importwizard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wizardtest {
namespace {

using Record = std::map<QString, QString>;

// Every table given, as JSON lists of records (dates ISO, nulls null).
const char* const kDbfreadScript = R"py(import sys, json, dbfread
out = []
for path in sys.argv[1:]:
    t = dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict")
    out.append([{k: (v.isoformat() if hasattr(v, "isoformat") else v) for k, v in r.items()} for r in t])
print(json.dumps(out))
)py";

// Brings dbfread's values to the marker that Records() uses for a null field, so that both sides
// can be compared with ==. Empty text and null become the same thing here.
QString Normal(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("<null>") : text;
}

// dbfread's record in our text forms.
Record FromJson(const QJsonObject& o)
{
    Record r;
    for (auto it = o.begin(); it != o.end(); ++it) {
        // A JSON null is neither a number nor a string, so its text stays empty and ends up as
        // "<null>".
        const QJsonValue v = it.value();
        QString text;
        if (v.isDouble())
            text = QString::number(v.toInteger());
        else if (v.isString()) {
            text = v.toString();
            const QDate d = QDate::fromString(text, Qt::ISODate);
            // Only AM is turned into the German form, for example "1997-01-24" into "24.01.1997".
            // A text field that happens to hold an ISO date keeps its wording.
            if (d.isValid() && text.size() == 10 && it.key() == QLatin1String("AM"))
                text = d.toString(QStringLiteral("dd.MM.yyyy"));
        }
        r[it.key()] = Normal(text);
    }
    return r;
}

// Every test starts from the same two tables. The database holds six records: 1 to 5 are filled
// from i = 0 to 4, and 6 has little more than a title and a journal. The answer holds four of them
// in another order. The reference tables know some of the journals and publishers named there,
// which decides what a side table may contain.
class ExportJobTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        database = MakeDatabase("literatur.dbf");
        auto c = session.Open(database, engine::ShareMode::Exclusive);
        // Fields that are not in the map are never set, so they stay null in the new record.
        // Record 6 relies on this for its empty year and date.
        auto add = [&](const std::map<std::string, engine::Value>& fields) {
            c->Append();
            for (const auto& [f, v] : fields)
                c->SetField(f, v);
            c->Post();
        };
        using engine::Value;
        // Record number is i + 1: record 4 has i = 3, so JAHR 1993, AUFLAGE 3 and journal A. Odd i
        // gives journal A (records 2 and 4), even i journal B (records 1, 3 and 5). The texts
        // carry cp1252 bytes and the memo a CR LF, so that a wrong code page or a cut memo shows
        // up later.
        for (int i = 0; i < 5; ++i)
            add({{"AUTOR", Value::Text("M\xFCller " + std::to_string(i))},
                 {"TITEL", Value::Text("Titel " + std::to_string(i))},
                 {"TITEL1", Value::Text(std::string(150, 'f'))},
                 {"ZEITSCHR", Value::Text(i % 2 ? "Zeitschrift A" : "Zeitschrift B")},
                 {"VERLAG", Value::Text(i == 4 ? "Verlag fehlt" : "Verlag X")},
                 {"JAHR", Value::Integer(1990 + i)},
                 {"AUFLAGE", Value::Integer(i)},
                 {"SONDERNR", Value::Integer(9)},
                 {"AM", Value::OfDate({1997, 1, 24})},
                 {"SCHLAGW8", Value::Text("Stra\xDF"
                                          "e")},
                 {"MEMO1", Value::Text("Memo \xE4 " + std::to_string(i) + "\r\nzweite Zeile")}});
        add({{"AUTOR", Value::Text("Leer")},
             {"TITEL", Value::Text("Ohne Jahr")},
             {"ZEITSCHR", Value::Text("Zeitschrift C")}});
        // The query's answer: a table of the layout without tags, the answer's records in its order.
        answer = Path("answer.dbf");
        session.CreateTable(answer, {LiteratureFields(), {}, "DBWINUS0"}, true);
        auto a = session.Open(answer, engine::ShareMode::Exclusive);
        // The order differs from that of the database, so an export that went back to the source
        // order would fail. The journals come out as C, A, A, B and the publishers as none, X, X,
        // X.
        for (uint32_t recno : {6u, 4u, 2u, 1u}) {
            c->GotoRecord(recno);
            a->Append();
            // Copied field by field through the engine's values, so a null in the database is
            // handed on as it is and not as an empty text.
            for (const FieldDef& f : LiteratureFields())
                a->SetField(f.name, c->Field(f.name));
            a->Post();
        }
        // Extended information: journal A has lines, B has none, C is unknown; publisher X has lines.
        auto setInfo = [&](int slot, const std::string& key, const std::string& prefix, const char* first) {
            // Slot 2 is the journal table and slot 7 the publisher table; the key field follows
            // from the slot. With a null `first` the record exists but has no line of information,
            // which is a different case from a journal that has no record at all.
            auto r = session.Open(Settings->RefTablePaths[slot].toStdString(), engine::ShareMode::Exclusive);
            r->Append();
            r->SetField(slot == 2 ? "ZEITSCHR" : "VERLAG", Value::Text(key));
            if (first)
                r->SetField(prefix + "3", Value::Text(first));
            r->Post();
        };
        setInfo(2, "Zeitschrift A", "TITELEI", "Hrsg. von A");
        setInfo(2, "Zeitschrift B", "TITELEI", nullptr);
        setInfo(7, "Verlag X", "VERLAG", "Stuttgart");
        WriteIni({{database, "Literatur"}});
    }

    std::string database, answer;
};

// Follows one answer through the export and then reads the result by four routes: the engine,
// dbfread, Perl's XBase and the import wizard. `expected` is built once and serves them all, so a
// change to it affects every comparison below.
TEST_F(ExportJobTest, AnAnswerExportsWithSideTablesAndReadsBackEverywhere)
{
    TTable source(session);
    source.SetTableName(answer);
    source.Open();
    ExportJob job(session, source, QString::fromStdString(answer));
    std::filesystem::create_directory(Path("aus"));
    const QString exportPath = QPath("aus/export.dbf");
    TLDTable table(session);
    CreateExportTable(table, exportPath);
    table.Open();
    const ExportJob::Result r = job.Export(table);
    table.Close();
    EXPECT_EQ(r.Copied, 4u);
    EXPECT_FALSE(r.Aborted);
    // The directory is given once with a trailing slash and once without; both must lead to the
    // same place.
    const ExportJob::SideResult journals =
        job.WriteSideTable(SideTableKind::Journals, QPath("aus/"), Settings->RefTablePaths[2]);
    const ExportJob::SideResult publishers =
        job.WriteSideTable(SideTableKind::Publishers, QPath("aus"), Settings->RefTablePaths[7]);
    EXPECT_TRUE(journals.Created && publishers.Created);
    // One record each, although journal A occurs twice in the answer and publisher X three times.
    // Journal B has no lines and C no record, so neither is written.
    EXPECT_EQ(journals.Written, 1u);
    EXPECT_EQ(publishers.Written, 1u);
    for (const char* name : {"aus/export.dbf", "aus/_Zeitsch.dbf", "aus/_Verlag.dbf"})
        EXPECT_EQ(TagCount(Path(name)), 0u) << name;

    // The answer's records in its order, every field (nulls included) but SONDERNR, which stays empty.
    std::vector<Record> expected = Records(answer);
    for (Record& rec : expected)
        rec["SONDERNR"] = QStringLiteral("<null>");
    // The export table was closed above, so this reads what reached the disk.
    EXPECT_EQ(Records(exportPath.toStdString()), expected);
    // Index 0 is database record 6, which has neither year nor date; index 1 is record 4 with
    // AUFLAGE 3. These fixed values make sure that `expected` itself has the nulls and the order
    // that the comparison is meant to test.
    EXPECT_EQ(expected[0].at("JAHR"), "<null>");
    EXPECT_EQ(expected[0].at("AM"), "<null>");
    EXPECT_EQ(expected[1].at("AUFLAGE"), "3");

    // python3-dbfread reads the same.
    const std::string out = Python(kDbfreadScript, Path("aus/export.dbf") + " " + Path("aus/_Zeitsch.dbf") +
                                                       " " + Path("aus/_Verlag.dbf"));
    const QJsonArray tables = QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
    // An assertion that ends the test, since the three tables are then addressed by index in the
    // order of the command line.
    ASSERT_EQ(tables.size(), 3);
    std::vector<Record> read;
    for (const QJsonValue& v : tables[0].toArray())
        read.push_back(FromJson(v.toObject()));
    EXPECT_EQ(read, expected);
    const QJsonObject zeitsch = tables[1].toArray().at(0).toObject();
    EXPECT_EQ(tables[1].toArray().size(), 1);
    EXPECT_EQ(zeitsch["ZEITSCHR"].toString(), "Zeitschrift A");
    EXPECT_EQ(zeitsch["TITELEI3"].toString(), "Hrsg. von A");
    EXPECT_EQ(tables[2].toArray().at(0).toObject()["VERLAG3"].toString(), "Stuttgart");

    // And Perl's XBase: the titles in order, the first record's year empty, the memos whole.
    const std::string perl = Path("read.pl");
    // The memo is printed as hex because its CR LF would otherwise split the output line. An
    // undefined or empty year is printed as "-", an undefined memo as nothing.
    karto::test::WriteFileBytes(perl, R"(use strict; use XBase;
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
    my $r = $t->get_record_as_hash($i) or die $t->errstr;
    print join("|", $r->{TITEL}, (defined $r->{JAHR} && $r->{JAHR} ne "" ? $r->{JAHR} : "-"), unpack("H*", $r->{MEMO1} // "")), "\n";
}
)");
    std::string perlOut;
    ASSERT_EQ(karto::test::RunCommand("perl " + perl + " " + Path("aus/export.dbf"), &perlOut), 0) << perlOut;
    std::string perlExpected;
    for (const Record& rec : expected) {
        // The script prints the table's bytes as they are stored, so the expected text goes back
        // from UTF-8 to cp1252 before it is joined. toHex gives lower-case digits, as unpack "H*"
        // does.
        const std::string memo =
            rec.at("MEMO1") == "<null>" ? "" : platform::Utf8ToCp1252(rec.at("MEMO1").toStdString());
        perlExpected += platform::Utf8ToCp1252(rec.at("TITEL").toStdString()) + "|" +
                        (rec.at("JAHR") == "<null>" ? std::string("-") : rec.at("JAHR").toStdString()) + "|" +
                        QByteArray::fromStdString(memo).toHex().toStdString() + "\n";
    }
    EXPECT_EQ(perlOut, perlExpected);

    // Our own import takes the export table back with nothing lost.
    const std::string again = MakeDatabase("wieder.dbf");
    // The new database has to be listed in KARTO.INI before the wizard is made. TargetDb counts
    // from 1, so 2 below means the second entry, "Wieder".
    WriteIni({{database, "Literatur"}, {again, "Wieder"}});
    ImportWizard w(session);
    ASSERT_TRUE(w.Analyse(exportPath, 0).Usable());
    w.TargetDb = 2;
    ASSERT_EQ(w.RunImport(), ImportRunOutcome::Completed) << w.ErrorText().toStdString();
    EXPECT_EQ(w.Counters().ImportedCount, 4u);
    std::vector<Record> imported = Records(again);
    // SONDERNR is taken out of the comparison on this side too: whatever the import puts there is
    // replaced by the null marker that `expected` already has.
    for (Record& rec : imported)
        rec["SONDERNR"] = QStringLiteral("<null>");
    EXPECT_EQ(imported, expected);
}

// The refusal must go by the file that a path leads to, not by its spelling. The cases cover a
// missing extension, another letter case, a symbolic link and a detour through "..". A file that
// merely exists, such as KARTO.INI, is not refused; that one is left to the question about
// replacing.
TEST_F(ExportJobTest, TablesTheSystemUsesAreRefusedAsTargets)
{
    TTable source(session);
    source.SetTableName(answer);
    source.Open();
    ExportJob job(session, source, QString::fromStdString(answer));
    // The link has a harmless name but leads to the database, so comparing names alone would let
    // it pass.
    std::filesystem::create_symlink(database, Path("verweis.dbf"));
    struct Case {
        QString path;
        bool refused;
    } cases[] = {
        {QPath("answer"), true},
        {QPath("LITERATUR.DBF"), true},
        {QPath("verweis.dbf"), true},
        {QPath("ref/btitelei.dbf"), true},
        {QPath("ref/../ref/Verlag.dbf"), true},
        {QPath("neu.dbf"), false},
        {QPath("KARTO.INI"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!job.RefusalFor(c.path).isEmpty(), c.refused) << c.path.toStdString();
    // Any existing file counts as existing, dBase or not; the name is found case-blind.
    EXPECT_FALSE(ExistingTableFile(QPath("karto.ini")).isEmpty());
    // "Answer" finds answer.dbf: the extension is added and the letter case ignored.
    EXPECT_FALSE(ExistingTableFile(QPath("Answer")).isEmpty());
    EXPECT_TRUE(ExistingTableFile(QPath("neu.dbf")).isEmpty());
    // The root directory already ends in a slash and must not get a second one.
    EXPECT_EQ(JoinDirectory("/", "a.dbf"), "/a.dbf");
    EXPECT_EQ(JoinDirectory("/x", "a.dbf"), "/x/a.dbf");
}

// The source here is the database itself with its six records. The stop is requested from within
// the export's own message hook, as a click on the button would arrive.
TEST_F(ExportJobTest, StopKeepsTheRecordsCopiedSoFar)
{
    TTable source(session);
    source.SetTableName(database);
    source.Open();
    ExportJob job(session, source, QString::fromStdString(database));
    TLDTable table(session);
    CreateExportTable(table, QPath("halb.dbf"));
    table.Open();
    ExportHooks hooks;
    // The flag is set on the first call already. That all six records are still copied shows that,
    // with so few, the request takes effect only after the last of them.
    hooks.ProcessMessages = [&] { job.AbortRequested = 1; };
    const ExportJob::Result r = job.Export(table, hooks);
    table.Close();
    EXPECT_TRUE(r.Aborted);
    // Zero tells a stop by the user from a write error, which would give the number of the record.
    EXPECT_EQ(r.FailedRecord, 0u);
    EXPECT_EQ(r.Copied, 6u);
    EXPECT_EQ(Records(Path("halb.dbf")).size(), 6u);
}

// Only the target lives on the failing environment: it has a session of its own, while the source
// is read through the normal one. So the error can come from nothing but writing the export table.
TEST_F(ExportJobTest, AFullDiskEndsTheExportAtTheFirstRecordNotWritten)
{
    TTable source(session);
    source.SetTableName(database);
    source.Open();
    ExportJob job(session, source, QString::fromStdString(database));
    bool full = false;
    karto::test::FullDiskEnv env("voll.", full);
    engine::Session failing(env);
    TLDTable table(failing);
    CreateExportTable(table, QPath("voll.dbf"));
    table.Open();
    // Switched on only now, because creating and opening the table must still succeed, and off
    // again before Close so that closing is not hit as well.
    full = true;
    const ExportJob::Result r = job.Export(table);
    full = false;
    table.Close();
    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(r.Copied, 0u);
    // Record numbers count from 1, so the first record failed and none was copied before it.
    EXPECT_EQ(r.FailedRecord, 1u);
    EXPECT_TRUE(Records(Path("voll.dbf")).empty());
}

// The form offscreen: its three pages, the question before an existing file is replaced, the
// refusal of a table the system uses, and the export with one side table.
TEST_F(ExportJobTest, FormLeadsThroughItsThreePages)
{
    std::filesystem::create_directory(Path("aus"));
    // The spelling on disk differs from the "export.dbf" typed below, so the question comes only
    // if the name is looked up without regard to letter case.
    karto::test::WriteFileBytes(Path("aus/Export.dbf"), "keine Tabelle");
    TExp_wiz_main form(nullptr, session);
    form.datatable->SetTableName(answer);
    ASSERT_TRUE(form.OpenSource());
    EXPECT_EQ(form.Label3->text(), "Exportiert in eine Karto-Datenbank ohne Indizes.");
    Shot(form, "export0");
    form.DirectoryListBox1->SetDirectory(QPath("aus"));
    {
        // Each message is announced just before the click that raises it. The four clicks run
        // through no name, a declined replacement, a refused target and an accepted replacement;
        // only the last one leaves the first page.
        platform::ScriptedMessageBoxes boxes;
        boxes.ExpectExact("Wie wär`s, wenn Sie erst mal einen Dateinamen angeben würden?",
                          platform::MessageResult::Ok);
        form.BitBtn1->click();
        // Any existing file is asked about, also one that is no table.
        form.Edit1->setText(QStringLiteral("export.dbf"));
        boxes.ExpectExact("Datei existiert bereits. Überschreiben?", platform::MessageResult::No);
        form.BitBtn1->click();
        // After "No" the old content must still be there byte for byte.
        EXPECT_EQ(karto::test::ReadFileBytes(Path("aus/Export.dbf")), "keine Tabelle");
        // The database itself is never a target.
        form.Edit1->setText(QString::fromStdString(database));
        boxes.Expect("kann nicht überschrieben werden", platform::MessageResult::Ok);
        form.BitBtn1->click();
        EXPECT_EQ(form.Notebook1->currentIndex(), 0);
        form.Edit1->setText(QStringLiteral("export.dbf"));
        boxes.ExpectExact("Datei existiert bereits. Überschreiben?", platform::MessageResult::Yes);
        form.BitBtn1->click();
    }
    ASSERT_EQ(form.Notebook1->currentIndex(), 1);
    EXPECT_EQ(form.windowTitle(), "Exportassistent: Neue Exportdatei festlegen");
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_FALSE(form.Edit2->isEnabled());
    // The directory for the side tables starts out as the one chosen on the first page, though it
    // can be edited only once the box is ticked.
    EXPECT_EQ(form.Edit2->text(), QPath("aus"));
    form.CheckBox1->click();
    EXPECT_TRUE(form.Edit2->isEnabled());
    Shot(form, "export1");
    // A side table of that name is not replaced without asking.
    karto::test::WriteFileBytes(Path("aus/_zeitsch.dbf"), "alte Seitentabelle");
    {
        platform::ScriptedMessageBoxes boxes;
        // "No" concerns the side table alone. The export itself goes on, and the form still counts
        // as finished.
        boxes.ExpectExact("Datei existiert bereits. Überschreiben?", platform::MessageResult::No);
        form.BitBtn1->click(); // runs the export
    }
    EXPECT_EQ(karto::test::ReadFileBytes(Path("aus/_zeitsch.dbf")), "alte Seitentabelle");
    EXPECT_EQ(Records(Path("aus/Export.dbf")).size(), 4u);
    // The existing Export.dbf was written to under its own spelling. A second file that differs
    // only in case would mean that the user had agreed to replace one file and got another.
    EXPECT_FALSE(std::filesystem::exists(Path("aus/export.dbf")))
        << "the file asked about is the one replaced";
    EXPECT_TRUE(form.Finished());
}

// The same path with an empty directory, so no question is scripted and none may appear.
TEST_F(ExportJobTest, FormWritesTheSideTableItWasAllowedTo)
{
    std::filesystem::create_directory(Path("aus"));
    TExp_wiz_main form(nullptr, session);
    form.datatable->SetTableName(answer);
    ASSERT_TRUE(form.OpenSource());
    form.DirectoryListBox1->SetDirectory(QPath("aus"));
    form.Edit1->setText(QStringLiteral("export.dbf"));
    form.BitBtn1->click();
    ASSERT_EQ(form.Notebook1->currentIndex(), 1);
    form.CheckBox1->click();
    form.BitBtn1->click(); // runs the export
    ASSERT_EQ(form.Notebook1->currentIndex(), 2);
    EXPECT_TRUE(form.Finished());
    EXPECT_EQ(form.BitBtn1->text(), "OK");
    // Once the export has run, the only way on is the button now labelled "OK".
    EXPECT_FALSE(form.BitBtn2->isEnabled());
    EXPECT_FALSE(form.BitBtn3->isEnabled());
    EXPECT_EQ(form.Label20->text(), "Karto für Windows");
    EXPECT_EQ(form.Label24->text(), "1"); // the side table's row
    EXPECT_EQ(form.Label25->text(),
              "Datensätze wurden exportiert. Bitte klicken Sie auf OK, um den Export zu schließen.");
    Shot(form, "export2");
    EXPECT_EQ(Records(Path("aus/export.dbf")).size(), 4u);
    EXPECT_EQ(Records(Path("aus/_Zeitsch.dbf")).size(), 1u);
    // Only the journals' box was ticked, so there is no publisher table even though the answer
    // names a publisher with information.
    EXPECT_FALSE(std::filesystem::exists(Path("aus/_Verlag.dbf")));
    // On the last page the same button no longer starts anything but closes the dialog as
    // accepted.
    form.BitBtn1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

} // namespace
} // namespace wizardtest
