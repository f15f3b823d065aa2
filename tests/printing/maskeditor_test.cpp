// The generator's working logic: element list editing, the controls stored into an element (the
// print-condition encoding), the condition boxes, file names for masks, and saving with
// registration, checked on the bytes of the written files.
#include "printing/maskeditor.h"

#include "support/program_dir_fixture.h"
#include "common/settings.h"
#include "platform/codepage.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using karto::test::ReadFileBytes;
using karto::test::WriteFileBytes;

// The mask's element types in order.
std::vector<int> Types(const tprintmask& m)
{
    // MaskFields counts its elements from 1, so the loop starts at 1 and includes MaskFieldCount;
    // slots beyond the count are not read.
    std::vector<int> types;
    for (int k = 1; k <= m.MaskFieldCount; ++k)
        types.push_back(m.MaskFields[k].Typ);
    return types;
}

class MaskEditorTest : public ::testing::Test {
protected:
    // A mask of the given types, line `selected` selected.
    void Build(const std::vector<int>& types, int selected)
    {
        // Setting the count to 0 drops the elements of the case before, which lets one test build
        // several masks in turn. The old selection is not reset, so the first Insert into the
        // empty list has to cope with whatever line was selected last.
        mask.MaskFieldCount = 0;
        for (int t : types) {
            // Insert puts the new element behind the selected one and selects it, so inserting in
            // order appends. A failing ASSERT_TRUE returns from Build alone; the test that called
            // it goes on.
            ASSERT_TRUE(editor.Insert(t));
        }
        editor.Select(selected);
        // Insert has set Changed itself. Without this reset the later check on Changed would pass
        // even if the tested action did not set it.
        editor.Changed = false;
    }
    // The editor refers to this mask and keeps no copy, so the mask is declared first: it is
    // constructed before the editor and destroyed after it.
    tprintmask mask;
    MaskEditor editor{mask};
};

// Builds a new mask for each row, runs one editor action and compares type order, selection and
// Changed. A failure names its row, since the fixture is shared by all rows.
TEST_F(MaskEditorTest, InsertDeleteAndMoveKeepListAndSelectionInStep)
{
    struct Case {
        const char* name;
        std::vector<int> before;
        int selected;
        // Lambdas without captures convert to this plain function pointer, so an action can work
        // on nothing but the editor it is given.
        void (*act)(MaskEditor&);
        std::vector<int> after;
        int selectedAfter;
    };
    const Case cases[] = {
        {"insert into empty", {}, 0, [](MaskEditor& e) { e.Insert(mfTitle); }, {mfTitle}, 0},
        {"insert after third of five",
         {3, 4, 5, 6, 7},
         2,
         [](MaskEditor& e) { e.Insert(mfYear); },
         {3, 4, 5, mfYear, 6, 7},
         3},
        {"insert after last", {3, 4}, 1, [](MaskEditor& e) { e.Insert(1); }, {3, 4, 1}, 2},
        {"delete first of three", {3, 4, 5}, 0, [](MaskEditor& e) { e.Delete(); }, {4, 5}, 0},
        {"delete middle", {3, 4, 5}, 1, [](MaskEditor& e) { e.Delete(); }, {3, 5}, 0},
        {"delete last", {3, 4, 5}, 2, [](MaskEditor& e) { e.Delete(); }, {3, 4}, 1},
        {"delete only", {3}, 0, [](MaskEditor& e) { e.Delete(); }, {}, -1},
        {"up", {3, 4, 5}, 2, [](MaskEditor& e) { e.MoveUp(); }, {3, 5, 4}, 1},
        {"up on first", {3, 4, 5}, 0, [](MaskEditor& e) { e.MoveUp(); }, {3, 4, 5}, 0},
        {"down", {3, 4, 5}, 0, [](MaskEditor& e) { e.MoveDown(); }, {4, 3, 5}, 1},
        {"down on last", {3, 4, 5}, 2, [](MaskEditor& e) { e.MoveDown(); }, {3, 4, 5}, 2},
    };
    for (const Case& c : cases) {
        Build(c.before, c.selected);
        c.act(editor);
        EXPECT_EQ(c.after, Types(mask)) << c.name;
        EXPECT_EQ(c.selectedAfter, editor.Selected()) << c.name;
        EXPECT_TRUE(editor.Changed) << c.name << ": also when nothing could move";
    }
}

