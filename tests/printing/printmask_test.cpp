// The print mask in memory and its .pmk file: exact round trips, read defaults, damaged files,
// the 120-element capacity and the load protocol of the one global mask.
#include "printing/printmask.h"

#include "common/settings.h"
#include "engine/error.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using karto::test::ReadFileBytes;
using karto::test::TempDir;
using karto::test::WriteFileBytes;

// Decodes s as UTF-8. The bytes of a mask file are Windows-1252, so text taken from one must not
// go through here.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A field of type t with its caption, printed always.
MaskField Field(uint8_t t)
{
    MaskField f;
    f.Typ = t;
    f.Inhalt = MaskFieldCaption(t);
    f.DruckImmer = 1;
    return f;
}

// Starts from Field so that DruckImmer stays 1, then puts the caller's text in place of the type's
// caption. Opt4 is the one option the cases below vary on a fixed text.
MaskField Text(const QString& text, uint8_t opt4 = 0)
{
    MaskField f = Field(mfFixedText);
    f.Inhalt = text;
    f.Opt4 = opt4;
    return f;
}

// Both conditions are filled with different values in every pair (prefix 1 and 2, field 30 and 8,
// comparison 3 and 1, value -1 and 1950), so a reader or writer that mixes up the first and second
// set cannot pass the round trip.
MaskField Conditional(uint8_t t)
{
    MaskField f = Field(t);
    // DruckImmer 0 is what brings the eight keys from Druck:Prefix to Druck:Wert2 into the file. A
    // field with DruckImmer 1 is written without them, as the expected bytes in
    // SaveAsWritesKeysInOrderWithCrLfAndCp1252 show.
    f.DruckImmer = 0;
    f.DruckPrefix = 1;
    f.DruckFeld = 30; // record counter
    f.DruckBed = 3;
    f.DruckWert = QStringLiteral("-1");
    f.DruckPrefix2 = 2;
    f.DruckFeld2 = 8;
    f.DruckBed2 = 1;
    f.DruckWert2 = QStringLiteral("1950");
    f.DruckWennInhalt = 1;
    return f;
}

// One input for the round trip. The name goes to SCOPED_TRACE to identify a failing case; the rest
// are the arguments of WritePrintMaskFile.
struct MaskCase {
    const char* name;
    QString description;
    QString fontName;
    int fontSize;
    std::vector<MaskField> fields;
};

std::vector<MaskCase> MaskCases()
{
    // Opt4 stays 0 here while combo below sets Opt3 and Opt4, so the option flags are not all
    // equal and an exchanged key shows up as a difference.
    MaskField styled = Field(mfAuthors);
    styled.Opt1 = styled.Opt2 = styled.Opt3 = styled.Opt5 = 1;
    styled.Fett = styled.Kursiv = styled.Unter = 1;
    // 16 is the highest value for which MaskFieldColour still gives a colour; 17 gives none.
    styled.Farbe = 16;
    MaskField combo = Field(mfKeywordCombo);
    combo.Inhalt = QStringLiteral(";");
    combo.Opt3 = combo.Opt4 = 1;
    // Fills the mask to its limit of 120 with the types 0 to 33 in turn. Because 34 leaves a
    // remainder of 1 when divided by 3, the conditional element moves from round to round: type 5
    // comes at k = 5, 39 and 73, and of these only 39 is divisible by 3. Within the first 102
    // elements each type therefore occurs once with conditions and twice without.
    std::vector<MaskField> full;
    for (int k = 0; k < 120; ++k)
        full.push_back(k % 3 == 0 ? Conditional(static_cast<uint8_t>(k % 34))
                                  : Field(static_cast<uint8_t>(k % 34)));
    // The special characters used here (ü, ß, ä, ö and €) all exist in Windows-1252, the encoding
    // of the file. A character outside it could not come back unchanged, so new cases must keep to
    // that set. The blanks and quotes at the ends of texts, down to a single quote mark, have to
    // survive as well.
    return {
        {"empty", QStringLiteral("Leer"), QStringLiteral("Arial"), 9, {}},
        {"journal article",
         QStringLiteral("Zeitschriftenaufsatz (kurz)"),
         QStringLiteral("Times New Roman"),
         12,
         {styled, Text(QStringLiteral(": ")), Field(mfTitle), Text(QStringLiteral("|\\textbf{|In:|}|"), 1),
          Field(mfJournal), Field(mfLineBreak), combo, Field(mfPageBreak)}},
        {"umlauts and conditions",
         QStringLiteral("Bücher über Gefäße"),
         QStringLiteral("Courier New"),
         10,
         {Conditional(mfYear), Text(QStringLiteral("Größe: 5 €")), Conditional(mfEnteredOn)}},
        {"texts with outer blanks and quotes",
         QStringLiteral("Rand"),
         QStringLiteral("Arial"),
         9,
         {Text(QStringLiteral(" und ")), Text(QStringLiteral("\"Zitat\"")), Text(QStringLiteral("'a'")),
          Text(QStringLiteral("\"")), Text(QStringLiteral("a \"b\" c"))}},
        {"full capacity", QStringLiteral("Voll"), QStringLiteral("Arial"), 8, full},
    };
}

