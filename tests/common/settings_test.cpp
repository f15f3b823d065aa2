/*
 * Drives the reading and writing of KARTO.INI against real files in a temporary directory and
 * compares both the global Settings object and the raw bytes on disk. The fixture builds a program
 * directory, points a private WIN.INI at it and supplies the fonts, the missing-file handler and
 * the scripted message boxes that the code under test calls back into. Tests mostly run a table of
 * cases: write a file or fill Settings, call Fresh() to drop what is in memory, call
 * ReadIniSection or WriteIniSection with a selector, then compare. Since Settings and the
 * environment variables are global, a case must reset them before it relies on them. The last
 * tests cover environment look-up, field names, temporary files, buffer allocation and print
 * margins.
 */
#include "common/settings.h"

#include "engine/error.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using platform::MessageResult;

// Files are written from UTF-8 text in the source, as the cp1252 bytes Karto keeps on disk.
void WriteText(const std::string& path, const std::string& utf8)
{
    karto::test::WriteFileBytes(path, platform::Utf8ToCp1252(utf8));
}

// Gives expected text the same encoding as the file, so that it can be compared byte for byte with
// Ini().
std::string Cp(const std::string& utf8)
{
    return platform::Utf8ToCp1252(utf8);
}

// Decodes the string as UTF-8, so paths and literals with umlauts compare correctly with the
// QString fields of Settings.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A program directory with KARTO.INI registered in a private WIN.INI, a fresh settings object
// with its buffers, the fonts in a holder of the test, and every message box scripted.
class SettingsTest : public ::testing::Test {
protected:
    // The directory and WIN.INI come first because the settings file is looked for through them.
    // Fresh() comes last, once the arguments, font holder and handler are in place.
    void SetUp() override
    {
        // Turns a message box that departs from the script into a failure of the running test, so
        // no test has to check for surplus boxes itself.
        platform::SetScriptFailureReporter([](const std::string& m) { ADD_FAILURE() << m; });
        fs::create_directory(progDir_);
        // The entry through which the program directory is found as long as no test passes the
        // /DOSENV switch.
        WriteText(winIni_, "[Karto]\r\nProgrammverzeichnis=" + progDir_ + "\r\n");
        ::setenv("KARTO_WININI", winIni_.c_str(), 1);
        ::unsetenv("KARTO");
        SetProgramArguments(QStringList{"karto"});
        // The unit keeps a pointer to this holder. Fresh() therefore assigns a new value to fonts_
        // in place, and the registration stays valid for the whole test.
        SetFontHolder(&fonts_);
        SetSettingsFileMissingHandler([this](const QString& m) { missing_.push_back(m); });
        Fresh();
    }

    // The unit is shut down before its helpers are detached. The font holder and the handler refer
    // to members of this fixture, so neither may stay registered once the fixture is destroyed.
    void TearDown() override
    {
        DoneSettingsUnit();
        SetFontHolder(nullptr);
        SetSettingsFileMissingHandler({});
        SetProgramArguments(std::nullopt);
        ::unsetenv("KARTO_WININI");
        ::unsetenv("KARTO");
    }

    // Resets what is in memory and leaves the disk, the environment, the arguments and missing_ as
    // they are. A test can thus write a file, call this, and know that values seen afterwards were
    // read from the file.
    void Fresh(SettingsVariant variant = SettingsVariant::Program)
    {
        // Initialising the unit comes before allocating its buffers; tests use Settings directly
        // after this pair of calls.
        InitSettingsUnit(variant);
        AllocSettingsBuffers();
        fonts_ = PlainFontHolder();
    }

    // Returns the bytes as they are on disk, without decoding or line-end conversion, so that CRLF
    // and cp1252 characters take part in the comparison.
    std::string Ini() const { return karto::test::ReadFileBytes(iniPath_); }

    // Members are initialised in the order of declaration: tmp_ must stand before the paths made
    // from it, and progDir_ before iniPath_.
    karto::test::TempDir tmp_;
    const std::string progDir_ = tmp_.file("Karto");
    const std::string winIni_ = tmp_.file("win.ini");
    const std::string iniPath_ = progDir_ + "/KARTO.INI";
    PlainFontHolder fonts_;
    // Collects one text per report of a missing settings file. Fresh() does not empty it, so a
    // test that loops clears it per case.
    std::vector<QString> missing_;
    // Holds the answers for expected message boxes and records what was shown and how often it
    // beeped, over the whole test and not per case.
    platform::ScriptedMessageBoxes boxes_;
};

// Fills entries 0 to 7 with the paths that reading derives from the reference directory. The order
// of the names is the index order, for example 0 is Autor.dbf and 6 is Thes.dbf.
void SetRefPaths(Tdatenbank1& s, const QString& dir)
{
    const char* names[] = {"Autor.dbf",    "Btitel.dbf",  "Btitelei.dbf", "Katalog.dbf",
                           "Standort.dbf", "Schlagw.dbf", "Thes.dbf",     "Verlag.dbf"};
    for (int k = 0; k < 8; ++k)
        s.RefTablePaths[k] = dir + "/" + names[k];
}

// Builds one CRLF-terminated line per number, both ends included. Prefix "FELD" with 1 to 17 gives
// FELD1=... up to FELD17=..., and an empty prefix gives bare numbers such as 1=ä.
std::string Numbered(const std::string& prefix, int from, int to, const std::function<std::string(int)>& value)
{
    std::string out;
    for (int i = from; i <= to; ++i)
        out += prefix + std::to_string(i) + "=" + value(i) + "\r\n";
    return out;
}