TEST_F(MaskEditorTest, NewElementsAreBlackPrintedAlwaysWithTheirCaption)
{
    // Three types whose initial contents differ: a text starts with its caption, the keyword
    // combination with its separator, and a numbered keyword is found by its line in the list.
    Build({mfFixedText, mfKeywordCombo, mfKeyword10}, 0);
    const MaskField& text = mask.MaskFields[1];
    EXPECT_EQ(QStringLiteral("Sonstiger Text"), QString(text.Inhalt));
    EXPECT_EQ(1, text.Farbe);
    EXPECT_EQ(1, text.DruckImmer);
    EXPECT_EQ(QStringLiteral(";"), QString(mask.MaskFields[2].Inhalt)) << "the separator";
    EXPECT_EQ(QStringLiteral("Schlagwort 10"), editor.LineText(2));
    // ListPosition counts from 1 like MaskFields, so the third element has 3 although its line is
    // 2.
    EXPECT_EQ(3, mask.MaskFields[3].ListPosition);
}

TEST_F(MaskEditorTest, TheHundredAndTwentiethElementIsTheLast)
{
    Build(std::vector<int>(kMaxMaskFields - 1, mfLineBreak), 5);
    EXPECT_TRUE(editor.Insert(mfTitle));
    EXPECT_EQ(6, editor.Selected());
    // Taken after the insert that fills the mask, so the comparison below shows that the refused
    // one changes neither order nor selection.
    const std::vector<int> full = Types(mask);
    EXPECT_FALSE(editor.Insert(mfTitle));
    EXPECT_EQ(full, Types(mask));
    EXPECT_EQ(6, editor.Selected());
}

// Stores a full set of controls into a year element, checks the encoded fields one by one, then
// reads the controls back and compares them as a whole.
TEST(ElementControls, StoreEncodesThePrintConditionAndReadsBackTheSame)
{
    struct Case {
        const char* name;
        bool oder, und;
        // The two boxes Oder and Und share the one number DruckPrefix2: 0 for neither, 1 for or, 2
        // for and.
        uint8_t prefix2;
    };
    const Case cases[] = {{"none", false, false, 0}, {"or", true, false, 1}, {"and", false, true, 2}};
    for (const Case& c : cases) {
        MaskField f = NewMaskField(mfYear, 1);
        ElementControls in;
        // Kursiv is left off, so the checks below see a set style and a cleared one.
        in.Opt4 = in.Fett = in.Unter = true;
        in.Immer = false;
        in.Prefix = true;
        in.WennInhalt = true;
        in.Feld = 30; // the record counter: type 32
        in.Bed = 3;
        in.Wert = QStringLiteral("-1");
        in.Oder = c.oder;
        in.Und = c.und;
        in.Feld2 = 8;
        in.Bed2 = 1;
        // Longer than the element takes: of the 80 characters 72 are stored, and the rest is
        // dropped without an error.
        in.Wert2 = QString(80, QLatin1Char('9'));
        in.Text = QStringLiteral("ignored for a year");
        StoreControls(in, f);
        EXPECT_EQ(0, f.DruckImmer) << c.name;
        EXPECT_EQ(1, f.DruckPrefix) << c.name;
        // The element keeps the entry number of the field box, not the type. The offset of 2 is
        // added when the print decision is made, so 30 is stored and type 32 is tested.
        EXPECT_EQ(30, f.DruckFeld) << c.name;
        EXPECT_EQ(3, f.DruckBed) << c.name;
        EXPECT_EQ(c.prefix2, f.DruckPrefix2) << c.name;
        EXPECT_EQ(72, QString(f.DruckWert2).size()) << c.name;
        EXPECT_EQ(1, f.Opt4);
        EXPECT_EQ(1, f.Fett);
        EXPECT_EQ(0, f.Kursiv);
        EXPECT_EQ(QStringLiteral("Jahr"), QString(f.Inhalt)) << "only text elements take the text";
        ElementControls back = ControlsOf(f);
        // The expectation is reduced to what the element can give back: Wert2 cut to 72
        // characters, and no Text, because a year shows none. Everything else has to survive the
        // round trip.
        in.Wert2 = in.Wert2.left(72);
        in.Text.clear();
        EXPECT_EQ(in, back) << c.name;
    }
    MaskField combo = NewMaskField(mfKeywordCombo, 1);
    // Emptied by hand, so that the ';' expected below comes from ControlsOf and not from the
    // initial contents of the element.
    combo.Inhalt = QString();
    EXPECT_EQ(QStringLiteral(";"), ControlsOf(combo).Text) << "an empty separator shows as ';'";
}