// Compares the whole file byte by byte, which fixes the order of keys, the CR LF line ends, the
// blank line between groups and its absence after the last one. One element without conditions and
// one with them cover both forms of an element group.
TEST(PrintMaskFile, SaveAsWritesKeysInOrderWithCrLfAndCp1252)
{
    TempDir dir;
    const std::string path = dir.file("kurz.pmk");
    MaskField line = Field(mfLineBreak);
    MaskField year = Conditional(mfYear);
    // Sets the text explicitly, so the expected Inhalt of the second group does not depend on the
    // caption table.
    year.Inhalt = QStringLiteral("Jahr");
    const std::vector<MaskField> fields = {line, year};
    WritePrintMaskFile(Q(path), MaskSaveMode::SaveAs, QStringLiteral("Kürzel"), QStringLiteral("Arial"), 9,
                       fields.data(), 2);
    // The escape \xFC ends before the r because r is not a hexadecimal digit. If the next letter
    // were one of a to f, the compiler would take it into the escape; the literal would then have
    // to be split at that point.
    const std::string expected =
        "[PMK-Info]\r\nPMK-Editor-Version=1.00.007\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\n"
        "PMK-Beschreibung=K\xFCrzel\r\nLeerzeilen-vermeiden=0\r\nSchriftart=Arial,9\r\nFeldanzahl=2\r\n\r\n"
        "[Feld#1]\r\nTyp=1\r\nInhalt=Neue Zeile (CR)\r\nOpt1=0\r\nOpt2=0\r\nOpt3=0\r\nOpt4=0\r\nOpt5=0\r\n"
        "Fett=0\r\nKursiv=0\r\nUnter=0\r\nFarbe=0\r\nDruck:Immer=1\r\nDruck:WennInhalt=0\r\n\r\n"
        "[Feld#2]\r\nTyp=10\r\nInhalt=Jahr\r\nOpt1=0\r\nOpt2=0\r\nOpt3=0\r\nOpt4=0\r\nOpt5=0\r\n"
        "Fett=0\r\nKursiv=0\r\nUnter=0\r\nFarbe=0\r\nDruck:Immer=0\r\nDruck:WennInhalt=1\r\n"
        "Druck:Prefix=1\r\nDruck:Feld=30\r\nDruck:Bed.=3\r\nDruck:Wert=-1\r\nDruck:Prefix2=2\r\n"
        "Druck:Feld2=8\r\nDruck:Bed.2=1\r\nDruck:Wert2=1950\r\n";
    EXPECT_EQ(ReadFileBytes(path), expected);
}

