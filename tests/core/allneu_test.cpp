// The first start in a freshly installed program directory: the window's steps (Program Manager
// group, reference tables, INI defaults), a failed table and its retry, and the whole sequence of
// hand-overs up to the closing of the program.
#include "core/allneu.h"

#include "core/einstell.h"
#include "core/mainform.h"
#include "common/referencetables.h"
#include "installed_program_fixture.h"
#include "support/program_dir_fixture.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using platform::MessageResult;

// The index is the slot number: the tests pass it to ReferenceSlot and compare it with
// Settings->RefTablePaths, so an entry that changes its place would be checked against the wrong
// table. The mixed case matters where file names are case-sensitive.
const char* const kTableFiles[8] = {"Autor.dbf",    "BTITEL.dbf",  "Btitelei.dbf", "Katalog.dbf",
                                    "standort.dbf", "Schlagw.dbf", "Thes.dbf",     "Verlag.dbf"};

// Reads key=value lines without regard to section headings, so a key that occurs twice keeps its
// last value. A file that cannot be opened gives an empty map, and the failure then shows in the
// caller's comparisons.
std::map<QString, QString> ReadEntry(const QString& path)
{
    std::map<QString, QString> keys;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            // Only the first '=' separates, so a value may contain more of them. "Name=Hilfedatei"
            // gives eq = 4, key "Name" and the rest as value. Lines without '=' give -1 and lines
            // with an empty key give 0; both are dropped.
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                keys[line.left(eq)] = line.mid(eq + 1);
        }
    }
    return keys;
}

// Gives each test a newly installed program directory and one engine session, which the window
// under test and the record checks share.
class FirstStartTest : public karto::test::InstalledProgramTest {
protected:
    void SetUp() override { Reinstall(); }