// In each expected row the boxes agree: Immer stands alone; without Immer at least one of Prefix
// and WennInhalt is on; Oder and Und exclude each other and go with Prefix. A click handler has to
// lead back to such a state, whichever box was clicked.
TEST(ElementControls, ConditionBoxesFollowEachOther)
{
    struct Case {
        const char* name;
        void (*click)(ElementControls&);
        ElementControls before; // the clicked box already shows its new state
        bool immer, prefix, wennInhalt, oder, und;
    };
    // The arguments come in the same order as the five expected flags of a row, so the state
    // before and the state after can be read box against box.
    const auto state = [](bool immer, bool prefix, bool wenn, bool oder, bool und) {
        ElementControls c;
        c.Immer = immer;
        c.Prefix = prefix;
        c.WennInhalt = wenn;
        c.Oder = oder;
        c.Und = und;
        return c;
    };
    // An example: in "condition off clears or/and and turns always on", Prefix has just gone off
    // while Oder is still set. With WennInhalt off as well nothing would decide about printing, so
    // Immer comes on and Oder goes. With WennInhalt on, the same click leaves Immer off.
    const Case cases[] = {
        {"always on clears the others", ImmerClicked, state(true, true, true, true, false), true, false,
         false, false, false},
        {"always off turns the condition on", ImmerClicked, state(false, false, false, false, false), false,
         true, false, false, false},
        {"always off with not-empty leaves the condition", ImmerClicked,
         state(false, false, true, false, false), false, false, true, false, false},
        {"condition off clears or/and and turns always on", PrefixClicked,
         state(false, false, false, true, false), true, false, false, false, false},
        {"condition on turns always off", PrefixClicked, state(true, true, false, false, false), false, true,
         false, false, false},
        {"condition off with not-empty keeps always off", PrefixClicked,
         state(false, false, true, false, true), false, false, true, false, false},
        {"not-empty on without condition turns always off", WennInhaltClicked,
         state(true, false, true, false, false), false, false, true, false, false},
        {"not-empty on with condition leaves always", WennInhaltClicked,
         state(false, true, true, false, false), false, true, true, false, false},
        {"or clears and", OderClicked, state(false, true, false, true, true), false, true, false, true,
         false},
        {"and clears or", UndClicked, state(false, true, false, true, true), false, true, false, false, true},
    };
    for (const Case& c : cases) {
        // The handlers change the controls in place and the table is const, so a copy is clicked.
        ElementControls s = c.before;
        c.click(s);
        EXPECT_EQ(c.immer, s.Immer) << c.name;
        EXPECT_EQ(c.prefix, s.Prefix) << c.name;
        EXPECT_EQ(c.wennInhalt, s.WennInhalt) << c.name;
        EXPECT_EQ(c.oder, s.Oder) << c.name;
        EXPECT_EQ(c.und, s.Und) << c.name;
    }
}

