// The print-mask generator, the print-mask manager and the preview window driven through their
// handlers as a user would: building a mask, saving it as a new registered file and printing with
// it, the questions when a changed mask is left, damaged files, the 30-mask list, stepping through
// the preview's records, the menu commands, and the manager's list editing with Ctrl-delete.
#include "printing/druckman.h"
#include "printing/fcolor.h"
#include "printing/innerrec.h"
#include "printing/maskcommands.h"
#include "printing/pmk_save.h"
#include "printing/preview.h"
#include "printing/printjob.h"
#include "printing/printmask.h"
#include "printing/t_pmk.h"

#include "common/filelists.h"
#include "common/literaturetable.h"
#include "common/settings.h"
#include "core/mainform.h"
#include "platform/bevelpanel.h"
#include "platform/ttable.h"
#include "support/file_bytes.h"
#include "support/program_dir_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using karto::test::ReadFileBytes;
using karto::test::WhenModalShows;
using karto::test::WriteFileBytes;
using platform::MessageResult;

// A valid mask file of one title element.
std::string MaskFile(const std::string& description)
{
    // Options, styles and print conditions are left out; a mask loads without these keys. Type 4
    // is the title, shown in the element list as "Titelkombo".
    return "[PMK-Info]\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\nPMK-Beschreibung=" + description +
           "\r\nSchriftart=Arial,9\r\nFeldanzahl=1\r\n[Feld#1]\r\nTyp=4\r\nInhalt=Titelkombo\r\n";
}

// The windows work on the shared objects PrintMask, RecordSlots and Settings, so each test gets
// its own set of the first two together with a program directory of its own.
class MaskFormsTest : public karto::test::ProgramDirTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the calls after it work with the program directory
        // it has set up.
        ProgramDirTest::SetUp();
        GetProgramDirectory(); // as the program does at its start
        tprintmask::CreatePrintMask();
        TInnerrec::CreateRecordSlots();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, the base fixture last.
        TInnerrec::FreeRecordSlots();
        tprintmask::FreePrintMask();
        ProgramDirTest::TearDown();
    }
    std::string File(const std::string& name) const { return progDir + "/" + name; }
    // KARTO.INI and Settings with these masks (each file written as a valid mask).
    void RegisterMasks(const std::vector<std::string>& names)
    {
        // The list is written as text and then read in, so that Settings gets it as it does from a
        // real KARTO.INI. Entries count from 1 and join path and description with '/'; the
        // description is the bare file name here.
        std::string ini =
            "[Karto]\r\nErsterstart=0\r\n\r\n[Druckmasken]\r\nDateien=" + std::to_string(names.size()) +
            "\r\n";
        for (size_t i = 0; i < names.size(); ++i) {
            WriteFileBytes(File(names[i] + ".pmk"), MaskFile(names[i]));
            ini += "Datei" + std::to_string(i + 1) + "=" + File(names[i] + ".pmk") + "/" + names[i] + "\r\n";
        }
        WriteIni(ini);
        // With an empty list there are no entries to read, so the check is left out.
        if (!names.empty()) {
            ASSERT_TRUE(ReadIniSection("Druckmasken"));
        }
    }
    // The constructor loads the first registered mask, so KARTO.INI and the mask files have to be
    // in place before this call. The two fonts differ in size, which shows that the second one is
    // given to a new mask.
    std::unique_ptr<TTextpmkdialog> Generator()
    {
        return std::make_unique<TTextpmkdialog>(nullptr, QFont(QStringLiteral("Arial"), 9),
                                                QFont(QStringLiteral("Arial"), 10));
    }
    static void Insert(TTextpmkdialog& g, int type)
    {
        // The rows of the type list follow the type numbers, so the type serves as the row.
        g.ListBox1->setCurrentRow(type);
        g.BitBtn1Click();
    }
    // The save dialog, once it shows, takes name and description (empty name: cancelled).
    static void AnswerSaveDialog(const QString& name, const QString& description)
    {
        // Has to be called before the action that opens the dialog, since that action does not
        // return until the dialog is closed. The answer runs after this function has ended, which
        // is why the texts are captured by value.
        WhenModalShows<TPmksavedialog>([name, description](TPmksavedialog& d) {
            if (name.isEmpty()) {
                d.CancelBtn->click();
                return;
            }
            d.pmk_name->setText(name);
            d.Aliasedit->setText(description);
            d.OKBtn->click();
        });
    }
};

// --- Generator -----------------------------------------------------------------------------------