// Goes from memory to file, back to memory and to a second file. Comparing the fields finds values
// lost in reading; comparing the two files also finds differences that the reader would even out.
TEST(PrintMaskFile, ReadThenWriteGivesTheSameBytesForEveryMask)
{
    for (const MaskCase& c : MaskCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (MaskSaveMode mode : {MaskSaveMode::SaveAs, MaskSaveMode::Save}) {
            const std::string first = dir.file("a.pmk"), second = dir.file("b.pmk");
            // Both modes use the same two names, and writing to an existing file keeps or erases
            // parts of it depending on the mode. Removing them gives each pass a fresh start; in
            // the first pass there is nothing to remove, which std::filesystem::remove reports by
            // returning false without throwing.
            std::filesystem::remove(first);
            std::filesystem::remove(second);
            WritePrintMaskFile(Q(first), mode, c.description, c.fontName, c.fontSize, c.fields.data(),
                               static_cast<int>(c.fields.size()));
            const MaskFileRead read = ReadPrintMaskFile(Q(first));
            ASSERT_EQ(read.Problem, MaskFileProblem::None);
            EXPECT_EQ(read.Content.Description, c.description);
            EXPECT_EQ(read.Content.FontName, c.fontName);
            EXPECT_EQ(read.Content.FontSize, c.fontSize);
            EXPECT_EQ(read.Content.Fields, c.fields);
            WritePrintMaskFile(Q(second), mode, read.Content.Description, read.Content.FontName,
                               read.Content.FontSize, read.Content.Fields.data(),
                               static_cast<int>(read.Content.Fields.size()));
            EXPECT_EQ(ReadFileBytes(second), ReadFileBytes(first));
            // Saving over the file it came from changes nothing either.
            WritePrintMaskFile(Q(second), MaskSaveMode::Save, read.Content.Description, read.Content.FontName,
                               read.Content.FontSize, read.Content.Fields.data(),
                               static_cast<int>(read.Content.Fields.size()));
            // A file from SaveAs contains Leerzeilen-vermeiden, and a Save over it drops that key,
            // so after a SaveAs pass the bytes differ by design. Only when both earlier writes
            // were Save must the file stay the same.
            if (mode == MaskSaveMode::Save) {
                EXPECT_EQ(ReadFileBytes(second), ReadFileBytes(first));
            }
        }
    }
}

// Writes eight elements and then five over them. Save must leave no trace of groups 6 to 8,
// whereas SaveAs replaces what it writes and leaves the rest in place.
TEST(PrintMaskFile, SaveErasesOldElementGroupsAndSaveAsLeavesThem)
{
    TempDir dir;
    std::vector<MaskField> eight(8, Field(mfTitle));
    std::vector<MaskField> five(5, Field(mfYear));
    for (MaskSaveMode mode : {MaskSaveMode::Save, MaskSaveMode::SaveAs}) {
        const std::string path = dir.file("m.pmk");
        // In the second pass this writes over the result of the Save pass. SaveAs adds groups 6 to
        // 8 and Leerzeilen-vermeiden again, so both passes meet the same starting content.
        WritePrintMaskFile(Q(path), MaskSaveMode::SaveAs, QStringLiteral("M"), QStringLiteral("Arial"), 9,
                           eight.data(), 8);
        WritePrintMaskFile(Q(path), mode, QStringLiteral("M"), QStringLiteral("Arial"), 9, five.data(), 5);
        const std::string bytes = ReadFileBytes(path);
        // Compares two truth values: the group must be present after SaveAs and absent after Save.
        EXPECT_EQ(bytes.find("[Feld#6]") != std::string::npos, mode == MaskSaveMode::SaveAs);
        EXPECT_EQ(bytes.find("[Feld#8]") != std::string::npos, mode == MaskSaveMode::SaveAs);
        EXPECT_EQ(bytes.find("Leerzeilen-vermeiden") != std::string::npos, mode == MaskSaveMode::SaveAs);
        const MaskFileRead read = ReadPrintMaskFile(Q(path));
        // Holds for both modes, since Feldanzahl is now 5 and the reader stops there. The groups 6
        // to 8 that SaveAs leaves behind do not come back as elements.
        EXPECT_EQ(read.Content.Fields, five);
    }
}