// Entry 0 stands for the element's own field and is the exception to the rule in the test's name.
// For the others, subtracting 2 from a type gives its entry.
TEST(ConditionEntries, FieldBoxEntryKIsTypeKPlusTwo)
{
    const QStringList fields = ConditionFieldEntries();
    // An ASSERT, because the indexes below would run past the end of a shorter list.
    ASSERT_EQ(32, fields.size());
    EXPECT_EQ(QStringLiteral("dieses Feld"), fields[0]);
    EXPECT_EQ(QStringLiteral("Autorenkombo"), fields[1]);
    EXPECT_EQ(QStringLiteral("Schlagwort1"), fields[mfKeyword1 - 2]);
    EXPECT_EQ(QStringLiteral("Schlagwort10"), fields[mfKeyword10 - 2]);
    EXPECT_EQ(QStringLiteral("[Datensatzzähler]"), fields[mfRecordCounter - 2]);
    EXPECT_EQ(QStringLiteral("Auflage"), fields[31]);
    // The position in this list is the mode number stored in DruckBed: 0 equal, 1 greater, 2 less,
    // 3 not equal. Reordering the entries would change the meaning of masks already saved.
    EXPECT_EQ((QStringList{"Gleich", "Größer", "Kleiner", "Ungleich"}), ConditionModeEntries());
}