TEST_F(MaskFormsTest, WithoutMasksTheGeneratorStartsOnAnEmptyMask)
{
    // No masks are registered. Entry 0 of the mask choice is the empty mask, so registered mask n
    // is found at entry n.
    WriteIni("[Karto]\r\nErsterstart=0\r\n");
    auto g = Generator();
    EXPECT_EQ(0, g->ComboBox3->currentIndex());
    EXPECT_EQ(QStringLiteral("Leere Druckmaske"), g->ComboBox3->currentText());
    EXPECT_EQ(0, g->ListBox2->count());
    // Without an element there is nothing to delete or to set: the boxes are locked, with "always"
    // shown as checked.
    EXPECT_FALSE(g->BitBtn2->isEnabled());
    EXPECT_TRUE(g->CheckBox1->isChecked());
    EXPECT_FALSE(g->CheckBox1->isEnabled());
    EXPECT_EQ(34, g->ListBox1->count());
    EXPECT_EQ(QStringLiteral("Arial, 10 Punkt."), g->Label12->text()) << "the record-editor font";
}

// Follows one mask through its whole life: built by handler calls, saved under a new name, saved
// again over the same file, and loaded by a second generator. The clicks work on the element
// inserted last, so their order decides where a setting goes.
TEST_F(MaskFormsTest, AMaskBuiltInTheGeneratorIsSavedRegisteredAndReadBack)
{
    WriteIni("[Karto]\r\nErsterstart=0\r\n");
    auto g = Generator();
    Insert(*g, mfAuthors);
    g->CheckBox2->click(); // bold
    g->ChooseColour(13);   // blue
    Insert(*g, mfFixedText);
    g->Edit2->setText(QStringLiteral(": "));
    // The text is set from code, so refreshmem, which takes the controls into the element, is
    // called by hand, and Edit2Exit stands for leaving the edit.
    g->refreshmem();
    g->Edit2Exit();
    Insert(*g, mfYear);
    g->CheckBox1->click(); // no longer always: the condition on this field
    // Mode 1 is "greater", and the field box stays on entry 0, the element's own field: the year
    // is printed if it is above 1990. In the file this gives Druck:Feld=0, Druck:Bed.=1 and
    // Druck:Wert=1990, and Druck:Prefix=1 because "always" was switched off.
    g->ComboBox2->setCurrentIndex(1);
    g->Edit1->setText(QStringLiteral("1990"));
    g->refreshmem();
    EXPECT_EQ((QStringList{"Autorenkombo", ": ", "Jahr"}),
              (QStringList{g->ListBox2->item(0)->text(), g->ListBox2->item(1)->text(),
                           g->ListBox2->item(2)->text()}));
    EXPECT_TRUE(g->ComboBox1->isEnabled()) << "the condition's controls follow '...wenn '";
    EXPECT_FALSE(g->ComboBox5->isEnabled());

    // Typed in capitals and without an extension; the file is expected as meine.pmk.
    AnswerSaveDialog(QStringLiteral("MEINE"), QStringLiteral("Meine Maske"));
    EXPECT_TRUE(g->BitBtn7Click());
    EXPECT_FALSE(g->MaskChanged());
    // After saving, the generator no longer stands on the empty mask: the new file is registered
    // mask 1 and is selected in the choice, so a plain save goes into it.
    EXPECT_EQ(1, g->LoadedMaskIndex);
    EXPECT_EQ(QStringLiteral("Meine Maske"), g->ComboBox3->currentText());
    const std::string written = ReadFileBytes(File("meine.pmk"));
    EXPECT_EQ("[PMK-Info]\r\nPMK-Editor-Version=1.00.007\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\n"
              "PMK-Beschreibung=Meine "
              "Maske\r\nLeerzeilen-vermeiden=0\r\nSchriftart=Arial,10\r\nFeldanzahl=3\r\n\r\n"
              "[Feld#1]\r\nTyp=3\r\nInhalt=Autorenkombo\r\nOpt1=0\r\nOpt2=0\r\nOpt3=0\r\nOpt4=0\r\nOpt5=0\r\n"
              "Fett=1\r\nKursiv=0\r\nUnter=0\r\nFarbe=13\r\nDruck:Immer=1\r\nDruck:WennInhalt=0\r\n\r\n"
              "[Feld#2]\r\nTyp=2\r\nInhalt=\": \"\r\nOpt1=0\r\nOpt2=0\r\nOpt3=0\r\nOpt4=0\r\nOpt5=0\r\n"
              "Fett=0\r\nKursiv=0\r\nUnter=0\r\nFarbe=1\r\nDruck:Immer=1\r\nDruck:WennInhalt=0\r\n\r\n"
              "[Feld#3]\r\nTyp=10\r\nInhalt=Jahr\r\nOpt1=0\r\nOpt2=0\r\nOpt3=0\r\nOpt4=0\r\nOpt5=0\r\n"
              "Fett=0\r\nKursiv=0\r\nUnter=0\r\nFarbe=1\r\nDruck:Immer=0\r\nDruck:WennInhalt=0\r\n"
              "Druck:Prefix=1\r\nDruck:Feld=0\r\nDruck:Bed.=1\r\nDruck:Wert=1990\r\nDruck:Prefix2=0\r\n"
              "Druck:Feld2=0\r\nDruck:Bed.2=0\r\nDruck:Wert2=\r\n",
              written);
    EXPECT_NE(std::string::npos, Ini().find("Datei1=" + File("meine.pmk") + "/Meine Maske\r\n")) << Ini();

    // Saving again over the registered file keeps its bytes, apart from the "save as" key.
    EXPECT_TRUE(g->BitBtn6Click());
    std::string saved = written;
    const std::string key = "Leerzeilen-vermeiden=0\r\n";
    saved.erase(saved.find(key), key.size());
    EXPECT_EQ(saved, ReadFileBytes(File("meine.pmk")));

    // A new generator loads it as it was built.
    g.reset();
    // The first generator is gone by now, so what is shown here can come from the registered file
    // alone.
    auto again = Generator();
    EXPECT_EQ(1, again->ComboBox3->currentIndex());
    ASSERT_EQ(3, again->ListBox2->count());
    again->ListBox2->setCurrentRow(0);
    // Calls the handler that brings the selected element into the controls; the checks below read
    // the controls, not the mask.
    again->ListBox2Click();
    EXPECT_TRUE(again->CheckBox2->isChecked());
    // Colour number 13, chosen above, read back from the file and shown as its RGB value.
    EXPECT_EQ(QColor(0, 0, 255), again->Shape1->Fill());
    // Loading a mask and looking at an element are not changes, so leaving would ask nothing.
    EXPECT_FALSE(again->MaskChanged());
}