// Each case goes through a full circle: fill, write, compare the bytes, reset, read back, compare
// the settings, then write into an empty place and compare the bytes again. The second write shows
// that reading lost nothing the writer needs.
TEST_F(SettingsTest, EachGroupWrittenThenReadGivesTheSameSettingsAndTheSameBytes)
{
    struct Case {
        const char* selector;
        std::function<void(Tdatenbank1&, FontHolder&)> fill;
        std::string file;  // UTF-8; on disk cp1252
        // False for a selector that is only written. Its settings are then restored from a copy
        // instead of being read back. The default lets the other cases leave the value out.
        bool readable = true;
    };
    // The position in this list is the field number, so the order must agree with
    // FieldNameByNumber: BEARB is 0 and AUFLAGE is 31.
    const std::string fields[] = {"BEARB",    "STATUS",   "AUTOR",    "AUTOR1",   "TITEL",    "TITEL1",   "ZEITSCHR",
                                  "ZEITSCHR1", "VERLAG",  "BAND",     "JAHRGANG", "JAHR",     "ORT",      "KATALOG",
                                  "STANDORT", "SCHLAGW",  "SCHLAGW0", "SCHLAGW1", "SCHLAGW2", "SCHLAGW3", "SCHLAGW4",
                                  "SCHLAGW5", "SCHLAGW6", "SCHLAGW7", "SCHLAGW8", "ISBN",     "ISSN",     "SONDERNR",
                                  "AM",       "VON",      "MEMO1",    "AUFLAGE"};
    // Caption and width share one value, separated by two backslashes; the C++ literal needs four.
    // Field 3 gives AUTOR1=Spalte 3 ä\\30.
    std::string feld;
    for (int i = 0; i < 32; ++i)
        feld += fields[i] + "=Spalte " + std::to_string(i) + " ä\\\\" + std::to_string(i * 10) + "\r\n";

    const Case cases[] = {
        {"Datenbanken",
         [](Tdatenbank1& s, FontHolder& f) {
             s.ShowHints = 1;
             s.HintPause = 1500;
             s.DebugQuery = 1;
             s.ShowSpecialChars = 1;
             // The expected file has no Netzwerkmodus line. The value still survives the circle,
             // because reading takes 1 when the key is missing.
             s.NetworkMode = 1;
             s.TempDir = "/var/tmp/Ärger";
             s.ReferenceDir = "/daten/Referenz";
             // These paths have no keys of their own in the file. Reading rebuilds them from
             // Hilfsindexverzeichnis, so they must be set here for the final comparison of the
             // whole object to hold.
             SetRefPaths(s, "/daten/Referenz");
             s.SmallMask = 1;
             s.BlackWhite = 1;
             // The first and the last of the 17 flags are set, so an index shifted by one would
             // show up in the FELD1 or FELD17 line.
             s.KeepContents[1] = 1;
             s.KeepContents[17] = 1;
             // The description contains a slash, the same character that separates it from the
             // path. Reading must split after .dbf and not at the last slash.
             s.AddDatabase("/daten/lit.dbf", "Meine Literatur/alt");
             s.AddDatabase("/home/jörg/Bücher.DBF", "Bücher");
             f.SetDialogFont({"Times New Roman", 10});
             // Bold and italic together become the single word Fettkursiv in the BSSchrift line.
             f.SetEditorFont({"Courier New", 12, true, true});
         },
         "[Karto]\r\nQuickhelps=1\r\nQuickhelppause=1500\r\nDebug=1\r\nSonderzeichen=1\r\n"
         "Tempverzeichnis=/var/tmp/Ärger\r\nHilfsindexverzeichnis=/daten/Referenz\r\nMaske-480=1\r\nB&W=1\r\n"
         "Standardschrift=Times New Roman,10\r\nBSSchrift=Courier New,12,Fettkursiv\r\n\r\n"
         "[Inhalte beibehalten]\r\n" +
             Numbered("FELD", 1, 17, [](int i) { return i == 1 || i == 17 ? "1" : "0"; }) +
             "\r\n[Datenbanken]\r\nDateien=2\r\nDatei1=/daten/lit.dbf/Meine Literatur/alt\r\n"
             "Datei2=/home/jörg/Bücher.DBF/Bücher\r\n"},
        {"Druckmasken",
         [](Tdatenbank1& s, FontHolder&) {
             s.AddPrintMask("/masken/Karte.pmk", "Karteikarte / kurz");
             s.AddPrintMask("/masken/Übersicht.PMK", "Übersicht");
         },
         "[Druckmasken]\r\nDateien=2\r\nDatei1=/masken/Karte.pmk/Karteikarte / kurz\r\n"
         "Datei2=/masken/Übersicht.PMK/Übersicht\r\n"},
        {"Sonderzeichen",
         [](Tdatenbank1& s, FontHolder&) {
             // Entries 1, 2 and 32 are set and the 29 between stay empty; those are written too,
             // as lines such as 3= with nothing after the sign.
             s.SpecialChars[1] = "ä";
             s.SpecialChars[2] = "€";
             s.SpecialChars[32] = "/";
             s.TitleRefAuto = 1;
             s.CatalogRefAuto = 1;
         },
         "[Sonderzeichen]\r\n" +
             Numbered("", 1, 32, [](int i) { return i == 1    ? "ä"
                                                    : i == 2  ? "€"
                                                    : i == 32 ? "/"
                                                              : ""; }) +
             "\r\n[Bildschirmmaske]\r\nTitelrefauto=1\r\nKatalogrefauto=1\r\n"},
        {"Feldbeschreibung",
         [](Tdatenbank1& s, FontHolder&) {
             for (int i = 0; i < 32; ++i) {
                 s.FieldCaptions[i] = QStringLiteral("Spalte %1 ä").arg(i);
                 s.FieldWidths[i] = static_cast<int16_t>(i * 10);
             }
         },
         "[Feldbeschreibung]\r\n" + feld},
        {"Vorsortierung", [](Tdatenbank1& s, FontHolder&) { s.DefaultSort = "SCHLAGW0"; },
         "[Karto]\r\nVorsortierung=SCHLAGW0\r\n"},
        {"Ersterstart", [](Tdatenbank1& s, FontHolder&) { s.FirstStart = 0; },
         "[Karto]\r\nErsterstart=0\r\n"},
        {"Rahmen",
         [](Tdatenbank1& s, FontHolder&) {
             s.LeftMargin = 20;
             s.RightMargin = 11;
             s.TopMargin = 12;
             s.BottomMargin = 3;
         },
         "[Rahmen]\r\nLinks=20\r\nRechts=11\r\nOben=12\r\nUnten=3\r\n"},
        {"esdts",
         [](Tdatenbank1&, FontHolder& f) {
             // The font name goes into both lines, while the size 12 does not: the lines are
             // expected with the sizes 8 and 9.
             f.SetEditorFont({"Courier New", 12});
         },
         "[Schrifteinstellungen]\r\nTitel=Courier New,8,blau,fett\r\nDaten=Courier New,9,violett,fett\r\n\r\n"
         "[Feldposition]\r\nAuflage=9\r\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // Without an old file the result holds just the groups this selector writes, so the
        // complete file can be compared.
        fs::remove(iniPath_);
        Fresh();
        c.fill(*Settings, fonts_);
        ASSERT_TRUE(WriteIniSection(c.selector));
        EXPECT_EQ(Cp(c.file), Ini());
        // Copies are taken before the reset below, since that clears both Settings and fonts_.
        const Tdatenbank1 written = *Settings;
        const PlainFontHolder writtenFonts = fonts_;

        // Emptied memory means that equality after reading can only come from the file.
        Fresh();
        if (c.readable) {
            ASSERT_TRUE(ReadIniSection(c.selector));
            EXPECT_TRUE(written == *Settings);
            EXPECT_EQ(writtenFonts.DialogFont(), fonts_.DialogFont());
            EXPECT_EQ(writtenFonts.EditorFont(), fonts_.EditorFont());
        } else {
            *Settings = written;
            fonts_ = writtenFonts;
        }
        // The second write must build the file from nothing. Otherwise the bytes of the first
        // write could hide a value that reading had lost.
        fs::remove(iniPath_);
        ASSERT_TRUE(WriteIniSection(c.selector));
        EXPECT_EQ(Cp(c.file), Ini());
    }
}

// Starts from a file that holds the group twice with leftover keys of every list kind. After
// writing, exactly the expected keys may remain, in their order.
TEST_F(SettingsTest, ListGroupsAreRewrittenWholeWithoutStaleEntries)
{
    struct Case {
        const char* selector;
        const char* group;
        std::vector<std::string> keys;
    };
    std::vector<std::string> digits, captions, feld;
    for (int i = 1; i <= 32; ++i)
        digits.push_back(std::to_string(i));
    for (int i = 0; i < 32; ++i)
        captions.push_back(FieldNameByNumber(i).toStdString());
    for (int i = 1; i <= 17; ++i)
        feld.push_back("FELD" + std::to_string(i));
    // One database and no print mask exist in memory, so [Datenbanken] gets a count and one entry,
    // while [Druckmasken] keeps only its count.
    const Case cases[] = {
        {"Datenbanken", "Datenbanken", {"Dateien", "Datei1"}},
        {"Datenbanken", "Inhalte beibehalten", feld},
        {"Druckmasken", "Druckmasken", {"Dateien"}},
        {"Sonderzeichen", "Sonderzeichen", digits},
        {"Feldbeschreibung", "Feldbeschreibung", captions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " " + c.group);
        std::string g = c.group;
        // Each kind of list finds something stale here: Datei2 and Datei3 for the file lists, 33
        // beyond the 32 characters, FELD18 beyond the 17 flags, and ALT, which is no field name.
        // [Karto] stands between the two copies to show that removing them spares what lies
        // between.
        WriteText(iniPath_, "[" + g + "]\r\nDateien=3\r\nDatei1=/a.dbf/A\r\nDatei2=/b.dbf/B\r\nDatei3=/c.dbf/C\r\n"
                  "33=x\r\nFELD18=1\r\nALT=Alt\\\\5\r\n\r\n[Karto]\r\nErsterstart=1\r\n\r\n[" + g + "]\r\nDatei9=x\r\n");
        Fresh();
        Settings->AddDatabase("/neu.dbf", "Neu");
        ASSERT_TRUE(WriteIniSection(c.selector));
        // The file is loaded anew from disk, so the check sees what was saved and not a state held
        // in memory.
        platform::ProfileFile file(iniPath_);
        ASSERT_TRUE(file.Load());
        EXPECT_EQ(c.keys, file.ReadKeys(c.group));
        EXPECT_EQ("1", file.ReadString("Karto", "Ersterstart", ""));
    }
}

// The path ends after the first .dbf or .pmk, in any case of letters, that is followed by a slash;
// the rest is the description. Both lists follow the same rule and are checked with the same
// values.
TEST_F(SettingsTest, ListEntriesSplitAfterTheTableOrMaskExtension)
{
    struct Case {
        std::string value;
        std::string path;
        std::string description;
    };
    // 305 characters long: a slash, 300 letters and the extension. The path is cut to 255
    // characters, which loses the extension, yet the description is still found, so the split
    // comes before the cut.
    const std::string longPath = "/" + std::string(300, 'p') + ".dbf";
    // Some cases mark the edges of the rule: .dbf inside /alt.dbf.bak does not end the path
    // because no slash follows, and in /ein.pmk/zwei.dbf/z the first extension wins. With no
    // extension the first slash splits, and with no slash the whole text is the description.
    // Descriptions are cut to 50 characters.
    const Case cases[] = {
        {"/home/u/lit.dbf/Meine Literatur/alt", "/home/u/lit.dbf", "Meine Literatur/alt"},
        {"/Daten/LIT.DBF/Groß und klein", "/Daten/LIT.DBF", "Groß und klein"},
        {"/m/brief.Pmk/Brief/neu", "/m/brief.Pmk", "Brief/neu"},
        {"/alt.dbf.bak/x.dbf/Beschreibung", "/alt.dbf.bak/x.dbf", "Beschreibung"},
        {"/ein.pmk/zwei.dbf/z", "/ein.pmk", "zwei.dbf/z"},
        {"/d/lit.dbf/", "/d/lit.dbf", ""},
        {"ohne/Endung/x", "ohne", "Endung/x"},
        {"Nur Beschreibung", "", "Nur Beschreibung"},
        {"/d/x.dbf/" + std::string(80, 'b'), "/d/x.dbf", std::string(50, 'b')},
        {longPath + "/L", longPath.substr(0, 255), "L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WriteText(iniPath_, "[Datenbanken]\r\nDateien=1\r\nDatei1=" + c.value + "\r\n[Druckmasken]\r\nDateien=1\r\n"
                  "Datei1=" + c.value + "\r\n");
        Fresh();
        ASSERT_TRUE(ReadIniSection("Datenbanken"));
        ASSERT_TRUE(ReadIniSection("Druckmasken"));
        // The lists count from 1, so the entry Datei1 is found at index 1.
        EXPECT_EQ(Q(c.path), Settings->DbPaths[1]);
        EXPECT_EQ(Q(c.description), Settings->DbNames[1]);
        EXPECT_EQ(Q(c.path), Settings->MaskPaths[1]);
        EXPECT_EQ(Q(c.description), Settings->MaskNames[1]);
    }
}

TEST_F(SettingsTest, Cp1252FileWithUmlautsRoundTripsByteExact)
{
    // The layout the writer itself produces: groups written in place first, the list groups
    // (erased and appended) last, in the order a first start writes them.
    const std::string file =
        "; Karto-Einstellungen\r\n[Karto]\r\nErsterstart=0\r\nVorsortierung=Autor\r\nQuickhelps=1\r\n"
        "Quickhelppause=2000\r\nDebug=0\r\nSonderzeichen=0\r\nTempverzeichnis=/tmp/Übergang\r\n"
        "Hilfsindexverzeichnis=/home/jörg/Referenzen\r\nMaske-480=0\r\nB&W=1\r\nStandardschrift=Arial,9\r\n"
        "BSSchrift=Arial,11,fett\r\nNetzwerkmodus=0\r\n\r\n"
        "[Schrifteinstellungen]\r\nTitel=Arial,8,blau,fett\r\nDaten=Arial,9,violett,fett\r\n\r\n"
        "[Feldposition]\r\nAuflage=9\r\nAUTOR=3\r\n\r\n"
        "[Rahmen]\r\nLinks=15\r\nRechts=10\r\nOben=10\r\nUnten=10\r\n\r\n"
        "[Bildschirmmaske]\r\nTitelrefauto=0\r\nKatalogrefauto=1\r\n\r\n"
        "[Sonderzeichen]\r\n" +
        Numbered("", 1, 32, [](int i) { return i == 1 ? "ä" : i == 2 ? "ß" : i == 3 ? "„" : ""; }) +
        "\r\n[Feldbeschreibung]\r\n" +
        [] {
            // Captions start with an umlaut and the widths run from 60 to 91, which gives
            // BEARB=Überschrift 0\\60 for the first field.
            std::string s;
            for (int i = 0; i < 32; ++i)
                s += FieldNameByNumber(i).toStdString() + "=Überschrift " + std::to_string(i) + "\\\\" +
                     std::to_string(60 + i) + "\r\n";
            return s;
        }() +
        "\r\n[Druckmasken]\r\nDateien=1\r\nDatei1=/home/jörg/Masken/Kärtchen.pmk/Kärtchen\r\n\r\n"
        "[Inhalte beibehalten]\r\n" +
        Numbered("FELD", 1, 17, [](int i) { return i % 2 ? "1" : "0"; }) +
        "\r\n[Datenbanken]\r\nDateien=2\r\nDatei1=/home/jörg/Literatur.dbf/Müllers Bücher\r\n"
        "Datei2=/home/jörg/Zeitschriften.dbf/Aufsätze/Artikel\r\n";
    WriteText(iniPath_, file);
    const std::string bytes = Ini();
    // Makes sure that the file really has one byte, FC, for each ü; in UTF-8 the later comparison
    // would prove nothing about cp1252. The literal is split after the second FC because the c
    // that follows would count as a hex digit.
    ASSERT_NE(std::string::npos, bytes.find("M\xFCllers B\xFC" "cher"));

    // Everything is read before the first write, so the writes below work from the original
    // content.
    const char* reads[] = {"Ersterstart", "Sonderzeichen", "Datenbanken", "Druckmasken",
                           "Feldbeschreibung", "Vorsortierung", "Rahmen"};
    for (const char* s : reads)
        ASSERT_TRUE(ReadIniSection(s));
    EXPECT_EQ(QStringLiteral("Müllers Bücher"), Settings->DbNames[1]);
    EXPECT_EQ(QStringLiteral("Aufsätze/Artikel"), Settings->DbNames[2]);
    EXPECT_EQ(QStringLiteral("„"), Settings->SpecialChars[3]);
    // Index 6 is derived from Hilfsindexverzeichnis and does not stand in the file as such.
    EXPECT_EQ(QStringLiteral("/home/jörg/Referenzen/Thes.dbf"), Settings->RefTablePaths[6]);
    // The 0 in the file must win over 1, the value taken when Netzwerkmodus is missing.
    EXPECT_EQ(0, Settings->NetworkMode);

    // The order matters for the list groups. Each is removed and appended at the end, so they must
    // be written in the order in which they stand in the file.
    const char* writes[] = {"Ersterstart", "Vorsortierung", "Rahmen",      "Sonderzeichen",
                            "Feldbeschreibung", "Druckmasken", "Datenbanken"};
    for (const char* s : writes)
        ASSERT_TRUE(WriteIniSection(s));
    // Equality also covers lines that these selectors do not produce: the comment at the top,
    // Netzwerkmodus and AUTOR=3 under [Feldposition].
    EXPECT_EQ(bytes, Ini());
}

TEST_F(SettingsTest, FileGroupsAndKeysAreFoundWithoutRegardToCase)
{
    // The directory is called Prog, WIN.INI names it PROG, and the file is karto.ini in lower
    // case; each step of the look-up has to bridge a difference in case.
    const std::string dir = tmp_.file("Prog");
    fs::create_directory(dir);
    // WIN.INI is replaced after SetUp and still takes effect, because the directory is looked up
    // at the first read and not at initialisation.
    WriteText(winIni_, "[KARTO]\r\nPROGRAMMVERZEICHNIS=" + tmp_.file("PROG") + "\r\n");
    WriteText(dir + "/karto.ini", "[KARTO]\r\nQUICKHELPS=1\r\nquickhelppause=0x100\r\nb&w=1\r\n"
                                  "[DATENBANKEN]\r\ndateien=1\r\nDATEI1=/d/x.DBF/X\r\n");
    ASSERT_TRUE(ReadIniSection("Datenbanken"));
    EXPECT_EQ(1, Settings->ShowHints);
    // Numbers may be written in hex: 0x100 is 256.
    EXPECT_EQ(256, Settings->HintPause);
    EXPECT_EQ(1, Settings->BlackWhite);
    EXPECT_EQ(1, Settings->DbCount);
    EXPECT_EQ(QStringLiteral("/d/x.DBF"), Settings->DbPaths[1]);

    ASSERT_TRUE(WriteIniSection("Datenbanken"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Writing must reuse the file found. A second one called KARTO.INI beside it would show up as
    // another name in this list.
    EXPECT_EQ(std::vector<std::string>{"karto.ini"}, names);
    std::string bytes = karto::test::ReadFileBytes(dir + "/karto.ini");
    // Keys keep their spelling and their place, and only the value changes: 0x100 comes back as
    // decimal 256. Position 0 means that the group still opens the file.
    EXPECT_EQ(0u, bytes.find("[KARTO]\r\nQUICKHELPS=1\r\nquickhelppause=256\r\nb&w=1\r\n"));
}

// The file is missing for every selector, even an unknown one, so the check for the file comes
// before the selector is looked at.
TEST_F(SettingsTest, MissingSettingsFileReportsTheFullPathAndReadsNothing)
{
    const std::string tail = " konnte nicht gefunden werden; Überprüfen Sie die Win.ini auf folgenden Eintrag:"
                             " >>>  [Karto] Programmverzeichnis=" + platform::DefaultProgramDirectory() +
                             "  <<< oder die DOS-Umgebungsvariable \"KARTO\".";
    for (const char* selector : {"Datenbanken", "Rahmen", "Ersterstart", "HILFSINDEXE", "unbekannt"}) {
        SCOPED_TRACE(selector);
        missing_.clear();
        Fresh();
        // An unusual value, which would be lost if reading filled in the default margins despite
        // the missing file.
        Settings->LeftMargin = 99;
        const Tdatenbank1 before = *Settings;
        EXPECT_FALSE(ReadIniSection(selector));
        ASSERT_EQ(1u, missing_.size());
        EXPECT_EQ(Q(iniPath_ + tail), missing_[0]);
        // The search for the file sets these two directories. They are put back so that the
        // comparison covers the remaining fields.
        Settings->ProgramDir = before.ProgramDir;
        Settings->ExeDir = before.ExeDir;
        EXPECT_TRUE(before == *Settings);
    }
}

// The KARTO variable counts only when /DOSENV, in any case of letters and with either / or -, is
// the first parameter and the variable is not empty. Otherwise WIN.INI decides, and without an
// entry there the result is the word ERROR.
TEST_F(SettingsTest, ProgramDirectoryComesFromTheSwitchTheEnvironmentOrWinIni)
{
    const std::string envDir = tmp_.file("Umgebung");
    fs::create_directory(envDir);
    WriteText(envDir + "/KARTO.INI", "[Rahmen]\r\nLinks=7\r\n");
    WriteText(iniPath_, "[Rahmen]\r\nLinks=3\r\n");
    struct Case {
        const char* name;
        QStringList args;
        // Nothing means that the variable is unset, whereas an empty string means set but empty.
        // Both must lead to WIN.INI.
        std::optional<std::string> karto;
        std::optional<std::string> winIni;  // nothing: no WIN.INI file
        // The return value keeps a trailing slash from its source, while ProgramDir below is
        // stored without it, hence two expected values.
        std::string returned;
        std::string programDir;
    };
    const std::string reg = "[Karto]\r\nProgrammverzeichnis=";
    const Case cases[] = {
        {"WIN.INI", {"karto"}, std::nullopt, reg + progDir_ + "\r\n", progDir_, progDir_},
        {"WIN.INI with a trailing slash", {"karto"}, std::nullopt, reg + progDir_ + "/\r\n", progDir_ + "/", progDir_},
        {"/dosenv with KARTO", {"karto", "/dosenv"}, envDir, reg + progDir_ + "\r\n", envDir, envDir},
        {"-DosEnv with KARTO and a slash", {"karto", "-DosEnv"}, envDir + "/", reg + progDir_ + "\r\n", envDir + "/",
         envDir},
        {"/DOSENV with KARTO empty", {"karto", "/DOSENV"}, "", reg + progDir_ + "\r\n", progDir_, progDir_},
        {"/DOSENV without KARTO", {"karto", "/DOSENV"}, std::nullopt, reg + progDir_ + "\r\n", progDir_, progDir_},
        {"switch only as first parameter", {"karto", "x", "/DOSENV"}, envDir, reg + progDir_ + "\r\n", progDir_,
         progDir_},
        {"KARTO without the switch", {"karto"}, envDir, reg + progDir_ + "\r\n", progDir_, progDir_},
        {"no entry in WIN.INI", {"karto"}, std::nullopt, "[Karto]\r\nAnders=1\r\n", "ERROR", "ERROR"},
        {"no WIN.INI", {"karto"}, std::nullopt, std::nullopt, "ERROR", "ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory found by the previous case would be kept, so each case needs a new settings
        // object before the look-up.
        Fresh();
        SetProgramArguments(c.args);
        if (c.karto)
            ::setenv("KARTO", c.karto->c_str(), 1);
        else
            ::unsetenv("KARTO");
        // Removed first, so that a case with no WIN.INI does not find the one of the case before.
        fs::remove(winIni_);
        if (c.winIni)
            WriteText(winIni_, *c.winIni);
        EXPECT_EQ(Q(c.returned), GetProgramDirectory());
        EXPECT_EQ(Q(c.programDir), Settings->ProgramDir);
        EXPECT_EQ(Q(platform::ProgramFileDirectory()), Settings->ExeDir);
    }

    // The settings file is found in the directory found, without a doubled slash.
    Fresh();
    SetProgramArguments(QStringList{"karto", "/dosenv"});
    ::setenv("KARTO", (envDir + "/").c_str(), 1);
    ASSERT_TRUE(ReadIniSection("Rahmen"));
    // 7 stands in the file of the KARTO directory and 3 in that of the WIN.INI directory, so the
    // number tells which file was read.
    EXPECT_EQ(7, Settings->LeftMargin);

    // Once set, ProgramDir is kept without asking WIN.INI again.
    Fresh();
    SetProgramArguments(QStringList{"karto"});
    Settings->ProgramDir = Q(progDir_);
    // With WIN.INI gone a new look-up would end in ERROR, so a successful read shows that
    // ProgramDir was used. The file stays away for the last block as well, which depends on it.
    fs::remove(winIni_);
    ASSERT_TRUE(ReadIniSection("Rahmen"));
    EXPECT_EQ(3, Settings->LeftMargin);

    // No entry: the settings file is looked for as ERROR/KARTO.INI.
    Fresh();
    EXPECT_FALSE(ReadIniSection("Rahmen"));
    ASSERT_EQ(1u, missing_.size());
    EXPECT_TRUE(missing_[0].startsWith("ERROR/KARTO.INI konnte nicht gefunden werden;"));
}

// Reading does not fail on missing or malformed values: it returns true and puts a default, a cut
// text or zero in place. Each case lists what ends up in Settings or in the fonts.
TEST_F(SettingsTest, ReadingTakesDefaultsForMissingGarbageAndOverlongValues)
{
    struct Case {
        const char* name;
        std::string file;
        const char* selector;
        std::function<void(const Tdatenbank1&, const FontHolder&)> check;
    };
    // Captured by value in the lambda below, since the cases have no access to the fixture.
    const QString prog = Q(progDir_);
    // The Datenbanken cases carry Dateien=1 although no entry follows, because an empty list would
    // raise a message box that is not scripted here.
    const Case cases[] = {
        {"directories without their trailing slash",
         "[Karto]\r\nTempverzeichnis=/tmp/x/\r\nHilfsindexverzeichnis=/ref/\r\n[Datenbanken]\r\nDateien=1\r\n",
         "Datenbanken",
         [](const Tdatenbank1& s, const FontHolder&) {
             EXPECT_EQ("/tmp/x", s.TempDir);
             EXPECT_EQ("/ref", s.ReferenceDir);
             EXPECT_EQ("/ref/Autor.dbf", s.RefTablePaths[0]);
             EXPECT_EQ("/ref/Verlag.dbf", s.RefTablePaths[7]);
             // Eight paths are derived from the directory, and the entry after them stays empty.
             EXPECT_EQ("", s.RefTablePaths[8]);
         }},
        {"directories default to the program directory", "[Datenbanken]\r\nDateien=1\r\n", "Datenbanken",
         [prog](const Tdatenbank1& s, const FontHolder&) {
             EXPECT_EQ(prog, s.TempDir);
             EXPECT_EQ(prog, s.ReferenceDir);
             EXPECT_EQ(prog + "/Btitel.dbf", s.RefTablePaths[1]);
             EXPECT_EQ(1, s.NetworkMode);
             EXPECT_EQ(2000, s.HintPause);
             // Dateien=1 promises an entry that is missing. It reads as the text Error, which has
             // no slash and so becomes a description with an empty path.
             EXPECT_EQ("Error", s.DbNames[1]);
             EXPECT_EQ("", s.DbPaths[1]);
         }},
        {"garbage numbers give the defaults",
         "[Karto]\r\nQuickhelppause=99999\r\nNetzwerkmodus=nein\r\nQuickhelps=5\r\nB&W=0x0\r\n"
         "[Datenbanken]\r\nDateien=1\r\n",
         "Datenbanken",
         [](const Tdatenbank1& s, const FontHolder&) {
             // 99999 and the word nein are refused in favour of the defaults 2000 and 1.
             // Quickhelps=5 is accepted as switched on and stored as 1, and 0x0 is a valid zero.
             EXPECT_EQ(2000, s.HintPause);
             EXPECT_EQ(1, s.NetworkMode);
             EXPECT_EQ(1, s.ShowHints);
             EXPECT_EQ(0, s.BlackWhite);
         }},
        {"fonts: name before the comma, size after, exact style words",
         "[Karto]\r\nStandardschrift=Arial\r\nBsschrift=Times,12,Fett\r\n[Datenbanken]\r\nDateien=1\r\n",
         "Datenbanken",
         [](const Tdatenbank1&, const FontHolder& f) {
             // Without a comma the whole value is the name and the size is 0. Style words must
             // match exactly, so Fett with a capital letter does not count as bold.
             EXPECT_EQ((FontSpec{"Arial", 0}), f.DialogFont());
             EXPECT_EQ((FontSpec{"Times", 12, false, false}), f.EditorFont());
         }},
        {"fonts: missing keys", "[Datenbanken]\r\nDateien=1\r\n", "Datenbanken",
         [](const Tdatenbank1&, const FontHolder& f) {
             // Missing keys give complete defaults, unlike a present key with a bad size, which
             // gives 0.
             EXPECT_EQ((FontSpec{"Arial", 9}), f.DialogFont());
             EXPECT_EQ((FontSpec{"Arial", 11, true, false}), f.EditorFont());
         }},
        {"fonts: bold italic, garbage size",
         "[Karto]\r\nStandardschrift=MS Sans Serif,acht\r\nBsschrift=Courier,x,Fettkursiv\r\n"
         "[Datenbanken]\r\nDateien=1\r\n",
         "Datenbanken",
         [](const Tdatenbank1&, const FontHolder& f) {
             EXPECT_EQ((FontSpec{"MS Sans Serif", 0}), f.DialogFont());
             EXPECT_EQ((FontSpec{"Courier", 0, true, true}), f.EditorFont());
         }},
        {"captions and widths",
         "[Feldbeschreibung]\r\nAUTOR=Autor\r\nTITEL=Titel\\\\abc\r\nJAHR=" + std::string(40, 'J') +
             "\\\\50\r\nORT=Ort\\\\99999\r\nband=Band\\\\7\\\\8\r\n",
         "Feldbeschreibung",
         [](const Tdatenbank1& s, const FontHolder&) {
             // AUTOR=Autor has no double backslash, so nothing is taken from it, not even the
             // caption.
             EXPECT_EQ("", s.FieldCaptions[2]);
             EXPECT_EQ(0, s.FieldWidths[2]);
             EXPECT_EQ("Titel", s.FieldCaptions[4]);
             // The part after the separator is no number, which costs the width but leaves the
             // caption.
             EXPECT_EQ(0, s.FieldWidths[4]);
             // The 40 letters are cut to 30, and the width after the separator is still read as
             // 50.
             EXPECT_EQ(QString(30, 'J'), s.FieldCaptions[11]);
             EXPECT_EQ(50, s.FieldWidths[11]);
             EXPECT_EQ(0, s.FieldWidths[12]);
             EXPECT_EQ("Band", s.FieldCaptions[9]);
             // The value Band\\7\\8 is split at the first separator. The rest, 7\\8, is no number,
             // so the width is 0.
             EXPECT_EQ(0, s.FieldWidths[9]);
             EXPECT_EQ("", s.FieldCaptions[0]);
         }},
        {"special characters keep their first character",
         "[Sonderzeichen]\r\n1=abc\r\n2=€\r\n[Bildschirmmaske]\r\nTitelrefauto=1\r\n", "Sonderzeichen",
         [](const Tdatenbank1& s, const FontHolder&) {
             EXPECT_EQ("a", s.SpecialChars[1]);
             EXPECT_EQ(QStringLiteral("€"), s.SpecialChars[2]);
             EXPECT_EQ("", s.SpecialChars[3]);
             EXPECT_EQ(1, s.TitleRefAuto);
             EXPECT_EQ(0, s.CatalogRefAuto);
         }},
        {"sort tag cut to 12", "[Karto]\r\nVorsortierung=SCHLAGW0_UND_MEHR\r\n", "Vorsortierung",
         [](const Tdatenbank1& s, const FontHolder&) { EXPECT_EQ("SCHLAGW0_UND", s.DefaultSort); }},
        {"sort tag missing", "[Karto]\r\n", "Vorsortierung",
         [](const Tdatenbank1& s, const FontHolder&) { EXPECT_EQ("Error", s.DefaultSort); }},
        {"margins missing", "", "Rahmen",
         [](const Tdatenbank1& s, const FontHolder&) {
             // The defaults in millimetres: 15 on the left and 10 on the other three sides.
             EXPECT_EQ(15, s.LeftMargin);
             EXPECT_EQ(10, s.RightMargin);
             EXPECT_EQ(10, s.TopMargin);
             EXPECT_EQ(10, s.BottomMargin);
         }},
        {"first start flag", "[Karto]\r\nErsterstart=1\r\n", "Ersterstart",
         [](const Tdatenbank1& s, const FontHolder&) { EXPECT_EQ(1, s.FirstStart); }},
        {"selectors compare exactly", "[Rahmen]\r\nLinks=1\r\n", "rahmen",
         [](const Tdatenbank1& s, const FontHolder&) { EXPECT_EQ(0, s.LeftMargin); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(iniPath_, c.file);
        Fresh();
        // True even for the selector rahmen, which matches no group because of its small letter.
        // That case shows that nothing was read by a left margin of 0 instead of the 1 in the file
        // or the default 15.
        ASSERT_TRUE(ReadIniSection(c.selector));
        c.check(*Settings, fonts_);
    }
}

// An empty list is no failure of reading: the result is true, with a beep and an error box for the
// user. At the first start, when no lists exist yet, both are left out.
TEST_F(SettingsTest, EmptyListsAreReportedUnlessAtTheFirstStart)
{
    struct Case {
        const char* selector;
        std::string file;
        uint8_t firstStart;
        // A null pointer means that neither a box nor a beep may occur.
        const char* notice;
    };
    const char* dbNotice = "KARTO.INI: Konnte in der Sektion [Datenbanken] keine Eintragungen finden. Es stehen "
                           "innerhalb von Karto keine Daten zur Verfügung. Weitere Informationen in der Hilfe (F1).";
    const char* maskNotice = "KARTO.INI: Konnte in der Sektion [Druckmasken] keine Eintragungen finden. Es stehen "
                             "innerhalb von Karto keine Druckmasken zur Verfügung. ";
    // A missing group, a count that is no number and a negative count are all treated like
    // Dateien=0.
    const Case cases[] = {
        {"Datenbanken", "[Datenbanken]\r\nDateien=0\r\n", 0, dbNotice},
        {"Datenbanken", "", 0, dbNotice},
        {"Datenbanken", "[Datenbanken]\r\nDateien=zwei\r\n", 0, dbNotice},
        {"Datenbanken", "[Datenbanken]\r\nDateien=-3\r\n", 0, dbNotice},
        {"Datenbanken", "[Datenbanken]\r\nDateien=0\r\n", 1, nullptr},
        {"Druckmasken", "[Druckmasken]\r\nDateien=0\r\n", 0, maskNotice},
        {"Druckmasken", "", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteText(iniPath_, c.file);
        Fresh();
        Settings->FirstStart = c.firstStart;
        // The records grow across the cases, so each case compares with the counts it started
        // from.
        size_t shown = boxes_.Shown().size(), beeps = boxes_.Beeps().size();
        if (c.notice)
            boxes_.ExpectExact(QString::fromUtf8(c.notice), MessageResult::Ok);
        ASSERT_TRUE(ReadIniSection(c.selector));
        // Adding the two counts checks both lists with one line, whichever selector was read.
        EXPECT_EQ(0, Settings->DbCount + Settings->MaskCount);
        EXPECT_EQ(shown + (c.notice ? 1 : 0), boxes_.Shown().size());
        EXPECT_EQ(beeps + (c.notice ? 1 : 0), boxes_.Beeps().size());
        if (c.notice) {
            EXPECT_EQ(platform::MessageIcon::Error, boxes_.Shown().back().icon);
        }
    }
}

// The lists hold 20 databases and 30 print masks. Reading a longer list keeps the first entries
// and shows a box, while adding to a full list returns false and changes nothing.
TEST_F(SettingsTest, ListsHoldTheirCapacityWhenReadAndWhenAdded)
{
    // Both counts exceed the limit in their own way: 25 databases are all present, while 300 masks
    // are announced and 35 present.
    std::string file = "[Datenbanken]\r\nDateien=25\r\n" +
                       Numbered("Datei", 1, 25, [](int i) { return "/d/" + std::to_string(i) + ".dbf/D"; }) +
                       "[Druckmasken]\r\nDateien=300\r\n" +
                       Numbered("Datei", 1, 35, [](int i) { return "/m/" + std::to_string(i) + ".pmk/M"; });
    WriteText(iniPath_, file);
    // Fragments of the expected texts, queued in the order of the two reads below.
    boxes_.Expect("[Datenbanken] stehen mehr als 20 Eintragungen", MessageResult::Ok)
        .Expect("[Druckmasken] stehen mehr als 30 Eintragungen", MessageResult::Ok);
    ASSERT_TRUE(ReadIniSection("Datenbanken"));
    ASSERT_TRUE(ReadIniSection("Druckmasken"));
    EXPECT_EQ(20, Settings->DbCount);
    // The highest valid index is the capacity itself, because entry 0 is not used for the first
    // item.
    EXPECT_EQ("/d/20.dbf", Settings->DbPaths[20]);
    EXPECT_EQ(30, Settings->MaskCount);
    EXPECT_EQ("/m/30.pmk", Settings->MaskPaths[30]);
    EXPECT_FALSE(Settings->AddDatabase("/d/21.dbf", "zu viel"));
    EXPECT_FALSE(Settings->AddPrintMask("/m/31.pmk", "zu viel"));
    EXPECT_EQ(20, Settings->DbCount);

    Fresh();
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(Settings->AddDatabase(QStringLiteral("/d/%1.dbf").arg(i), QString(60, 'n')));
    EXPECT_FALSE(Settings->AddDatabase("/d/21.dbf", "x"));
    // Descriptions are cut to 50 characters when added, just as they are when read.
    EXPECT_EQ(QString(50, 'n'), Settings->DbNames[20]);
    // Indexing is checked, so a step past the last entry throws instead of touching other memory.
    EXPECT_THROW(Settings->DbPaths[21], std::out_of_range);
}

// The file knows four style words and none for underlining. An underlined font is therefore
// written as normal, even if it is also bold or italic, and reads back plain.
TEST_F(SettingsTest, BsSchriftStyleWordsAndTheFirstStartFlagAreWrittenAsTold)
{
    struct Case {
        bool bold, italic, underline;
        const char* word;
        // What reading must give. It differs from the values above wherever underlining turned the
        // style into normal.
        bool readBold, readItalic;
    };
    const Case cases[] = {
        {false, false, false, "normal", false, false}, {true, false, false, "fett", true, false},
        {false, true, false, "kursiv", false, true},   {true, true, false, "Fettkursiv", true, true},
        {true, false, true, "normal", false, false},   {false, false, true, "normal", false, false},
        {true, true, true, "normal", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        fs::remove(iniPath_);
        Fresh();
        fonts_.SetEditorFont({"Arial", 11, c.bold, c.italic, c.underline});
        // The list needs an entry, because reading an empty one would show a box that is not
        // scripted.
        Settings->AddDatabase("/d/x.dbf", "X");
        ASSERT_TRUE(WriteIniSection("Datenbanken"));
        platform::ProfileFile file(iniPath_);
        ASSERT_TRUE(file.Load());
        EXPECT_EQ(std::string("Arial,11,") + c.word, file.ReadString("Karto", "BSSchrift", ""));
        Fresh();
        ASSERT_TRUE(ReadIniSection("Datenbanken"));
        EXPECT_EQ((FontSpec{"Arial", 11, c.readBold, c.readItalic, false}), fonts_.EditorFont());
    }

    // Memory holds 1, yet the file gets 0: writing this selector marks the first start as done
    // whatever the flag says.
    Settings->FirstStart = 1;
    ASSERT_TRUE(WriteIniSection("Ersterstart"));
    platform::ProfileFile file(iniPath_);
    ASSERT_TRUE(file.Load());
    EXPECT_EQ("0", file.ReadString("Karto", "Ersterstart", ""));
}

TEST_F(SettingsTest, WritingKeepsOtherGroupsAndRefusesUnknownSelectors)
{
    // Foreign groups with what a rewrite could easily damage: a comment added by hand, bare LF
    // line ends and a path with backslashes.
    const std::string others = "[Schrifteinstellungen]\r\nTitel=Arial,8,blau,fett\r\n; von Hand\r\n\r\n"
                               "[Feldposition]\nAUTOR=2\nTITEL=1\n\n[IDAPI]\r\nDLLPATH=C:\\IDAPI\r\n\r\n";
    WriteText(iniPath_, "[Karto]\r\nErsterstart=1\r\nNetzwerkmodus=0\r\nVorsortierung=Autor\r\n\r\n" + others +
                            "[Datenbanken]\r\nDateien=0\r\n");
    const std::string before = Ini();
    // Unknown names, among them real group names that are no selectors and real selectors in the
    // wrong case, return true and leave the file untouched.
    for (const char* unknown : {"HILFSINDEXE", "Hilfsindexe", "Felder", "Schrifteinstellungen",
                                "Programmverzeichnis", "datenbanken", "ESDTS"}) {
        SCOPED_TRACE(unknown);
        EXPECT_TRUE(WriteIniSection(unknown));
        EXPECT_EQ(before, Ini());
    }
    Settings->AddDatabase("/d/x.dbf", "X");
    for (const char* selector : {"Datenbanken", "Druckmasken", "Sonderzeichen", "Feldbeschreibung", "Rahmen"})
        ASSERT_TRUE(WriteIniSection(selector));
    const std::string after = Ini();
    // The whole block is searched for as one string, so its line ends, comment and inner order
    // must all have survived five writes.
    EXPECT_NE(std::string::npos, after.find(Cp(others)));
    platform::ProfileFile file(iniPath_);
    ASSERT_TRUE(file.Load());
    // Writing Datenbanken updates keys in [Karto] too. These three are not among them and must
    // keep their values.
    EXPECT_EQ("0", file.ReadString("Karto", "Netzwerkmodus", ""));
    EXPECT_EQ("1", file.ReadString("Karto", "Ersterstart", ""));
    EXPECT_EQ("Autor", file.ReadString("Karto", "Vorsortierung", ""));
}

// A write can fail at the file or at its directory. Either way the user gets a box, the result is
// false, and nothing is removed or created on the way.
TEST_F(SettingsTest, FailedWritesAreReportedAndLoseNothing)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Tells whether a directory must still stand at the path of the settings file, as a failed
        // save may not clear it away.
        bool directoryKept;
    };
    const Case cases[] = {
        {"settings file is a directory", [this] { fs::create_directory(iniPath_); }, true},
        {"program directory missing", [this] { Settings->ProgramDir = Q(tmp_.file("fehlt")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a directory at this path, so a simple file removal is not
        // relied on.
        fs::remove_all(iniPath_);
        // Must come before arrange(), since the second case changes ProgramDir in the object
        // created here.
        Fresh();
        c.arrange();
        boxes_.Expect("konnte nicht gespeichert werden", MessageResult::Ok);
        EXPECT_FALSE(WriteIniSection("Rahmen"));
        // No script entry is left over, which proves that the box was really shown.
        EXPECT_EQ(0u, boxes_.Pending());
        EXPECT_EQ(c.directoryKept, fs::is_directory(iniPath_));
        EXPECT_FALSE(fs::exists(tmp_.file("fehlt")));
    }
}

// As a library the unit takes its directory from the caller and has no say over the fonts. It
// neither looks in WIN.INI nor sets ExeDir, and it passes the font lines in the file through
// unchanged.
TEST_F(SettingsTest, LibraryVariantUsesItsCallersDirectoryAndLeavesFontsAlone)
{
    const std::string file = "[Karto]\r\nStandardschrift=Times,14\r\nBsschrift=Courier,8,kursiv\r\n\r\n"
                             "[Datenbanken]\r\nDateien=1\r\nDatei1=/d/a.dbf/A\r\n";
    WriteText(iniPath_, file);
    Fresh(SettingsVariant::Library);
    EXPECT_EQ(QString(), GetProgramDirectory());  // no look-up in WIN.INI
    EXPECT_EQ(QString(), Settings->ExeDir);
    // The caller has to set this before reading or writing, as the unit does not find the
    // directory itself in this variant.
    Settings->ProgramDir = Q(progDir_);
    EXPECT_EQ(Q(progDir_), GetProgramDirectory());
    ASSERT_TRUE(ReadIniSection("Datenbanken"));
    EXPECT_EQ("/d/a.dbf", Settings->DbPaths[1]);
    // Compared with a newly made holder: the Times and Courier entries in the file must not have
    // reached the fonts.
    EXPECT_EQ(PlainFontHolder().DialogFont(), fonts_.DialogFont());
    EXPECT_EQ(PlainFontHolder().EditorFont(), fonts_.EditorFont());
    EXPECT_EQ(QString(), Settings->ExeDir);

    Settings->AddDatabase("/d/b.dbf", "B");
    // A font unlike any in the file, so that it would be noticed if writing took it over.
    fonts_.SetEditorFont({"Wingdings", 30});
    ASSERT_TRUE(WriteIniSection("Datenbanken"));
    // Reports success but writes nothing in this variant: the expected file below has no
    // [Schrifteinstellungen] group.
    ASSERT_TRUE(WriteIniSection("esdts"));
    // Existing lines of [Karto] stay in place and the new keys follow them. [Datenbanken] moves
    // behind [Inhalte beibehalten] because it is removed and appended. Both directories show
    // progDir_, the default set by the read above.
    EXPECT_EQ(Cp("[Karto]\r\nStandardschrift=Times,14\r\nBsschrift=Courier,8,kursiv\r\nQuickhelps=0\r\n"
                 "Quickhelppause=2000\r\nDebug=0\r\nSonderzeichen=0\r\nTempverzeichnis=" + progDir_ +
                 "\r\nHilfsindexverzeichnis=" + progDir_ + "\r\nMaske-480=0\r\nB&W=0\r\n\r\n[Inhalte beibehalten]\r\n" +
                 Numbered("FELD", 1, 17, [](int) { return "0"; }) +
                 "\r\n[Datenbanken]\r\nDateien=2\r\nDatei1=/d/a.dbf/A\r\nDatei2=/d/b.dbf/B\r\n"),
              Ini());
}

TEST(SettingsUnit, EnvironmentVariablesAreFoundWithoutRegardToCase)
{
    ::setenv("KARTO_TEST_VAR", "/home/ü", 1);
    ::setenv("KARTO_TEST_LEER", "", 1);
    struct Case {
        const char* name;
        std::optional<QString> value;
    };
    // A variable that is set but empty gives an empty string, an unset one gives nothing, and the
    // two must stay distinct. The last two names check that neither a shorter nor a longer name
    // matches.
    const Case cases[] = {
        {"KARTO_TEST_VAR", QStringLiteral("/home/ü")},
        {"karto_test_var", QStringLiteral("/home/ü")},
        {"KARTO_TEST_LEER", QString()},
        {"KARTO_TEST", std::nullopt},
        {"KARTO_TEST_VAR_X", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, GetEnvVar(c.name));
    }
    ::unsetenv("KARTO_TEST_VAR");
    ::unsetenv("KARTO_TEST_LEER");
}

TEST(SettingsUnit, FieldNamesByNumberAndBack)
{
    struct Case {
        int number;
        const char* name;
    };
    // Picks the places where a gap in the table would shift the numbers: both ends and the run
    // from SCHLAGW to SCHLAGW8, which takes 15 to 24.
    const Case cases[] = {{0, "BEARB"},     {1, "STATUS"},   {7, "ZEITSCHR1"}, {15, "SCHLAGW"},
                          {16, "SCHLAGW0"}, {24, "SCHLAGW8"}, {30, "MEMO1"},   {31, "AUFLAGE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QString::fromLatin1(c.name), FieldNameByNumber(c.number));
        // The name is looked up in small letters, so the search may not depend on case.
        EXPECT_EQ(c.number, FieldNumberByName(QString::fromLatin1(c.name).toLower()));
    }
    // Going there and back for all 32 numbers also shows that no name occurs twice.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i, FieldNumberByName(FieldNameByNumber(i)));
    // Numbers just outside 0 to 31 give an empty name and unknown names give -1, so callers can
    // test the result and need no range check beforehand.
    EXPECT_EQ("", FieldNameByNumber(-1));
    EXPECT_EQ("", FieldNameByNumber(32));
    EXPECT_EQ(-1, FieldNumberByName("SCHLAGW9"));
    EXPECT_EQ(-1, FieldNumberByName(""));
}

// MakeTempName creates the file at once and returns its name without the extension. The caller has
// to append the same extension to reach the file.
TEST_F(SettingsTest, TemporaryNamesAreNewFilesInTheTempDirectory)
{
    const std::string temp = tmp_.file("Temp");
    fs::create_directory(temp);
    Settings->TempDir = Q(temp);
    std::set<QString> names;
    for (int i = 0; i < 50; ++i) {
        QString name = MakeTempName(Settings->TempDir, ".dbf");
        // The insertion reports false for a name already in the set, so any repetition among the
        // 50 fails here.
        EXPECT_TRUE(names.insert(name).second);
        EXPECT_FALSE(name.endsWith(".dbf"));
        EXPECT_TRUE(fs::exists((name + ".dbf").toStdString()));  // reserved: nobody else gets it
        EXPECT_EQ(temp, fs::path(name.toStdString()).parent_path().string());
    }

    QString memo;
    {
        // The object takes its directory from Settings->TempDir and owns the file. The inner block
        // ends its life so that the removal can be checked afterwards.
        MemoTransferFile file;
        memo = file.Path();
        EXPECT_TRUE(memo.endsWith(".$$$"));
        EXPECT_TRUE(memo.startsWith(Q(temp + "/")));
        EXPECT_TRUE(fs::exists(memo.toStdString()));
    }
    EXPECT_FALSE(fs::exists(memo.toStdString()));

    // If the file cannot be created the constructor throws, so no object without a file comes into
    // being.
    Settings->TempDir = Q(tmp_.file("fehlt"));
    EXPECT_THROW(MemoTransferFile(), engine::Error);
}

// Fills some fields, then frees and allocates the buffers again to show which values this resets.
TEST_F(SettingsTest, BuffersStartEmptyWithAWhiteQueryTree)
{
    Settings->DbPaths[3] = "/x.dbf";
    Settings->TempDir = "/tmp";
    Settings->QueryTree[5].caption = "Autor gleich";
    Settings->QueryTree[5].colour = 0x123456;
    Settings->DbCount = 3;
    FreeSettingsBuffers();
    AllocSettingsBuffers();
    EXPECT_EQ("", Settings->DbPaths[3]);
    EXPECT_EQ("", Settings->TempDir);
    // The count does not belong to the buffers and survives, so after a new allocation it can name
    // entries that are empty. Starting over completely takes InitSettingsUnit, as in Fresh().
    EXPECT_EQ(3, Settings->DbCount);
    // The tree is numbered from 1 to 12; entry 5 was changed above and must look like the others
    // again.
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ("", Settings->QueryTree[i].caption);
        EXPECT_EQ(0x00FFFFFFu, Settings->QueryTree[i].colour);
        EXPECT_EQ(0u, Settings->QueryTree[i].fontColour);
        EXPECT_EQ(TQuerymode::Qmequal, Settings->QueryTree[i].Querymode);
    }
}

// Margins are checked in two stages. Reading refuses negative values, since it knows no page size,
// and MarginsForPage checks the sum of opposite margins against the page.
TEST_F(SettingsTest, MarginsBelowZeroReadAsTheirDefaultsAndMarginsMustLeaveRoomOnThePage)
{
    WriteText(iniPath_, "[Rahmen]\r\nLinks=-1\r\nRechts=300\r\nOben=12\r\nUnten=-32768\r\n");
    Fresh();
    // Compared in full because the text names the key, the bad value and the replacement, here the
    // default of 15 mm.
    boxes_.ExpectExact(
        QStringLiteral("KARTO.INI: Der Rand Links=-1 in [Rahmen] liegt außerhalb der Seite. Es wird "
                       "15 mm verwendet."),
        platform::MessageResult::Ok);
    // The smallest 16-bit value must appear in the message as it stands in the file. It is
    // followed by the default 10.
    boxes_.Expect(QStringLiteral("Unten=-32768"), platform::MessageResult::Ok);
    ASSERT_TRUE(ReadIniSection("Rahmen"));
    EXPECT_EQ(0u, boxes_.Pending());
    EXPECT_EQ(15, Settings->LeftMargin);
    EXPECT_EQ(300, Settings->RightMargin); // no page known here
    EXPECT_EQ(12, Settings->TopMargin);
    EXPECT_EQ(10, Settings->BottomMargin);

    // A page needs room between opposite margins. 15 + 10 fits into 210, while 100 + 110 equals
    // 210 and leaves nothing, so the defaults replace it; so do 150 + 150 against a height of 297.
    // On a page of 20 by 15 even the defaults add up to 25 and 20, and all margins become 0.
    struct Case {
        int left, right, top, bottom;
        int width, height; // the page, mm
        PrintMargins expected;
    } cases[] = {
        {15, 10, 10, 10, 210, 297, {15, 10, 10, 10, false}},
        {15, 300, 10, 10, 210, 297, {15, 10, 10, 10, true}},  // wider than the page
        {100, 110, 10, 10, 210, 297, {15, 10, 10, 10, true}}, // nothing left between them
        {15, 10, 150, 150, 210, 297, {15, 10, 10, 10, true}},
        {15, 10, 10, 10, 20, 15, {0, 0, 0, 0, true}}, // not even the defaults fit
    };
    for (const Case& c : cases) {
        // Settings keeps margins as 16-bit numbers, and MarginsForPage takes them from there, so
        // each case has to store its values first.
        Settings->LeftMargin = static_cast<int16_t>(c.left);
        Settings->RightMargin = static_cast<int16_t>(c.right);
        Settings->TopMargin = static_cast<int16_t>(c.top);
        Settings->BottomMargin = static_cast<int16_t>(c.bottom);
        PrintMargins m = MarginsForPage(c.width, c.height);
        // The streamed value is printed on failure and identifies the case, as this loop has no
        // trace of its own.
        EXPECT_EQ(c.expected.Left, m.Left) << c.right;
        EXPECT_EQ(c.expected.Right, m.Right) << c.right;
        EXPECT_EQ(c.expected.Top, m.Top) << c.top;
        EXPECT_EQ(c.expected.Bottom, m.Bottom) << c.top;
        EXPECT_EQ(c.expected.Replaced, m.Replaced) << c.right << " " << c.top;
    }
}

}  // namespace