// The stored count has nothing to do with the groups present. Erasing by counting up to it would
// take two billion steps, so the groups have to be found by what the file contains.
TEST(PrintMaskFile, SaveOverAHugeStoredCountErasesTheElementGroupsItHas)
{
    TempDir dir;
    const std::string path = dir.file("gross.pmk");
    WriteFileBytes(path, "[PMK-Info]\r\nFeldanzahl=2000000000\r\n[Feld#1]\r\nTyp=4\r\n[feld#2]\r\nTyp=4\r\n"
                         "[Feld#02]\r\nTyp=4\r\n[Notiz]\r\nText=bleibt\r\n");
    const MaskField one = Field(mfYear);
    WritePrintMaskFile(Q(path), MaskSaveMode::Save, QStringLiteral("G"), QStringLiteral("Arial"), 9, &one, 1);
    const std::string bytes = ReadFileBytes(path);
    // The new mask has one element, so group 2 must be gone although its name is written in lower
    // case: group names match regardless of case.
    EXPECT_EQ(bytes.find("[feld#2]"), std::string::npos);
    EXPECT_NE(bytes.find("[Feld#02]"), std::string::npos); // not an element group
    // Groups that do not belong to the mask format survive a Save with their content.
    EXPECT_NE(bytes.find("Text=bleibt"), std::string::npos);
    EXPECT_EQ(ReadPrintMaskFile(Q(path)).Content.Fields, std::vector<MaskField>{one});
}

TEST(PrintMaskFile, MissingKeysAndGroupsReadAsTheirDefaults)
{
    TempDir dir;
    const std::string path = dir.file("alt.pmk");
    // Feldanzahl promises four elements but group 3 is absent, and group 2 and its Typ key are in
    // lower case. The two long texts exceed the lengths that the reader keeps.
    WriteFileBytes(path, "[PMK-Info]\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\nFeldanzahl=4\r\n"
                         "[Feld#1]\r\nTyp=4\r\n"
                         "[feld#2]\r\ntyp=300\r\nOpt1=7\r\nFarbe=300\r\nDruck:Immer=0\r\n"
                         "[Feld#4]\r\nDruck:Immer=0\r\nDruck:Prefix=1\r\nDruck:Prefix2=258\r\n"
                         "Druck:Wert=" +
                             std::string(80, 'w') + "\r\nInhalt=" + std::string(300, 'i') + "\r\n");
    const MaskFileRead read = ReadPrintMaskFile(Q(path));
    ASSERT_EQ(read.Problem, MaskFileProblem::None);
    EXPECT_EQ(read.Content.Description, QStringLiteral("Keine Beschreibung vorhanden"));
    EXPECT_EQ(read.Content.FontName, QStringLiteral("Arial"));
    EXPECT_EQ(read.Content.FontSize, 9);
    // Must stop the test on failure, because the loop below indexes four elements.
    ASSERT_EQ(read.Content.Fields.size(), 4u);

    MaskField missing; // no group: a page break captioned as a line break, printed always
    missing.Inhalt = QStringLiteral("Neue Zeile (CR)");
    missing.DruckImmer = 1;
    MaskField first = missing;
    // Only the type changes. The default for a missing Inhalt is the line break caption whatever
    // the type is, so an element of type 4 gets it too.
    first.Typ = 4;
    MaskField second = missing;
    second.Typ = 44; // low 8 bits of 300
    second.Opt1 = 1; // any non-zero flag is set
    second.Farbe = 44;
    second.DruckImmer = 0;
    MaskField fourth = missing;
    fourth.DruckImmer = 0;
    fourth.DruckPrefix = 1;
    // 258 keeps its low 8 bits, 258 - 256 = 2. Treated as a flag like Opt1 it would have become 1.
    fourth.DruckPrefix2 = 2; // an integer, not a flag
    // The 80 characters in the file are cut to 72, and the 300 of Inhalt below to 255.
    fourth.DruckWert = QString(72, QLatin1Char('w'));
    fourth.Inhalt = QString(255, QLatin1Char('i'));
    const MaskField expected[] = {first, second, missing, fourth};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(read.Content.Fields[static_cast<size_t>(k)], expected[k]);
    }
    // The reader keeps a colour number outside 1 to 16 as it stands; it is the lookup that yields
    // no colour for it.
    EXPECT_FALSE(MaskFieldColour(44).has_value());
}