TEST(MaskFileName, ChecksAndCompletesTypedNames)
{
    struct Case {
        const char* typed;
        const char* accepted; // nullptr: refused
    };
    // An accepted name comes back in lower case and with .pmk added if it has no extension. The
    // part before the dot may have one to eight characters: abcdefgh passes, abcdefghi does not.
    // Wildcards, path separators, a second dot and other extensions are refused, not repaired.
    const Case cases[] = {
        {"karte", "karte.pmk"},
        {"KARTE.PMK", "karte.pmk"},
        {"abcdefgh.pmk", "abcdefgh.pmk"},
        {"abcdefghi.pmk", nullptr},
        {".pmk", nullptr},
        {"karte.pmkx", nullptr},
        {"*.pmk", nullptr},
        {"kar?e.pmk", nullptr},
        {"karte.txt", nullptr},
        {"a.b.pmk", nullptr},
        {"", nullptr},
        {"../x.pmk", nullptr},
        {"sub/x", nullptr},
        {"sub\\x", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> got = CheckMaskFileName(QString::fromUtf8(c.typed));
        if (c.accepted)
            EXPECT_EQ(QString::fromUtf8(c.accepted), got.value_or(QStringLiteral("<refused>"))) << c.typed;
        else
            EXPECT_FALSE(got.has_value()) << c.typed << " -> " << got.value_or(QString()).toStdString();
    }
    EXPECT_EQ(QStringLiteral("Ungültiger Dateiname: >*.pmk<."),
              InvalidMaskFileNameMessage(QStringLiteral("*.pmk")));
}

// --- Saving ------------------------------------------------------------------------------------------

constexpr char kTwoElementFile[] =
    "[PMK-Info]\r\nPMK-Editor-Version=1.00.007\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\n"
    "PMK-Beschreibung=Karte\r\nLeerzeilen-vermeiden=0\r\nSchriftart=Arial,10\r\nFeldanzahl=2\r\n\r\n"
    "[Feld#1]\r\nTyp=3\r\nInhalt=Autorenkombo\r\nOpt1=1\r\nOpt2=0\r\nOpt3=0\r\nOpt4=1\r\nOpt5=0\r\n"
    "Fett=1\r\nKursiv=0\r\nUnter=0\r\nFarbe=10\r\nDruck:Immer=1\r\nDruck:WennInhalt=0\r\n\r\n"
    "[Feld#2]\r\nTyp=2\r\nInhalt=\" und \"\r\nOpt1=0\r\nOpt2=0\r\nOpt3=0\r\nOpt4=0\r\nOpt5=0\r\n"
    "Fett=0\r\nKursiv=0\r\nUnter=0\r\nFarbe=1\r\nDruck:Immer=0\r\nDruck:WennInhalt=0\r\n"
    "Druck:Prefix=1\r\nDruck:Feld=8\r\nDruck:Bed.=1\r\nDruck:Wert=1990\r\nDruck:Prefix2=0\r\n"
    "Druck:Feld2=0\r\nDruck:Bed.2=0\r\nDruck:Wert2=\r\n";

// Builds its mask through MaskEditor and ElementControls, so the saved bytes cover what editing
// stores. kTwoElementFile is the exact file expected for the mask made in SetUp; a change to one
// needs the same change to the other.
class MaskSaveTest : public karto::test::ProgramDirTest {
protected:
    void SetUp() override
    {
        ProgramDirTest::SetUp();
        WriteIni("[Karto]\r\nErsterstart=0\r\n");
        mask.MaskFont.setFamily(QStringLiteral("Arial"));
        mask.MaskFont.setPointSize(10);
        // This editor lasts until the end of SetUp; the elements stay behind in the mask.
        MaskEditor editor(mask);
        editor.Insert(mfAuthors);
        ElementControls authors = ControlsOf(mask.MaskFields[1]);
        authors.Opt1 = authors.Opt4 = authors.Fett = true;
        // Store is given no element number: it writes into the selected one, which is the element
        // just inserted. Inserting the text before this call would send the author options into
        // the wrong element.
        editor.Store(authors);
        // Also works on the selected element: Farbe=10 goes into [Feld#1], while the text inserted
        // next starts with colour 1.
        editor.SetColour(10);
        editor.Insert(mfFixedText);
        ElementControls text = ControlsOf(mask.MaskFields[2]);
        // The blanks at both ends count. In the file the text stands in quotes, and loading has to
        // bring the blanks back.
        text.Text = QStringLiteral(" und ");
        text.Immer = false;
        text.Prefix = true;
        text.Feld = 8; // the year
        text.Bed = 1;
        text.Wert = QStringLiteral("1990");
        editor.Store(text);
    }
    QString Path(const std::string& name) const { return QString::fromStdString(progDir + "/" + name); }
    tprintmask mask;
};

TEST_F(MaskSaveTest, SaveAsWritesTheFileThenRegistersIt)
{
    // The result is the mask's place in the registered list, counted from 1, the same number
    // LoadPrintMask takes below.
    const int index = SaveMaskAsNew(mask, Path("karte.pmk"), QStringLiteral("Karte"));
    EXPECT_EQ(1, index);
    EXPECT_EQ(kTwoElementFile, ReadFileBytes(progDir + "/karte.pmk"));
    EXPECT_NE(std::string::npos, Ini().find("Dateien=1\r\nDatei1=" + progDir + "/karte.pmk/Karte\r\n"))
        << Ini();

    // Loaded back into the shared mask, it is what was saved.
    tprintmask::CreatePrintMask();
    ASSERT_TRUE(PrintMask->LoadPrintMask(1));
    ASSERT_EQ(2, PrintMask->MaskFieldCount);
    for (int k = 1; k <= 2; ++k) {
        MaskField expected = mask.MaskFields[k];
        // The file has no key for ListPosition, so the loaded value is taken over and the
        // comparison covers the rest of the element.
        expected.ListPosition = PrintMask->MaskFields[k].ListPosition;
        EXPECT_EQ(expected, PrintMask->MaskFields[k]) << k;
    }
    tprintmask::FreePrintMask();
}

// The old file has four elements, the new mask two. [Feld#3] and [Feld#4] have to disappear,
// because they would otherwise remain as leftovers behind Feldanzahl=2, while the group [Notiz],
// which is not part of a mask, keeps its text.
TEST_F(MaskSaveTest, SaveOverTheRegisteredFileDropsTheElementsBeyondTheNewCount)
{
    std::string old = "[PMK-Info]\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\nFeldanzahl=4\r\n";
    for (int k = 1; k <= 4; ++k)
        old += "[Feld#" + std::to_string(k) + "]\r\nTyp=4\r\n";
    old += "[Notiz]\r\nText=bleibt\r\n";
    WriteFileBytes(progDir + "/karte.pmk", old);
    Settings->AddPrintMask(Path("karte.pmk"), QStringLiteral("Karte"));
    SaveRegisteredMask(mask, 1);
    std::string expected = kTwoElementFile;
    const std::string noBlankLines = "Leerzeilen-vermeiden=0\r\n";
    // Saving over a registered file does not write this key, unlike saving as a new one, so it is
    // taken out of the expected bytes.
    expected.erase(expected.find(noBlankLines), noBlankLines.size());
    // The unknown group stays where it was, the mask's groups follow it.
    const std::string info = expected.substr(0, expected.find("[Feld#1]"));
    const std::string elements = expected.substr(expected.find("[Feld#1]"));
    EXPECT_EQ("[Notiz]\r\nText=bleibt\r\n\r\n" + info + elements, ReadFileBytes(progDir + "/karte.pmk"));
}

// Three failures in turn: a mask that could not be read back, a missing directory and a full list.
// Each has to throw engine::Error and leave no new file and no new entry.
TEST_F(MaskSaveTest, FailuresLeaveFileAndListAsTheyWere)
{
    // A mask that would not come back: a font name with a comma cuts the size text.
    tprintmask badFont = mask;
    // The font is written as name and size parted by a comma, as in Arial,10; with this family the
    // line would hold two commas.
    badFont.MaskFont.setFamily(QStringLiteral("Sans, Fett"));
    WriteFileBytes(progDir + "/alt.pmk", "[PMK-Info]\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\n");
    Settings->AddPrintMask(Path("alt.pmk"), QStringLiteral("Alt"));
    // Taken after alt.pmk is registered, so that a difference later on can come from the failed
    // saves alone.
    const std::string iniBefore = Ini();
    EXPECT_THROW(SaveRegisteredMask(badFont, 1), engine::Error);
    EXPECT_THROW(SaveMaskAsNew(badFont, Path("neu.pmk"), QStringLiteral("Neu")), engine::Error);
    EXPECT_EQ("[PMK-Info]\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\n", ReadFileBytes(progDir + "/alt.pmk"));
    EXPECT_FALSE(std::filesystem::exists(progDir + "/neu.pmk"));

    // A directory that does not exist.
    try {
        // A try block and not EXPECT_THROW, because the message is checked too: it has to name the
        // path that could not be written.
        SaveMaskAsNew(mask, Path("fehlt/neu.pmk"), QStringLiteral("Neu"));
        ADD_FAILURE() << "no error";
    } catch (const engine::Error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("fehlt/neu.pmk")) << e.what();
    }
    EXPECT_EQ(1, Settings->MaskCount);
    EXPECT_EQ(iniBefore, Ini());

    // The thirtieth is the last.
    for (int i = 2; i <= kMaxPrintMasks; ++i)
        Settings->AddPrintMask(Path("m" + std::to_string(i) + ".pmk"), QStringLiteral("M"));
    // alt.pmk is number 1 and the loop adds 2 to kMaxPrintMasks, so there is no place left. The
    // mask itself is valid; the refusal is due to the list alone.
    EXPECT_THROW(SaveMaskAsNew(mask, Path("neu.pmk"), QStringLiteral("Neu")), engine::Error);
    EXPECT_EQ(kMaxPrintMasks, Settings->MaskCount);
    EXPECT_FALSE(std::filesystem::exists(progDir + "/neu.pmk"));
}

} // namespace