// Takes a mask from the generator to paper: it is built and registered, loaded again by PrintJob
// and run over a table of two records, first into a PDF whose text is extracted, then into a text
// file compared byte for byte.
TEST_F(MaskFormsTest, AMaskBuiltInTheGeneratorPrintsThroughThePrintJobToPaperAndText)
{
    WriteIni("[Karto]\r\nErsterstart=0\r\n");
    Settings->TempDir = QString::fromStdString(progDir);
    session.CreateTable(File("lit.dbf"), LiteratureTable(), true);
    {
        // The inner block ends this cursor before TTable opens the same file below.
        auto cursor = session.Open(File("lit.dbf"));
        for (const char* r : {"Muster, Anna|Pflanzen am See", "Beispiel, Bernd|Ufer und Wasser"}) {
            const QStringList parts = QString::fromUtf8(r).split(QLatin1Char('|'));
            cursor->Append();
            cursor->SetField("AUTOR", engine::Value::Text(parts[0].toStdString()));
            cursor->SetField("TITEL", engine::Value::Text(parts[1].toStdString()));
            cursor->Post();
        }
    }
    auto g = Generator();
    Insert(*g, mfAuthors);
    g->CheckBox2->click();
    g->ChooseColour(10);
    Insert(*g, mfFixedText);
    g->Edit2->setText(QStringLiteral(":"));
    g->refreshmem();
    g->CheckBox10->click(); // a space after it
    Insert(*g, mfTitle);
    // Ends the record's line. The mask holds authors, ":" with a space, title and line break,
    // which gives "Muster, Anna: Pflanzen am See" for the first record.
    Insert(*g, mfLineBreak);
    AnswerSaveDialog(QStringLiteral("karte"), QStringLiteral("Karte"));
    ASSERT_TRUE(g->BitBtn7Click());

    TTable table(session);
    table.SetTableName(File("lit.dbf"));
    table.Open();
    const std::string pdf = File("karte.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A4));
    PrintJob job(table);
    // 0 leads to the first registered mask here, whereas LoadPrintMask of the shared mask counts
    // from 1.
    ASSERT_TRUE(job.loadprintmask(0));
    RecordWriterParams params;
    // The writer is given pointers: to the job's own mask, which therefore has to be loaded first,
    // and to the printer. Both have to outlive the writer.
    params.Mask = &job.Mask;
    params.Printer = &printer;
    auto writer = MakeRecordWriter(OutputTarget::Printer, params);
    ASSERT_EQ(PrintJobOutcome::Completed, job.Run(PrintScope::AllRecords, *writer, QStringLiteral("Karte")));
    std::string text;
    // Needs the program pdftotext on the machine. The option -layout keeps words printed side by
    // side on one line, and "-" sends the text to standard output.
    ASSERT_EQ(0, karto::test::RunCommand("pdftotext -layout '" + pdf + "' -", &text));
    // Blank lines and indentation between the records depend on the page layout, so the pattern
    // allows them; within a line the text has to match exactly.
    EXPECT_TRUE(std::regex_search(
        text, std::regex("Muster, Anna: Pflanzen am See\\s*\n\\s*Beispiel, Bernd: Ufer und Wasser\\s")))
        << text;

    // The same mask into a Windows text file: one line per record.
    table.First();
    PrintJob textJob(table);
    ASSERT_TRUE(textJob.loadprintmask(0));
    RecordWriterParams textParams;
    // This target needs a file name and no printer.
    textParams.Mask = &textJob.Mask;
    textParams.OutputFileName = QString::fromStdString(File("karte.txt"));
    auto textWriter = MakeRecordWriter(OutputTarget::WindowsText, textParams);
    // Run takes the writer by reference, so a null pointer has to be caught before it is
    // dereferenced.
    ASSERT_NE(nullptr, textWriter);
    ASSERT_EQ(PrintJobOutcome::Completed,
              textJob.Run(PrintScope::AllRecords, *textWriter, QStringLiteral("Karte")));
    // Lines end with CR LF, and the bold type and the colour of the authors leave no trace in
    // plain text.
    EXPECT_EQ("Muster, Anna: Pflanzen am See\r\nBeispiel, Bernd: Ufer und Wasser\r\n",
              ReadFileBytes(File("karte.txt")));
}

// Goes through the answers to the save question in one window: Cancel, Yes with the save dialog
// cancelled, Yes with a completed save, and No. The steps build on each other, since the edits
// kept by one are what the next one asks about.
TEST_F(MaskFormsTest, LeavingAChangedMaskAsksAndNothingIsLostUnasked)
{
    RegisterMasks({"karte"});
    const std::string karteBefore = ReadFileBytes(File("karte.pmk"));
    auto g = Generator();
    // Shown, because closing is checked through isVisible below.
    g->show();
    g->ComboBox3->setCurrentIndex(0);
    g->ComboBox3Click(); // an empty mask, unchanged: no question
    Insert(*g, mfTitle);
    Insert(*g, mfLineBreak);

    // Cancel when another mask is chosen: the edited mask stays, in the list and in the choice.
    boxes.Expect(QStringLiteral("Abspeichern?"), MessageResult::Cancel);
    g->ComboBox3->setCurrentIndex(1);
    g->ComboBox3Click();
    // The choice already stood on entry 1 when the question came up, so Cancel has to set it back
    // to 0. Otherwise the choice would name a mask other than the one being edited.
    EXPECT_EQ(0, g->ComboBox3->currentIndex());
    EXPECT_EQ(2, g->ListBox2->count());
    EXPECT_TRUE(g->MaskChanged());

    // Yes on closing, then Cancel in the save dialog: the window stays open with the edits.
    boxes.Expect(QStringLiteral("Abspeichern?"), MessageResult::Yes);
    // An empty name makes the helper press Cancel. The mask is then still unsaved, so the message
    // follows and the window must not close.
    AnswerSaveDialog(QString(), QString());
    boxes.ExpectExact(QStringLiteral("Druckmaske nicht gespeichert!"), MessageResult::Ok);
    g->BitBtn5->click();
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(2, g->Editor().Count());
    EXPECT_TRUE(g->MaskChanged());

    // Yes when another mask is chosen: the new mask is saved first, then the chosen one loads
    // and its file is untouched.
    boxes.Expect(QStringLiteral("Abspeichern?"), MessageResult::Yes);
    AnswerSaveDialog(QStringLiteral("neu.pmk"), QStringLiteral("Neu"));
    g->ComboBox3->setCurrentIndex(1);
    g->ComboBox3Click();
    // The new mask is appended as number 2, so "karte" remains number 1 and the entry chosen
    // before the save still means the same file.
    EXPECT_EQ(2, Settings->MaskCount);
    EXPECT_TRUE(fs::exists(File("neu.pmk")));
    EXPECT_EQ(1, g->ComboBox3->currentIndex());
    EXPECT_EQ(1, g->LoadedMaskIndex);
    ASSERT_EQ(1, g->ListBox2->count());
    EXPECT_EQ(QStringLiteral("Titelkombo"), g->ListBox2->item(0)->text());
    EXPECT_EQ(karteBefore, ReadFileBytes(File("karte.pmk")));

    // "Nach unten" on the last element moves nothing but counts as a change.
    g->BitBtn4Click();
    EXPECT_TRUE(g->MaskChanged());
    // With No the window closes and the change is dropped: the file still has the bytes read at
    // the start.
    boxes.Expect(QStringLiteral("Abspeichern?"), MessageResult::No);
    g->BitBtn5->click();
    EXPECT_FALSE(g->isVisible());
    EXPECT_EQ(karteBefore, ReadFileBytes(File("karte.pmk")));
}

// Meets a mask that cannot be loaded in two places: when it is chosen while a good one is open,
// and when it is the first one the constructor tries.
TEST_F(MaskFormsTest, ADamagedMaskLeavesTheEditedMaskAndItsChoiceAlone)
{
    RegisterMasks({"karte", "kaputt"});
    // Overwrites the valid file RegisterMasks has written. The entry stays registered; what does
    // not fit is the type in the file, which the message quotes.
    WriteFileBytes(File("kaputt.pmk"), "[PMK-Info]\r\nPMK-Typ=Einfache Druckmaske\r\n");
    auto g = Generator();
    ASSERT_EQ(1, g->LoadedMaskIndex);
    boxes.Expect(QStringLiteral("Der Druckmaskentyp ist >Einfache Druckmaske"), MessageResult::Ok);
    g->ComboBox3->setCurrentIndex(2);
    g->ComboBox3Click();
    EXPECT_EQ(1, g->ComboBox3->currentIndex()) << "saving must not go into the damaged file";
    EXPECT_EQ(1, g->LoadedMaskIndex);
    ASSERT_EQ(1, g->ListBox2->count());
    EXPECT_EQ(QStringLiteral("Titelkombo"), g->ListBox2->item(0)->text());

    // Opening on a damaged first mask starts with an empty one.
    g.reset();
    // Nothing in this file can be read as a type, so the message shows ERROR in its place.
    WriteFileBytes(File("karte.pmk"), "kein INI\x01\x02");
    boxes.Expect(QStringLiteral("Druckmaskentyp ist >ERROR"), MessageResult::Ok);
    boxes.Expect(QStringLiteral("Druckmaske unbrauchbar"), MessageResult::Cancel);
    // Both messages come up inside the constructor, so they are announced before the generator is
    // created.
    auto fresh = Generator();
    EXPECT_EQ(0, fresh->ComboBox3->currentIndex());
    EXPECT_EQ(0, fresh->LoadedMaskIndex);
    EXPECT_EQ(0, fresh->ListBox2->count());
}

// Ticking a box stores the controls into the element, and the text edit is one of them. The edit
// holds less than the 150 characters, so taking its contents over unasked would shorten the
// element's text.
TEST_F(MaskFormsTest, ATextLongerThanTheEditTakesStaysWholeThroughEditingAndSaving)
{
    RegisterMasks({"lang"});
    const std::string longText(150, 'x');
    WriteFileBytes(File("lang.pmk"), "[PMK-Info]\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\nFeldanzahl=2\r\n"
                                     "[Feld#1]\r\nTyp=16\r\nInhalt=;\r\n[Feld#2]\r\nTyp=2\r\nInhalt=" +
                                         longText + "\r\n");
    auto g = Generator();
    g->ListBox2->setCurrentRow(1);
    g->ListBox2Click();
    g->CheckBox3->click(); // italic: the controls are stored into the element
    EXPECT_TRUE(g->BitBtn6Click());
    // "Inhalt=" before the text and the next key after it pin down both ends, so the 150
    // characters have to be there without addition.
    EXPECT_NE(std::string::npos, ReadFileBytes(File("lang.pmk")).find("Inhalt=" + longText + "\r\nOpt1"));
}

TEST_F(MaskFormsTest, ThirtyMasksAreTheMostTheGeneratorRegisters)
{
    std::vector<std::string> names;
    for (int i = 1; i <= kMaxPrintMasks; ++i)
        names.push_back("m" + std::to_string(i));
    RegisterMasks(names);
    const std::string iniBefore = Ini();
    auto g = Generator();
    // Goes to the empty mask, so that saving it would need a new entry in the full list.
    g->ComboBox3->setCurrentIndex(0);
    g->ComboBox3Click();
    Insert(*g, mfTitle);
    boxes.Expect(QStringLiteral("höchstens 30 Druckmasken"), MessageResult::Ok);
    // No answer to the save dialog is prepared: the refusal has to come before the dialog opens.
    // The mask still counts as changed afterwards, so its edits are not lost without a question.
    EXPECT_FALSE(g->BitBtn7Click());
    EXPECT_EQ(kMaxPrintMasks, Settings->MaskCount);
    EXPECT_EQ(iniBefore, Ini());
    EXPECT_TRUE(g->MaskChanged());
}

TEST(ColourPicker, ClosingTakesTheFramedSwatch)
{
    struct Case {
        uint8_t start;
        int click; // 0: none
        uint8_t chosen;
    };
    // A start number without a swatch, such as 0 or 200, falls back to swatch 1, and closing
    // without a click then returns 1. A valid start such as 5 comes back unchanged, and a click
    // replaces it: 3 becomes 16.
    const Case cases[] = {{5, 0, 5}, {0, 0, 1}, {200, 0, 1}, {3, 16, 16}};
    for (const Case& c : cases) {
        Tfontcolor picker(nullptr, QFont(QStringLiteral("Arial"), 9));
        picker.ColourNumber = c.start;
        picker.show(); // frames the swatch of ColourNumber
        if (c.click)
            picker.SwatchClick(c.click);
        picker.BitBtn1->click();
        EXPECT_EQ(c.chosen, picker.ColourNumber) << int(c.start);
        // The number and the colour value are two separate results and have to agree after
        // closing.
        EXPECT_EQ(MaskColourOf(c.chosen), picker.ColourValue) << int(c.start);
    }
}

// With a table as its source the preview shows one record and moves the table along with it;
// without one it shows the built-in samples and the stepping keys do nothing. Both previews fill
// the same shared RecordSlots, so the second replaces what the first has loaded.
TEST_F(MaskFormsTest, ThePreviewStepsThroughTheRecordsOfItsSourceOrShowsTheSamples)
{
    engine::TableDef def = LiteratureTable();
    session.CreateTable(File("lit.dbf"), def, true);
    {
        auto cursor = session.Open(File("lit.dbf"));
        for (const char* title : {"Eins", "Zwei", "Drei", "Vier"}) {
            cursor->Append();
            cursor->SetField("TITEL", engine::Value::Text(title));
            cursor->Post();
        }
    }
    TTable table(session);
    table.SetTableName(File("lit.dbf"));
    table.Open();
    table.First();
    table.Next();
    table.Next();
    // Reads slot 1 anew at each call, the one slot in use while a source is set. Trimming keeps
    // blanks at the ends of the field from mattering in the comparison.
    const auto title = [] { return QString(RecordSlots->Slots[1].Title).trimmed(); };

    // The table was moved to its third record before this; the preview has to start there and not
    // at the first.
    TPreviewdialog preview(nullptr, QFont(QStringLiteral("Arial"), 9), &table);
    preview.show();
    EXPECT_FALSE(preview.Panel1->isHidden());
    EXPECT_EQ(1, RecordSlots->SlotCount);
    EXPECT_EQ(QStringLiteral("Drei"), title()) << "the record the source shows";
    struct Step {
        Qt::Key key; // ignored for a button
        QPushButton* button;
        const char* title;
    };
    // Each step starts from where the one before ended, from "Drei": Button4 goes to the last
    // record, F5 one back, Button1 to the first, F7 one on, Button2 one back, Button3 one on.
    // Reordering the steps changes the expected titles.
    const Step steps[] = {
        {Qt::Key_unknown, preview.Button4, "Vier"}, {Qt::Key_F5, nullptr, "Drei"},
        {Qt::Key_unknown, preview.Button1, "Eins"}, {Qt::Key_F7, nullptr, "Zwei"},
        {Qt::Key_unknown, preview.Button2, "Eins"}, {Qt::Key_unknown, preview.Button3, "Zwei"}};
    for (const Step& s : steps) {
        if (s.button)
            s.button->click();
        else
            QTest::keyClick(&preview, s.key);
        EXPECT_EQ(QString::fromUtf8(s.title), title()) << s.title;
        EXPECT_EQ(QString::fromUtf8(s.title),
                  table.FieldByName(QStringLiteral("TITEL"))->AsString().trimmed())
            << "the source moves with the preview";
    }

    TPreviewdialog samples(nullptr, QFont(QStringLiteral("Arial"), 9), nullptr);
    samples.show();
    EXPECT_TRUE(samples.Panel1->isHidden());
    EXPECT_EQ(kRecordSlotCount, RecordSlots->SlotCount);
    EXPECT_EQ(SampleRecord(1).Title, RecordSlots->Slots[1].Title);
    QTest::keyClick(&samples, Qt::Key_F7); // nothing to step through
    // The count is unchanged, so the key did not replace the samples by a single record.
    EXPECT_EQ(kRecordSlotCount, RecordSlots->SlotCount);
    QTest::keyClick(&samples, Qt::Key_Escape);
    EXPECT_FALSE(samples.isVisible());
}

TEST_F(MaskFormsTest, TheMenuCommandsOpenTheGeneratorAndTheManager)
{
    WriteIniWithDatabases({progDir + "/lit.dbf/Literatur"});
    // The mask is not passed to the INI helper above; it just lies in the program directory, and
    // both windows are expected to list it by its description.
    WriteFileBytes(File("karte.pmk"), MaskFile("Karte"));
    TMainForm form(session);
    // The menu entries are disabled until InstallPrintMaskCommands connects them, so a form
    // without that call offers no print-mask windows.
    EXPECT_FALSE(form.Druckmaskengenerator1->isEnabled());
    InstallPrintMaskCommands(form);
    ASSERT_TRUE(form.Druckmaskengenerator1->isEnabled());
    ASSERT_TRUE(form.Druckmaskenmanager1->isEnabled());
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+T")), form.Druckmaskengenerator1->shortcut());

    // Set inside the dialogs and checked at the end. If a window did not open, its flag would stay
    // false and the test would fail.
    bool generator = false, manager = false;
    // trigger returns after the dialog is closed, so the callback has to close it, and the flag
    // captured by reference is still alive when it runs.
    WhenModalShows<TTextpmkdialog>([&generator](TTextpmkdialog& g) {
        generator = g.ComboBox3->currentText() == QStringLiteral("Karte");
        g.BitBtn5->click();
    });
    form.Druckmaskengenerator1->trigger();
    WhenModalShows<TDruckmaskenmanager1>([&manager](TDruckmaskenmanager1& m) {
        manager = m.RowCount() == 1;
        m.OKBtn->click();
    });
    form.Druckmaskenmanager1->trigger();
    EXPECT_TRUE(generator);
    EXPECT_TRUE(manager);
}

// --- Manager -------------------------------------------------------------------------------------

class MaskManagerTest : public MaskFormsTest {
protected:
    // Three masks in a known order, with file name and description alike. The INI text is kept to
    // show later what Cancel restores.
    void SetUp() override
    {
        MaskFormsTest::SetUp();
        RegisterMasks({"eins", "zwei", "drei"});
        iniBefore = Ini();
    }
    std::unique_ptr<TDruckmaskenmanager1> Manager()
    {
        return std::make_unique<TDruckmaskenmanager1>(nullptr, QFont(QStringLiteral("Arial"), 9));
    }
    // Joins path and description with '/', the form of an entry in KARTO.INI, so a row can be
    // compared with what Row builds.
    static std::vector<std::string> Rows(const TDruckmaskenmanager1& m)
    {
        std::vector<std::string> rows;
        for (int r = 0; r < m.RowCount(); ++r)
            rows.push_back((m.RowPath(r) + '/' + m.RowName(r)).toStdString());
        return rows;
    }
    std::string Row(const std::string& name, const std::string& description) const
    {
        return File(name + ".pmk") + "/" + description;
    }
    // The entry dialog, once it shows, selects file (none: only types a name) with description.
    void AnswerEntryDialog(const std::string& file, const QString& description)
    {
        // The callback runs later, from within the dialog, hence the copies of file and
        // description. A failing ASSERT_TRUE in it leaves the callback alone, not the test.
        WhenModalShows<TPmksavedialog>([this, file, description](TPmksavedialog& d) {
            // The file list shows the files of the chosen directory, so the directory has to be
            // set before a file can be selected by name.
            ASSERT_TRUE(d.DirectoryListBox1->SetDirectory(QString::fromStdString(progDir)));
            if (file.empty())
                d.pmk_name->setText(QStringLiteral("fehlt.pmk"));
            else
                ASSERT_TRUE(d.FileListBox1->SelectFile(QString::fromStdString(file)));
            d.Aliasedit->setText(description);
            d.OKBtn->click();
        });
    }
    std::string iniBefore;
};

TEST_F(MaskManagerTest, RemovingAnEntryPreviewsTheOneThatTakesItsPlace)
{
    auto m = Manager();
    ASSERT_EQ(3, m->RowCount());
    // Row 1 is "zwei". Once it is gone "drei" moves up into row 1 and the selection stays there.
    m->StringGrid1->setCurrentCell(1, 0);
    m->BitBtn3Click();
    EXPECT_EQ((std::vector<std::string>{Row("eins", "eins"), Row("drei", "drei")}), Rows(*m));
    EXPECT_EQ(1, m->StringGrid1->currentRow());
    // The shared list changes at once, before OK is pressed; writing it to KARTO.INI is left to
    // OK.
    EXPECT_EQ(2, Settings->MaskCount);
    EXPECT_TRUE(fs::exists(File("zwei.pmk"))) << "without Ctrl the file stays";
    // "drei" is now the last row, so it can be moved up with BitBtn7 but not down with BitBtn8.
    EXPECT_FALSE(m->BitBtn8->isEnabled());
    EXPECT_TRUE(m->BitBtn7->isEnabled());

    // The only one left: the grid is empty and OK writes an empty list.
    m->BitBtn3Click();
    m->BitBtn3Click();
    EXPECT_EQ(0, m->RowCount());
    EXPECT_EQ(0, Settings->MaskCount);
    m->OKBtnClick();
    EXPECT_EQ(QDialog::Accepted, m->result());
    EXPECT_NE(std::string::npos, Ini().find("[Druckmasken]\r\nDateien=0\r\n")) << Ini();
}

// Deleting with the Ctrl flag set asks whether the file goes as well. The entry leaves the list
// with either answer; the question decides about the file alone.
TEST_F(MaskManagerTest, CtrlDeleteRemovesTheFileOnlyWhenTheQuestionSaysYes)
{
    auto m = Manager();
    // Ctrl alone pressed on the grid sets the flag; any key release clears it.
    m->show();
    QTest::keyPress(m->StringGrid1, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(1, m->CtrlGedrueckt);
    QTest::keyRelease(m->StringGrid1, Qt::Key_Control);
    EXPECT_EQ(0, m->CtrlGedrueckt);

    struct Case {
        const char* file;
        MessageResult answer;
        bool gone;
    };
    // Row 0 is deleted twice. The first time it is "eins", whose file is kept; "zwei" then moves
    // up to row 0 and is deleted together with its file, which leaves "drei".
    const Case cases[] = {{"eins.pmk", MessageResult::No, false}, {"zwei.pmk", MessageResult::Yes, true}};
    for (const Case& c : cases) {
        m->StringGrid1->setCurrentCell(0, 0);
        // Set directly and anew for each case, because the key handling has been checked above.
        m->CtrlGedrueckt = 1;
        boxes.ExpectExact(QStringLiteral("Druckmaske physikalisch wegputzen ?"), c.answer);
        if (c.gone)
            boxes.ExpectExact(QStringLiteral("Druckmaske gelöscht."), MessageResult::Ok);
        m->BitBtn3Click();
        EXPECT_EQ(!c.gone, fs::exists(File(c.file))) << c.file;
    }
    EXPECT_EQ((std::vector<std::string>{Row("drei", "drei")}), Rows(*m));

    // Cancel restores the list from KARTO.INI, but not the entry whose file is gone.
    m->reject();
    EXPECT_EQ(2, Settings->MaskCount);
    EXPECT_EQ(File("eins.pmk"), Settings->MaskPaths[1].toStdString());
    EXPECT_EQ(File("drei.pmk"), Settings->MaskPaths[2].toStdString());
    // Although the dialog was cancelled, KARTO.INI has lost this entry too; it would otherwise
    // name a file that no longer exists. "eins" comes back, since its file was kept.
    EXPECT_EQ(std::string::npos, Ini().find("zwei.pmk")) << Ini();
}

TEST_F(MaskManagerTest, NewEntriesNeedAChosenFileAndRoom)
{
    // Has no PMK-Beschreibung, so the manager has to supply a description itself, and a capital
    // letter in its name, which must not be lowered when the path is registered.
    WriteFileBytes(File("Vier.pmk"), "[PMK-Info]\r\nPMK-Typ=Erweiterte DDE-Druckmaske\r\n");
    WriteFileBytes(File("fuenf.pmk"), MaskFile("Aus der Datei"));
    auto m = Manager();
    // This copy is updated by hand along with the manager, so each comparison covers the whole
    // list and would show a change to a neighbouring row.
    std::vector<std::string> rows = Rows(*m);

    // No file chosen in the list: nothing is added.
    AnswerEntryDialog("", QStringLiteral("Leer"));
    boxes.Expect(QStringLiteral("keine Druckmaskendatei"), MessageResult::Ok);
    m->BitBtn1Click();
    EXPECT_EQ(rows, Rows(*m));

    // An empty description comes from the file, or says there is none; the path keeps its case.
    AnswerEntryDialog("Vier.pmk", QString());
    m->BitBtn1Click();
    rows.push_back(File("Vier.pmk") + "/Keine Beschreibung vorhanden");
    AnswerEntryDialog("fuenf.pmk", QString());
    m->BitBtn1Click();
    rows.push_back(File("fuenf.pmk") + "/Aus der Datei");
    EXPECT_EQ(rows, Rows(*m));
    // The new entry is selected: with three old rows and two new ones the last is row 4.
    EXPECT_EQ(4, m->StringGrid1->currentRow());
    EXPECT_EQ(5, Settings->MaskCount);

    // Editing the description of an entry.
    m->StringGrid1->setCurrentCell(0, 0);
    WhenModalShows<TPmksavedialog>([](TPmksavedialog& d) {
        // Editing opens the same dialog as adding, but with the file already chosen; changing the
        // description alone is enough.
        EXPECT_EQ(QStringLiteral("eins.pmk"), d.pmk_name->text()) << "the entry's file is preselected";
        d.Aliasedit->setText(QStringLiteral("Erste"));
        d.OKBtn->click();
    });
    m->BitBtn2Click();
    rows[0] = Row("eins", "Erste");
    EXPECT_EQ(rows, Rows(*m));

    // Moving down and up again.
    m->BitBtn8Click();
    // The selection moves down with the entry to row 1, so the next click on BitBtn7 takes the
    // same entry back up.
    EXPECT_EQ(Row("eins", "Erste"), Rows(*m)[1]);
    m->BitBtn7Click();
    EXPECT_EQ(rows, Rows(*m));

    // The thirty-first is refused before the dialog opens.
    for (int i = Settings->MaskCount + 1; i <= kMaxPrintMasks; ++i)
        Settings->AddPrintMask(QString::fromStdString(File("fuenf.pmk")), QStringLiteral("M"));
    // The list was filled up through Settings directly, not through the manager, which still has
    // to notice that there is no room.
    boxes.Expect(QStringLiteral("höchstens 30 Druckmasken"), MessageResult::Ok);
    m->BitBtn1Click();
    EXPECT_EQ(kMaxPrintMasks, Settings->MaskCount);

    // Cancel: exactly what KARTO.INI holds.
    m->reject();
    // The additions, the new description and the entries made behind the manager's back are all
    // gone; the three masks from SetUp remain.
    EXPECT_EQ(3, Settings->MaskCount);
    EXPECT_EQ(iniBefore, Ini());
}

} // namespace