TEST(PrintMaskFile, CaptionsAndColoursFollowTheTypeTable)
{
    // Checks the edges of the table. The keyword number is the type less 16, so 17 gives 1 and 26
    // gives 10, with three blanks before the single digits and one before the 10. Type 34 lies
    // just past the end and has an empty caption.
    const struct {
        int type;
        const char* caption;
    } captions[] = {
        {0, "Neue Seite"},     {16, "Schlagwortkombo"},  {17, "Schlagwort   1"}, {25, "Schlagwort   9"},
        {26, "Schlagwort 10"}, {32, "Datensatz-Zähler"}, {33, "Auflage"},        {34, ""}};
    for (const auto& c : captions)
        EXPECT_EQ(MaskFieldCaption(c.type), QString::fromUtf8(c.caption)) << c.type;
    // Colour numbers start at 1 and end at 16. The 0 that an element has by default lies outside
    // this range and gives no colour.
    EXPECT_EQ(MaskFieldColour(1), (MaskColour{0, 0, 0}));
    EXPECT_EQ(MaskFieldColour(9), (MaskColour{192, 192, 192}));
    EXPECT_EQ(MaskFieldColour(16), (MaskColour{255, 255, 255}));
    EXPECT_FALSE(MaskFieldColour(0).has_value());
    EXPECT_FALSE(MaskFieldColour(17).has_value());
}

TEST(PrintMaskFile, WritingMoreThan120ElementsIsRefusedAndLeavesTheFile)
{
    TempDir dir;
    const std::string path = dir.file("voll.pmk");
    // Really holds 121 elements, so the count passed below never exceeds the array. The first
    // write uses just three of them to create a valid file.
    std::vector<MaskField> many(121, Field(mfTitle));
    WritePrintMaskFile(Q(path), MaskSaveMode::SaveAs, QStringLiteral("V"), QStringLiteral("Arial"), 9,
                       many.data(), 3);
    const std::string before = ReadFileBytes(path);
    EXPECT_THROW(WritePrintMaskFile(Q(path), MaskSaveMode::Save, QStringLiteral("V"), QStringLiteral("Arial"),
                                    9, many.data(), 121),
                 engine::Error);
    // Save erases old groups, so the count has to be checked before the file is touched. A check
    // made later would throw as well, but would leave different bytes here.
    EXPECT_EQ(ReadFileBytes(path), before);
}

// --- The global mask and LoadPrintMask -------------------------------------------------------------