    // Also called at the top of the table-driven loops, so that no case sees files or settings of
    // the one before. An ASSERT that fails in here leaves only this function, not the test that
    // called it.
    void Reinstall()
    {
        Install();
        program_ = Home() + "/karto";
        help_ = Home() + "/hilfe.html";
        // The files may stay empty, because the tests compare the paths in the group's items and
        // not the contents. Each QFile closes at the end of its round.
        for (const QString& file : {program_, help_, Home() + "/Tutorial.doc"}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // setPermissions replaces the whole set, so read and write must be named along with
        // execute.
        QFile(program_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Shows the window as the start-up does, with short steps; `arrange` may change it first.
    void RunInstallwind(const std::function<void(Tinstallwind&)>& arrange = {}, bool* allCreated = nullptr)
    {
        Tinstallwind w(nullptr, session_);
        w.StepInterval = 100; // time for Program Manager to acknowledge each request
        w.ProgramFile = program_;
        w.HelpFile = help_;
        // Makes the result independent of the fonts on the test machine. It has to come before
        // `arrange`, which may take Arial out again.
        if (w.FontComboBox1->IndexOfFont("Arial") < 0)
            w.FontComboBox1->addItem("Arial");
        if (arrange)
            arrange(w);
        // Blocks until the window has closed. Nothing here closes it, so the window must get
        // through its steps and end by itself.
        w.exec();
        // Holds for the failing runs too: a table that cannot be created does not stop the
        // progress short of 100.
        EXPECT_EQ(100, w.Gauge1->value());
        if (allCreated)
            *allCreated = w.AllTablesCreated();
    }

    uint64_t Records(const std::string& path) { return session_.Open(path)->RecordCount(); }

    engine::Session session_;
    QString program_;
    QString help_;
};

// Each case runs the window once and then looks at the results from outside: the INI file, the
// table files and the desktop entries. In between, the settings unit is restarted to show that the
// next start finds what was written.
TEST_F(FirstStartTest, WindowCreatesTablesGroupAndTheFirstSettings)
{
    struct Case {
        const char* what;
        const char* referenceDirSetting; // [Karto] Hilfsindexverzeichnis before the start; nullptr: none
        bool arial;
    };
    const Case cases[] = {
        {"fresh installation", nullptr, true},
        {"reference tables in their own directory", "Referenz", true},
        {"without Arial", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reinstall();
        // Where the tables are expected: the program directory, unless the case names another one.
        std::string refDir = home_;
        if (c.referenceDirSetting) {
            refDir = tmp_->file(c.referenceDirSetting);
            fs::create_directories(refDir);
            SetIniValue("Karto", "Hilfsindexverzeichnis", refDir);
            // The setting was changed in the INI file behind the unit's back, so the unit is ended
            // and started again to read it before the window runs.
            DoneSettingsUnit();
            Start();
        }
        // Precondition for everything below: after the reinstallation the settings must still
        // announce a first start.
        ASSERT_EQ(1, Settings->FirstStart);

        platform::ScriptedMessageBoxes boxes;
        if (!c.arial)
            boxes.Expect("Karto benutzt als Bildschirmmschrift die Schriftart ARIAL", MessageResult::Ok);
        // Starts as false, so the check below passes only if the window reports success.
        bool all = false;
        RunInstallwind(
            [&](Tinstallwind& w) {
                if (!c.arial) {
                    // Runs after RunInstallwind has made sure of Arial, so the font is missing
                    // here even on a machine that has it.
                    w.FontComboBox1->clear();
                    w.FontComboBox1->addItem("Liberation Sans");
                }
            },
            &all);
        EXPECT_TRUE(all);
        EXPECT_EQ(0u, boxes.Pending());

        // KARTO.INI
        const std::string dialogFont = c.arial ? "Arial,9" : "SYSTEM,8";
        // Without Arial both fonts fall back to SYSTEM in size 8, and the editor font stays bold.
        // The grid fonts change only their name and keep sizes 8 and 9.
        const std::string editorFont = c.arial ? "Arial,11,fett" : "SYSTEM,8,fett";
        const std::string gridName = c.arial ? "Arial" : "SYSTEM";
        // Keyed by section and key. Four backslashes in a literal are two in the value, so AUTOR
        // must read Autor(en)\\220.
        const std::map<std::pair<std::string, std::string>, std::string> expected = {
            {{"Karto", "Quickhelps"}, "1"},
            {{"Karto", "Quickhelppause"}, "2000"},
            {{"Karto", "Maske-480"}, "0"},
            {{"Karto", "B&W"}, "0"},
            {{"Karto", "Sonderzeichen"}, "0"},
            {{"Karto", "Debug"}, "0"},
            {{"Karto", "Standardschrift"}, dialogFont},
            {{"Karto", "BSSchrift"}, editorFont},
            {{"Karto", "Vorsortierung"}, "AUTOR"},
            {{"Karto", "Ersterstart"}, "0"},
            {{"Karto", "Tempverzeichnis"}, home_},
            {{"Karto", "Hilfsindexverzeichnis"}, refDir},
            {{"Sonderzeichen", "1"}, "Á"},
            {{"Sonderzeichen", "2"}, "á"},
            {{"Sonderzeichen", "26"}, "ø"},
            {{"Sonderzeichen", "29"}, "Ø"},
            {{"Sonderzeichen", "31"}, "Ÿ"},
            {{"Sonderzeichen", "32"}, "ÿ"},
            {{"Feldbeschreibung", "BEARB"}, "Bearbeitungsstand\\\\0"},
            {{"Feldbeschreibung", "AUTOR"}, "Autor(en)\\\\220"},
            {{"Feldbeschreibung", "TITEL"}, "Titel\\\\220"},
            {{"Feldbeschreibung", "TITEL1"}, "Titel {Forts.}\\\\0"},
            {{"Feldbeschreibung", "ZEITSCHR1"}, "Seite / Umfang\\\\110"},
            {{"Feldbeschreibung", "JAHRGANG"}, "Jahrgang\\\\40"},
            {{"Feldbeschreibung", "STANDORT"}, "Standort\\\\80"},
            {{"Feldbeschreibung", "SCHLAGW8"}, "Schlagwort\\\\0"},
            {{"Feldbeschreibung", "SONDERNR"}, "Karto-intern\\\\0"},
            {{"Feldbeschreibung", "AUFLAGE"}, "Auflage\\\\10"},
            {{"Inhalte beibehalten", "FELD1"}, "1"},
            {{"Inhalte beibehalten", "FELD2"}, "0"},
            {{"Inhalte beibehalten", "FELD12"}, "1"},
            {{"Inhalte beibehalten", "FELD13"}, "0"},
            {{"Inhalte beibehalten", "FELD16"}, "0"},
            {{"Inhalte beibehalten", "FELD17"}, "1"},
            {{"Datenbanken", "Dateien"}, "0"},
            {{"Bildschirmmaske", "Titelrefauto"}, "0"},
            {{"Schrifteinstellungen", "Titel"}, gridName + ",8,blau,fett"},
            {{"Schrifteinstellungen", "Daten"}, gridName + ",9,violett,fett"},
            {{"Feldposition", "Auflage"}, "9"},
        };
        const platform::ProfileFile ini = Ini();
        // The default "<missing>" tells an absent key from one with an empty value.
        for (const auto& [where, value] : expected)
            EXPECT_EQ(value, ini.ReadString(where.first, where.second, "<missing>"))
                << where.first << " " << where.second;
        // The list above is only a sample of these two sections; the counts catch keys that are
        // left out or added.
        EXPECT_EQ(32u, ini.ReadKeys("Feldbeschreibung").size());
        EXPECT_EQ(32u, ini.ReadKeys("Sonderzeichen").size());

        // The eight tables where the next start looks for them, each with its one empty record.
        for (int slot = 0; slot < 8; ++slot) {
            const std::string path = refDir + "/" + kTableFiles[slot];
            ASSERT_TRUE(fs::exists(path)) << path;
            EXPECT_EQ(1u, Records(path)) << path;
            EXPECT_EQ(QString::fromStdString(path), Settings->RefTablePaths[slot]);
            // With a directory of their own, the tables must not turn up in the program directory
            // as well.
            if (refDir != home_) {
                EXPECT_FALSE(fs::exists(home_ + "/" + kTableFiles[slot]));
            }
        }
        {
            // No database is registered yet: a normal start says so. The example print mask is
            // registered from the installation on.
            platform::ScriptedMessageBoxes emptyLists;
            emptyLists.Expect("[Datenbanken] keine Eintragungen", MessageResult::Ok);
            DoneSettingsUnit();
            Start();
            // Exactly one box: the missing databases are reported, and nothing else is.
            EXPECT_EQ(1u, emptyLists.Shown().size());
        }
        // The mask list counts from 1, so the only mask stands at index 1.
        EXPECT_EQ(1, Settings->MaskCount);
        EXPECT_EQ(Home() + "/BEISPIEL.PMK", Settings->MaskPaths[1]);
        // Takes the paths from the restarted settings and not from refDir, which proves that the
        // new start resolves them to the created files.
        for (int slot = 0; slot < 8; ++slot)
            EXPECT_EQ(1u, Records(Settings->RefTablePaths[slot].toStdString())) << "found by the next start";
        EXPECT_EQ(0, Settings->FirstStart);

        // The Program Manager group with its three items.
        std::map<QString, QString> execs;
        for (const QString& file :
             QDir(QString::fromStdString(apps_)).entryList({"*.desktop"}, QDir::Files)) {
            auto entry = ReadEntry(QString::fromStdString(apps_) + "/" + file);
            // operator[] yields an empty string for an absent key, so a broken entry shows up as
            // an item without a name in the comparison below.
            execs[entry["Name"]] = entry["Exec"];
            EXPECT_EQ(Home(), entry["Path"]);
            EXPECT_EQ("X-Progman-Karto;", entry["Categories"]);
        }
        const std::map<QString, QString> expectedExecs = {
            {"Hilfedatei", "xdg-open \"" + help_ + "\""},
            {"Karto Tutorial", "xdg-open \"" + Home() + "/Tutorial.doc\""},
            {"Karto Literaturdatenbank", "\"" + program_ + "\""},
        };
        // Comparing whole maps makes a missing item fail as well as an additional one.
        EXPECT_EQ(expectedExecs, execs);
    }
}

// Blocks one table per case by keeping it open, checks that the window reports it and carries on,
// then frees the table and runs the first start again. Slot 0 differs from slot 6 in one point:
// when it fails, Vorsortierung is not written.
TEST_F(FirstStartTest, ATableThatFailsIsReportedAndCreatedAgainAtTheNextStart)
{
    struct Case {
        int slot;
        const char* message;
        bool sortWritten;
    };
    const Case cases[] = {
        {6,
         "Schlagwort-Thesaurus konnte nicht angelegt werden. Überprüfen Sie die Festplatte auf Fehler und "
         "freien "
         "Speicher.",
         true},
        {0,
         "Autoren-Hilfsindex konnte nicht angelegt werden. Überprüfen Sie die Festplatte auf Fehler und "
         "freien "
         "Speicher.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        Reinstall();
        // Another user has an old table of that name open: it must not be replaced.
        const std::string path = home_ + "/" + kTableFiles[c.slot];
        engine::TableDef def = ReferenceTableDef(ReferenceSlot(c.slot), ReferenceCreation::Rebuild);
        session_.CreateTable(path, def);
        // This open handle is what makes the creation fail, so it has to live until the first run
        // has been checked.
        auto other = session_.Open(path);
        // Three records, where a newly created table has one, so the count tells which of the two
        // is on disk.
        for (int i = 0; i < 3; ++i) {
            other->Append();
            other->SetField(0, engine::Value::Text("alt"));
            other->Post();
        }
        {
            platform::ScriptedMessageBoxes boxes;
            boxes.ExpectExact(QString::fromUtf8(c.message), MessageResult::Ok);
            // Starts as true, so the false expected below must come from the window.
            bool all = true;
            RunInstallwind({}, &all);
            EXPECT_FALSE(all);
            EXPECT_EQ(0u, boxes.Pending());
        }
        // Reads the state of the file again, so the count is not merely what the handle
        // remembered.
        other->Refresh();
        EXPECT_EQ(3u, other->RecordCount()) << "the open table keeps its records";
        const platform::ProfileFile ini = Ini();
        // Ersterstart must stay 1, since this value is what makes the next start repeat the
        // creation.
        EXPECT_EQ("1", ini.ReadString("Karto", "Ersterstart", "<missing>"))
            << "the first start is not complete";
        EXPECT_EQ(c.sortWritten ? "AUTOR" : "<missing>",
                  ini.ReadString("Karto", "Vorsortierung", "<missing>"));
        EXPECT_EQ("1", ini.ReadString("Karto", "Quickhelps", "<missing>")) << "the rest is still done";
        for (int slot = 0; slot < 8; ++slot) {
            if (slot != c.slot) {
                EXPECT_EQ(1u, Records(home_ + "/" + kTableFiles[slot])) << slot;
            }
        }

        // The next start runs the first start again and now creates the table.
        other.reset();
        DoneSettingsUnit();
        Start();
        ASSERT_EQ(1, Settings->FirstStart);
        platform::ScriptedMessageBoxes none;
        bool all = false;
        RunInstallwind({}, &all);
        EXPECT_TRUE(all);
        // One record and no longer three: the old table has been replaced.
        EXPECT_EQ(1u, Records(path));
        EXPECT_EQ("0", Ini().ReadString("Karto", "Ersterstart", "<missing>"));
    }
}

// Needs no installed directory, only a font holder and the settings unit, so it does without the
// fixture.
TEST(FirstStartSmallMask, NarrowScreensGetTheSmallMaskWithAnEightPointFont)
{
    struct Case {
        int width;
        int smallMask;
        int fontSize;
    };
    // The limit lies between 797 and 798 pixels: 797 still gets the small mask with size 8, 798
    // keeps the large one with size 11.
    const Case cases[] = {{640, 1, 8}, {797, 1, 8}, {798, 0, 11}, {1024, 0, 11}};
    PlainFontHolder fonts;
    SetFontHolder(&fonts);
    InitSettingsUnit(SettingsVariant::Program);
    for (const Case& c : cases) {
        // Set anew for each width; otherwise the size 8 from the 797 case would still be there at
        // 798, where 11 is expected.
        fonts.SetEditorFont({"Arial", 11, true});
        // Starts from the opposite value, so the function has to write the setting in both
        // directions.
        Settings->SmallMask = 1 - c.smallMask;
        ApplyFirstStartSmallMask(c.width);
        EXPECT_EQ(c.smallMask, Settings->SmallMask) << c.width;
        EXPECT_EQ((FontSpec{"Arial", c.fontSize, true}), fonts.EditorFont()) << c.width;
    }
    DoneSettingsUnit();
    // `fonts` is a local object, so the holder is taken back before it goes out of scope.
    SetFontHolder(nullptr);
}

// Replaces the later steps by handlers that only log, drives the two dialogs through callbacks,
// and compares the order of the log entries.
TEST_F(FirstStartTest, SequenceHandsOverToEachFormInTurnAndClosesTheProgram)
{
    std::vector<std::string> calls;
    // The setter returns the handler that was installed before; it is kept here and put back at
    // the end. The same goes for the two setters below.
    auto rebuild = SetFirstStartRebuildHandler([&](QWidget*) {
        // Reads the INI file at the moment of the call, which shows that Ersterstart is already 0
        // when the rebuild begins.
        calls.push_back("rebuild, Ersterstart=" + Ini().ReadString("Karto", "Ersterstart", ""));
    });
    auto import = SetFirstStartExtrasImportHandler([&](QWidget*, int kind, const QString& source) {
        calls.push_back("import " + std::to_string(kind) + " " + source.toStdString());
    });
    int recreated = 0;
    auto recreate = SetRecreateGlobalFormsHandler([&] { ++recreated; });

    // The window, with short steps; then the settings dialog, confirmed.
    karto::test::WhenModalShows<Tinstallwind>([&](Tinstallwind& wForm) {
        auto* w = &wForm;
        calls.push_back("installwind");
        w->StepInterval = 20;
        // The window is already showing at this point, so its timer is restarted to make the short
        // interval count from the first step.
        w->Timer1->start(20);
        // Registered from inside the first callback, because the settings dialog appears only
        // after the window.
        karto::test::WhenModalShows<TEinstellungendialog>([&](TEinstellungendialog& dForm) {
            auto* d = &dForm;
            calls.push_back("settings dialog, small mask " + std::to_string(Settings->SmallMask));
            // Ends the modal dialog; without the click the sequence would wait here for good.
            d->OKBtn->click();
        });
    });
    platform::ScriptedMessageBoxes boxes;
    boxes.ExpectExact("Karto hat festgestellt, daß es gerade installiert wurde. Es wird nun die Installation "
                      "komplettieren, indem es alle benötigten Datenbanken und INI- Einstellungen erstellt.",
                      MessageResult::Ok);
    boxes.ExpectExact("Die Installation ist komplett. Sie können Karto nun Ihren Wünschen anpassen.",
                      MessageResult::Ok);
    boxes.ExpectExact(
        "Karto wird jetzt beendet, da diese Einstellungen erst beim nächsten Start übernommen werden",
        MessageResult::Ok);
    TMainForm mainForm(session_);
    RegisterFirstStartCompletion();
    EXPECT_TRUE(RunFirstStartIfDue(mainForm));
    SetFirstStartHandler({});
    // Only the running timer is checked. It is stopped right after, so that it cannot fire later
    // in the test process.
    if (mainForm.Closetimer->isActive())
        calls.push_back("close timer");
    mainForm.Closetimer->stop();

    EXPECT_EQ(0u, boxes.Pending());
    EXPECT_EQ(1, recreated);
    // Uses the same limit of 798 as the narrow-screen test, but with the real screen, so the
    // expectation fits the machine.
    const std::string smallMask = std::to_string(mainForm.screen()->geometry().width() < 798 ? 1 : 0);
    const std::vector<std::string> expected = {
        "installwind",
        "rebuild, Ersterstart=0",
        "import 0 " + home_ + "/_zeitsch.dbf",
        "import 1 " + home_ + "/_verlag.dbf",
        "settings dialog, small mask " + smallMask,
        "close timer",
    };
    EXPECT_EQ(expected, calls);
    EXPECT_EQ(smallMask, Ini().ReadString("Karto", "Maske-480", "")) << "the dialog's OK wrote the choice";

    // The logging handlers hold references to local variables, so they must be gone before the
    // test returns.
    SetFirstStartRebuildHandler(std::move(rebuild));
    SetFirstStartExtrasImportHandler(std::move(import));
    SetRecreateGlobalFormsHandler(std::move(recreate));
}

} // namespace