class LoadPrintMaskTest : public ::testing::Test {
protected:
    // LoadPrintMask finds its file through the list in Settings, so Settings is created before the
    // mask and, in TearDown, released after it.
    void SetUp() override
    {
        InitSettingsUnit();
        tprintmask::CreatePrintMask();
    }
    void TearDown() override
    {
        tprintmask::FreePrintMask();
        DoneSettingsUnit();
    }
    // Empty bytes create no file but still add the entry, which gives a list entry whose file is
    // missing. Entries count from 1, so the one just added has the index Settings->MaskCount.
    void Register(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.file(name);
        if (!bytes.empty())
            WriteFileBytes(path, bytes);
        Settings->AddPrintMask(Q(path), Q(name));
    }
    // A known mask in PrintMask, to see that failed loads leave it alone.
    void Preload()
    {
        // None of these values equals a read default such as Arial or 9, so a load that falls back
        // to defaults is noticed too. Elements start at index 1, and slot 3 lies behind the count
        // of 2 to show that a failed load does not touch unused slots either.
        PrintMask->MaskFont.setFamily(QStringLiteral("Vorher"));
        PrintMask->MaskFont.setPointSize(17);
        PrintMask->MaskFieldCount = 2;
        PrintMask->MaskFields[1] = Field(mfTitle);
        PrintMask->MaskFields[2] = Text(QStringLiteral("alt"));
        PrintMask->MaskFields[3] = Text(QStringLiteral("dahinter"));
    }
    // Repeats the values of Preload one by one; a change in one of the two needs the same change
    // in the other.
    void ExpectPreloaded()
    {
        EXPECT_EQ(PrintMask->MaskFont.family(), QStringLiteral("Vorher"));
        EXPECT_EQ(PrintMask->MaskFont.pointSize(), 17);
        EXPECT_EQ(PrintMask->MaskFieldCount, 2);
        EXPECT_EQ(PrintMask->MaskFields[1], Field(mfTitle));
        EXPECT_EQ(PrintMask->MaskFields[2], Text(QStringLiteral("alt")));
        EXPECT_EQ(PrintMask->MaskFields[3], Text(QStringLiteral("dahinter")));
    }
    // Belongs to the fixture, so the files exist until the test and TearDown are finished.
    TempDir dir;
};

// The start of a file that passes the type check. It ends inside [PMK-Info], so keys appended
// directly still belong to that group until the first [Feld#...] line.
constexpr char kHead[] = "[PMK-Info]\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\n";

TEST_F(LoadPrintMaskTest, CreateStartsEmptyAndFreeClearsTheGlobal)
{
    ASSERT_NE(PrintMask, nullptr);
    EXPECT_EQ(PrintMask->MaskFieldCount, 0);
    tprintmask::FreePrintMask();
    EXPECT_EQ(PrintMask, nullptr);
    tprintmask::FreePrintMask(); // nothing left to free
    EXPECT_EQ(PrintMask, nullptr);
    tprintmask::CreatePrintMask();
}

TEST_F(LoadPrintMaskTest, LoadsFontCountAndElements)
{
    Register("gut.pmk", std::string(kHead) +
                            "Schriftart=Times New Roman,12\r\nFeldanzahl=2\r\n"
                            "[Feld#1]\r\nTyp=4\r\nInhalt=Titelkombo\r\n[Feld#2]\r\nTyp=1\r\n");
    Preload();
    // Set before the load to show that the elements are filled in place: Typ and the other stored
    // values change, while ListPosition keeps its 9.
    PrintMask->MaskFields[1].ListPosition = 9;
    platform::ScriptedMessageBoxes boxes;
    EXPECT_TRUE(PrintMask->LoadPrintMask(1));
    EXPECT_EQ(PrintMask->MaskFont.family(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(PrintMask->MaskFont.pointSize(), 12);
    EXPECT_EQ(PrintMask->MaskFieldCount, 2);
    EXPECT_EQ(PrintMask->MaskFields[1].Typ, mfTitle);
    EXPECT_EQ(PrintMask->MaskFields[1].ListPosition, 9); // not part of the file
    EXPECT_EQ(PrintMask->MaskFields[2].Typ, mfLineBreak);
}

TEST_F(LoadPrintMaskTest, ADamagedFileIsReportedAndLeavesTheMaskAsItWas)
{
    const struct {
        const char* name;
        std::string bytes; // empty: no file at all
        // Parts of the message texts, in the order in which the boxes must appear. A missing file
        // and a missing type both read as type >ERROR and lead to two boxes; the other cases show
        // one.
        std::vector<const char*> boxes;
    } cases[] = {
        {"missing file",
         "",
         {"Der Druckmaskentyp ist >ERROR und nicht", "Druckmaskentyp nicht feststellbar"}},
        {"no type",
         "[PMK-Info]\r\nFeldanzahl=1\r\n",
         {"Der Druckmaskentyp ist >ERROR und nicht",
          "Sie sollten diese Druckmaske aus dem System entfernen. Name: "}},
        {"other type",
         "[PMK-Info]\r\nPMK-Typ=Einfache Druckmaske\r\nFeldanzahl=1\r\n",
         {"Druckmaske kann nicht mit diesem Editor bearbeitet werden. Der Druckmaskentyp ist >Einfache "
          "Druckmaske und nicht für diesen Editor verwertbar."}},
        {"font without size",
         std::string(kHead) + "Schriftart=Arial\r\nFeldanzahl=1\r\n",
         {"Schriftangabe >Arial<"}},
        {"two commas",
         std::string(kHead) + "Schriftart=Times New Roman,12,5\r\nFeldanzahl=1\r\n",
         {"Schriftangabe >Times New Roman,12,5<"}},
        {"size zero", std::string(kHead) + "Schriftart=Arial,0\r\n", {"Schriftangabe"}},
        {"count no number", std::string(kHead) + "Feldanzahl=zehn\r\n", {"Feldanzahl ungültig"}},
        {"count negative", std::string(kHead) + "Feldanzahl=-3\r\n", {"Feldanzahl ungültig"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".pmk";
        Register(file, c.bytes);
        // Repeated in each pass, so a mask changed by one case cannot carry over into the next.
        Preload();
        platform::ScriptedMessageBoxes boxes;
        for (size_t i = 0; i < c.boxes.size(); ++i) // a second box has only a Cancel button
            boxes.Expect(QString::fromUtf8(c.boxes[i]),
                         i == 0 ? platform::MessageResult::Ok : platform::MessageResult::Cancel);
        // Each pass has added one more entry to the list, so MaskCount is the index of the file
        // registered above.
        EXPECT_FALSE(PrintMask->LoadPrintMask(Settings->MaskCount));
        ExpectPreloaded();
    }
}

TEST_F(LoadPrintMaskTest, MissingTypeShowsTheTypeBoxThenACancelOnlyBoxNamingTheMask)
{
    Register("ohne.pmk", "[PMK-Info]\r\n");
    Preload();
    platform::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral(">ERROR"), platform::MessageResult::Ok)
        .ExpectExact(
            QStringLiteral("Druckmaske unbrauchbar, da Druckmaskentyp nicht feststellbar. Sie sollten diese "
                           "Druckmaske aus dem System entfernen. Name: ohne.pmk"),
            platform::MessageResult::Cancel);
    EXPECT_FALSE(PrintMask->LoadPrintMask(1));
    // Guards the access to the second box in the next line.
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[1].buttons, platform::MessageButtons::Cancel);
    ExpectPreloaded();
}

TEST_F(LoadPrintMaskTest, MoreThan120ElementsAreReportedAndTheFirst120Loaded)
{
    std::string bytes = std::string(kHead) + "Feldanzahl=130\r\n";
    // Writes all 130 groups, so the limit and not a lack of data ends the loading at 120.
    for (int k = 1; k <= 130; ++k)
        bytes += "[Feld#" + std::to_string(k) + "]\r\nTyp=" + std::to_string(k % 34) + "\r\n";
    Register("gross.pmk", bytes);
    platform::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("enthält 130 Felder; eine Druckmaske kann höchstens 120 Felder"),
                 platform::MessageResult::Ok);
    EXPECT_TRUE(PrintMask->LoadPrintMask(1));
    EXPECT_EQ(PrintMask->MaskFieldCount, 120);
    // 120 is the last usable slot because elements count from 1. Its type is 120 - 3 * 34 = 18,
    // which proves that the slot was filled from group 120.
    EXPECT_EQ(PrintMask->MaskFields[120].Typ, 120 % 34);
}

TEST_F(LoadPrintMaskTest, AnEmptyListOrAnIndexOutsideItChangesNothing)
{
    Preload();
    platform::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(PrintMask->LoadPrintMask(1)); // MaskCount 0
    // This file would load without trouble, so the refusals of 0 and 2 come from the index alone:
    // with one entry, 1 is the only valid value.
    Register("gut.pmk", std::string(kHead) + "Feldanzahl=0\r\n");
    EXPECT_FALSE(PrintMask->LoadPrintMask(0));
    EXPECT_FALSE(PrintMask->LoadPrintMask(2));
    ExpectPreloaded();
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(LoadPrintMaskTest, SaveToFileWritesTheMaskItHolds)
{
    Register("gut.pmk", std::string(kHead) +
                            "Schriftart=Courier New,11\r\nFeldanzahl=1\r\n[Feld#1]\r\nTyp=6\r\n"
                            "Inhalt=Band\r\nOpt4=1\r\n");
    platform::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(PrintMask->LoadPrintMask(1));
    const std::string copy = dir.file("kopie.pmk");
    // Font, count and elements come from the mask, but the description is not held there and has
    // to be passed in.
    PrintMask->SaveToFile(Q(copy), MaskSaveMode::SaveAs, QStringLiteral("Kopie"));
    const MaskFileRead read = ReadPrintMaskFile(Q(copy));
    EXPECT_EQ(read.Content.FontName, QStringLiteral("Courier New"));
    EXPECT_EQ(read.Content.FontSize, 11);
    ASSERT_EQ(read.Content.Fields.size(), 1u);
    // The vector read from the file starts at 0 and the mask at 1, so these two are the same
    // element.
    EXPECT_EQ(read.Content.Fields[0], PrintMask->MaskFields[1]);
}

// A size above 200 does not count as damage: the file still reads without a problem, and
// FontSizeReplaced tells the caller to inform the user. A size of 0 is different and makes the
// load fail, as the damaged file cases show.
TEST(PrintMaskFile, AFontSizeAbove200PointsReadsAsTheDefaultSize)
{
    struct Case {
        const char* font;
        int size;      // read
        bool replaced; // with the default, and a message for the user
    } cases[] = {
        {"Arial,1", 1, false},
        {"Arial,200", 200, false},
        {"Arial,201", 9, true},
        {"Arial,2147483647", 9, true},
    };
    TempDir dir;
    const std::string path = dir.file("schrift.pmk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        WriteFileBytes(path, std::string("[PMK-Info]\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\nSchriftart=") +
                                 c.font + "\r\nFeldanzahl=0\r\n");
        const MaskFileRead read = ReadPrintMaskFile(Q(path));
        ASSERT_EQ(read.Problem, MaskFileProblem::None);
        EXPECT_EQ(read.Content.FontSize, c.size);
        EXPECT_EQ(read.FontSizeReplaced, c.replaced);
        if (c.replaced) {
            // The message names the size found in the file, not the 9 that replaces it, which is
            // why StoredFontSize is kept apart from Content.FontSize. The expected number is the
            // text after the comma, so "Arial,201" gives 201.
            EXPECT_EQ(
                MaskFontSizeMessage(read.StoredFontSize, QStringLiteral("Groß")),
                QStringLiteral("Die Schriftgröße ") + QString::fromLatin1(std::strchr(c.font, ',') + 1) +
                    QStringLiteral(" der Druckmaske Groß liegt nicht zwischen 1 und 200 Punkt. Es wird die "
                                   "Schriftgröße 9 Punkt verwendet."));
        }
    }
}

} // namespace
