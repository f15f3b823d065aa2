// The print dialog, its margin dialog and the job window, driven as a user would: the defaults,
// the offered targets, walking the records, the margin edits and their saving, a job to PDF from
// the dialog, cancelling a running job, and the preview's error reported once.
#include "printing/previewbox.h"
#include "printing/printdlg.h"
#include "printing/printit.h"
#include "printing/rahmen.h"

#include "common/literaturetable.h"
#include "common/settings.h"
#include "platform/dataset.h"
#include "platform/ldtable.h"
#include "platform/messagebox.h"
#include "platform/radiogroup.h"
#include "platform/ttable.h"
#include "printing/innerrec.h"
#include "printing/printmask.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

using karto::test::RunCommand;
using karto::test::TempDir;
using platform::MessageResult;

// A field that prints unconditionally; the preview error test clears DruckImmer to bring its
// condition into play.
MaskField Field(uint8_t t)
{
    MaskField f;
    f.Typ = t;
    f.Inhalt = MaskFieldCaption(t);
    f.DruckImmer = 1;
    return f;
}

// Gives the forms their surroundings: settings, two print masks, the global print mask and record
// slots, a table of four records, and a printer that writes PDF into the temporary directory.
class PrintFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the lines below, and AddMask(), write into Settings.
        InitSettingsUnit();
        std::filesystem::create_directory(temp.path() / "tmp");
        Settings->TempDir = QString::fromStdString((temp.path() / "tmp").string());
        Settings->ProgramDir = QString::fromStdString(temp.path().string());
        // These margins reappear as expected values in the tests, such as 25 for the left margin,
        // so changing them here changes those tests too.
        Settings->TopMargin = 20;
        Settings->BottomMargin = 20;
        Settings->LeftMargin = 25;
        Settings->RightMargin = 15;
        // The two masks differ in their first field, so a test can tell from the loaded field type
        // which mask is in force.
        AddMask("Titelliste", {Field(mfTitle), Field(mfLineBreak)});
        AddMask("Autoren", {Field(mfAuthors), Field(mfLineBreak)});
        tprintmask::CreatePrintMask();
        TInnerrec::CreateRecordSlots();
        table = Table(4);
        // PDF output lets the tests read back what was printed without a real printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Without page margins of its own the printer puts the origin at the paper's edge, which
        // the position check of the printed text relies on.
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    void TearDown() override
    {
        // The table is closed first and the settings go last, the reverse of the order in SetUp().
        table.reset();
        TInnerrec::FreeRecordSlots();
        tprintmask::FreePrintMask();
        DoneSettingsUnit();
    }

    // Writes a mask file and registers it under the next free number. The settings count masks
    // from 1 while the combo box counts from 0, so the third mask added is combo box index 2.
    void AddMask(const char* name, const std::vector<MaskField>& fields)
    {
        const int k = Settings->MaskCount + 1;
        const QString path = QString::fromStdString(temp.file(std::string(name) + ".pmk"));
        WritePrintMaskFile(path, MaskSaveMode::SaveAs, QString::fromUtf8(name), QStringLiteral("Arial"), 10,
                           fields.data(), static_cast<int>(fields.size()));
        Settings->MaskPaths[k] = path;
        Settings->MaskNames[k] = QString::fromUtf8(name);
        Settings->MaskCount = static_cast<uint8_t>(k);
    }

    // Builds a literature table of n records, which may be 0, and returns it reopened as a TTable
    // standing on its first record.
    std::unique_ptr<TTable> Table(int n)
    {
        // A number per table keeps the files apart, so a test can build a second table while the
        // first is still open.
        const std::string path = temp.file("lit" + std::to_string(tables++) + ".dbf");
        TLDTable t;
        t.SetTableName(path);
        SetLiteratureLayout(t);
        t.CreateTable();
        t.Open();
        for (int i = 1; i <= n; ++i) {
            t.Append();
            t.FieldByName(QStringLiteral("TITEL"))->SetAsString(QStringLiteral("Titel %1").arg(i));
            t.FieldByName(QStringLiteral("AUTOR"))->SetAsString(QStringLiteral("Autor %1").arg(i));
            t.Post();
        }
        // The writing table is closed before the file is opened again through the class the
        // dialogs work with.
        t.Close();
        auto table = std::make_unique<TTable>();
        table->SetTableName(path);
        table->Open();
        return table;
    }

    // The dialog works on the fixture's current table, so a test that wants another one replaces
    // it before calling this.
    std::unique_ptr<TDruckendialog> Dialog()
    {
        auto d = std::make_unique<TDruckendialog>(nullptr, QFont(QStringLiteral("Arial"), 8), *table,
                                                  QStringLiteral("Pflege: lit"));
        d->Printer = &printer;
        return d;
    }

    // Error output is merged into the text, so a failed conversion shows up in the message of the
    // failing check.
    std::string PdfText()
    {
        std::string out;
        RunCommand("pdftotext -layout '" + pdf + "' - 2>&1", &out);
        return out;
    }

    // Runs the job window until its job has ended, then presses its button.
    static void RunToEnd(TDrucken& job)
    {
        job.show();
        // The wait handles events, which lets the job run inside it. Ten seconds is the limit for
        // a job that never ends.
        EXPECT_TRUE(QTest::qWaitFor([&job] { return job.Outcome() != PrintJobOutcome::NotRun; }, 10000));
        if (job.isVisible())
            job.BitBtn1->click();
    }

    TempDir temp;
    // Uses temp, so it must stay declared after it: members are initialised in the order of their
    // declaration.
    std::string pdf = temp.file("out.pdf");
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<TTable> table;
    int tables = 0;
};

TEST_F(PrintFormsTest, OpensWithAllRecordsToThePrinterAndThePreviewOfTheCurrentRecord)
{
    // Moves to the second record before the dialog opens, so the preview can be told apart from
    // one that simply shows the first.
    table->Next();
    platform::ScriptedMessageBoxes boxes;
    auto d = Dialog();
    // Index 1 stands for all records and index 0 for the active one; below, target 0 is the
    // printer.
    EXPECT_EQ(d->RadioGroup1->ItemIndex(), 1);
    EXPECT_EQ(d->RadioGroup2->ItemIndex(), 0);
    EXPECT_EQ(d->ComboBox1->count(), 2);
    EXPECT_EQ(d->ComboBox1->currentText(), QStringLiteral("Titelliste"));
    EXPECT_EQ(PrintMask->MaskFieldCount, 2);
    EXPECT_EQ(RecordSlots->SlotCount, 1);
    // Slots are counted from 1, and so are the mask fields further down.
    EXPECT_EQ(RecordSlots->Slots[1].Title.trimmed(), QStringLiteral("Titel 2"));
    EXPECT_EQ(d->MarginLeft, 25);
    EXPECT_TRUE(d->Label2->text().contains(QStringLiteral(" dpi, Hochformat")))
        << d->Label2->text().toStdString();
    // Targets without a writer in this program are not offered.
    const auto& targets = d->RadioGroup2->Buttons();
    ASSERT_EQ(targets.size(), 7);
    EXPECT_EQ(targets[6]->text(), QStringLiteral("&HTML-Datei"));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(targets[i]->isEnabled(), HasRecordWriter(static_cast<OutputTarget>(i))) << i;
    // Set-up and margins only for the printer.
    d->RadioGroup2->SetItemIndex(4);
    // The test calls the click handler itself after setting the index; the handler is what
    // switches the two buttons.
    d->RadioGroup2Click();
    EXPECT_FALSE(d->BitBtn2->isEnabled());
    EXPECT_FALSE(d->BitBtn4->isEnabled());
    d->RadioGroup2->SetItemIndex(0);
    d->RadioGroup2Click();
    EXPECT_TRUE(d->BitBtn2->isEnabled());
    EXPECT_TRUE(d->BitBtn4->isEnabled());
    // Another mask is loaded into the print mask.
    d->ComboBox1->setCurrentIndex(1);
    d->ComboBox1Change();
    EXPECT_EQ(PrintMask->MaskFields[1].Typ, mfAuthors);
}

TEST_F(PrintFormsTest, OverAnEmptyWindowThePreviewIsEmptyAndWalkingDoesNothing)
{
    table = Table(0);
    // No answer is scripted, because nothing in this test is meant to open a message box.
    platform::ScriptedMessageBoxes boxes; // no box
    auto d = Dialog();
    d->show();
    // F7 goes to the next record and F5 to the previous one; the two buttons below jump to the
    // last and to the first.
    for (const Qt::Key key : {Qt::Key_F7, Qt::Key_F5})
        QTest::keyClick(d.get(), key);
    d->Button4Click();
    d->Button1Click();
    // repaint() paints at once, so an error while rendering would already be in LastError() at the
    // check.
    d->PaintBox1->repaint();
    EXPECT_TRUE(d->ScrollBox1->LastError().isEmpty());
}

TEST_F(PrintFormsTest, F7MovesTheBrowseRecordAndTheActiveRecordIsPrinted)
{
    platform::ScriptedMessageBoxes boxes;
    auto d = Dialog();
    d->show();
    // The walk runs from record 1 to 2, to 3, and back to 2. The table and the preview slot are
    // both checked, because they have to move together.
    QTest::keyClick(d.get(), Qt::Key_F7);
    QTest::keyClick(d.get(), Qt::Key_F7);
    QTest::keyClick(d.get(), Qt::Key_F5);
    EXPECT_EQ(table->FieldByName(QStringLiteral("TITEL"))->AsString(), QStringLiteral("Titel 2"));
    EXPECT_EQ(RecordSlots->Slots[1].Title.trimmed(), QStringLiteral("Titel 2"));
    d->Button4Click();
    QTest::keyClick(d.get(), Qt::Key_F7); // beyond the last: stays on it
    EXPECT_EQ(RecordSlots->Slots[1].Title.trimmed(), QStringLiteral("Titel 4"));
    // Back to the first record and one step on, so that record 2 is the active one for the print
    // job.
    d->Button1Click();
    QTest::keyClick(d.get(), Qt::Key_F7);

    d->RadioGroup1->SetItemIndex(0);
    // The hook runs the job window in place of the dialog, so the test can wait for the end and
    // press the button itself.
    d->RunJobWindow = RunToEnd;
    d->BitBtn1Click();
    const std::string text = PdfText();
    EXPECT_NE(text.find("Titel 2"), std::string::npos) << text;
    // Only the active record may appear; finding the first title would mean that the whole table
    // was printed.
    EXPECT_EQ(text.find("Titel 1"), std::string::npos) << text;
    // The margins of [Rahmen] (left 25 mm, top 20 mm) place the text on the page.
    std::string bbox;
    RunCommand("pdftotext -bbox '" + pdf + "' - 2>&1", &bbox);
    std::smatch m;
    // The expression takes the first word box of the page. Positions are in points: 25 mm are 70.9
    // and 20 mm are 56.7. The vertical tolerance is wider because the box need not start exactly
    // at the top of the line.
    ASSERT_TRUE(std::regex_search(bbox, m, std::regex("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"")))
        << bbox;
    EXPECT_NEAR(std::stod(m[1]), 25 * 72 / 25.4, 1.5);
    EXPECT_NEAR(std::stod(m[2]), 20 * 72 / 25.4, 2.5);
    // After the job the table still stands on the printed record and its controls are enabled
    // again, so the user can go on browsing.
    EXPECT_EQ(table->FieldByName(QStringLiteral("TITEL"))->AsString(), QStringLiteral("Titel 2"));
    EXPECT_FALSE(table->ControlsDisabled());

    // All records, then the dialog stays for the next job.
    d->RadioGroup1->SetItemIndex(1);
    d->BitBtn1Click();
    const std::string all = PdfText();
    EXPECT_NE(all.find("Titel 1"), std::string::npos);
    EXPECT_NE(all.find("Titel 4"), std::string::npos);
    EXPECT_TRUE(d->isVisible());
}

TEST_F(PrintFormsTest, FileTargetsAskForTheirFileAndTheJobWritesIt)
{
    Settings->ExeDir = QStringLiteral(KARTO_SOURCE_DIR "/resources/"); // karto.dat for RTF
    // The expected texts include each format's own line ending for the mask's line break, so they
    // check the conversion and not just the title.
    const struct {
        int target;
        const char* filter;
        const char* extension;
        const char* text; // the first title as the format writes it
    } cases[] = {
        {2, "Textdateien (*.txt);;Alle Dateien (*.*)", "txt", "Titel 1\r\n"},
        {3, "Textdateien (*.txt);;Alle Dateien (*.*)", "txt", "Titel 1\r\n"},
        {4, "LaTeX - Dateien (*.tex);;Alle Dateien (*.*)", "tex", "Titel 1\\leavevmode\\\\\r\n"},
        {5, "RTF - Dateien (*.rtf);;Alle Dateien (*.*)", "rtf", "Titel 1\\par\r\n"},
        {6, "HTML - Dateien (*.htm);;Alle Dateien (*.*)", "htm", "Titel 1<br>\r\n"},
    };
    platform::ScriptedMessageBoxes boxes;
    auto d = Dialog();
    d->show();
    d->RunJobWindow = RunToEnd;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string file = temp.file("liste." + std::string(c.extension));
        QString filter, extension;
        // The hook stands in for the save dialog and notes what it was asked for. It captures the
        // loop's local variables by reference, so it is valid within this pass only; the next pass
        // installs a new one, and the last one is replaced after the loop.
        d->ChooseOutputFile = [&](const QString& f, const QString& e) {
            filter = f;
            extension = e;
            return QString::fromStdString(file);
        };
        d->RadioGroup2->SetItemIndex(c.target);
        EXPECT_TRUE(d->RadioGroup2->Buttons()[c.target]->isEnabled());
        d->BitBtn1Click();
        EXPECT_EQ(filter, QString::fromUtf8(c.filter));
        EXPECT_EQ(extension, QString::fromUtf8(c.extension));
        const std::string bytes = karto::test::ReadFileBytes(file);
        // The first title is checked with its line ending and the last title for presence, which
        // shows that the records were written to the end.
        EXPECT_NE(bytes.find(c.text), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("Titel 4"), std::string::npos);
    }
    // A save dialog given up starts no job.
    d->ChooseOutputFile = [](const QString&, const QString&) { return QString(); };
    // An empty file name means that the user gave up. Any job window reached after that fails the
    // test.
    d->RunJobWindow = [](TDrucken&) { ADD_FAILURE() << "a job ran"; };
    d->BitBtn1Click();
}

TEST_F(PrintFormsTest, MarginEditsTakeDigitsOnlyAndAllOrNothing)
{
    Trahmenform r(nullptr, QFont(QStringLiteral("Arial"), 8));
    // The values go in as left, right, top, bottom, but the edits are arranged as top, bottom,
    // left, right, as the four checks below show.
    r.SetMargins({25, 15, 20, 10});
    EXPECT_EQ(r.Edit1->text(), QStringLiteral("20"));
    EXPECT_EQ(r.Edit2->text(), QStringLiteral("10"));
    EXPECT_EQ(r.Edit3->text(), QStringLiteral("25"));
    EXPECT_EQ(r.Edit4->text(), QStringLiteral("15"));
    r.show();
    r.Edit1->setFocus();
    r.Edit1->end(false);
    // From "20" the letter is ignored and the 5 gives "205". Backspace is ignored too, the first 9
    // makes "2059", and the second is refused because four digits are the limit.
    QTest::keyClicks(r.Edit1, QStringLiteral("a5"));
    QTest::keyClick(r.Edit1, Qt::Key_Backspace);
    QTest::keyClicks(r.Edit1, QStringLiteral("99"));
    EXPECT_EQ(r.Edit1->text(), QStringLiteral("2059"))
        << "letters and Backspace change nothing, four digits fit";
    r.Edit1->home(false);
    // Delete does work, unlike Backspace, and the leading zero it leaves stands as it is.
    QTest::keyClick(r.Edit1, Qt::Key_Delete);
    EXPECT_EQ(r.Edit1->text(), QStringLiteral("059"));

    // An empty edit: nothing is taken, the message is the conversion error.
    r.Edit1->setText(QStringLiteral("12"));
    // One empty edit is enough for Margins() to return nothing, although the other three hold
    // valid numbers.
    r.Edit3->clear();
    {
        platform::ScriptedMessageBoxes boxes;
        boxes.ExpectExact(QStringLiteral("'' ist kein gültiger Integerwert."), MessageResult::Ok);
        EXPECT_FALSE(r.Margins());
    }
    // Margins that leave no room on the page name the page.
    r.Edit3->setText(QStringLiteral("150"));
    r.Edit4->setText(QStringLiteral("100"));
    r.PageName = QStringLiteral("A4");
    {
        platform::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("A4"), MessageResult::Ok);
        // 150 + 100 mm is more than the 210 mm width of A4, so accepting is refused with a message
        // and the dialog stays open for correction.
        r.BitBtn1->click();
        EXPECT_TRUE(r.isVisible());
    }
    r.Edit4->setText(QStringLiteral("10"));
    // With 10 mm on the right the same left margin is accepted. The top value of 12 is the one
    // typed in before the failed attempts.
    const auto m = r.Margins();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Top, 12);
    EXPECT_EQ(m->Left, 150);
    EXPECT_EQ(m->Right, 10);
}

TEST_F(PrintFormsTest, SavingMarginsAsksWritesRahmenAndKeepsTheDialogOpen)
{
    Trahmenform r(nullptr, QFont(QStringLiteral("Arial"), 8));
    QString status;
    r.StatusLine = [&status](const QString& t) { status = t; };
    // Four different values, all unlike those in the settings, so that a mixed-up edit or key
    // would show.
    r.SetMargins({11, 12, 13, 14});
    r.show();
    {
        platform::ScriptedMessageBoxes boxes;
        boxes.ExpectExact(QString::fromUtf8(kSaveMarginsQuestion), MessageResult::No);
        r.BitBtn2->click();
    }
    // After "No" the value from SetUp() still stands and the status line has not been touched.
    EXPECT_EQ(Settings->LeftMargin, 25);
    EXPECT_TRUE(status.isEmpty());
    {
        platform::ScriptedMessageBoxes boxes;
        boxes.ExpectExact(QString::fromUtf8(kSaveMarginsQuestion), MessageResult::Yes);
        r.BitBtn2->click();
    }
    EXPECT_TRUE(r.isVisible());
    EXPECT_EQ(status, QStringLiteral("Seitenrahmeneinstellungen gespeichert."));
    EXPECT_EQ(Settings->LeftMargin, 11);
    EXPECT_EQ(Settings->RightMargin, 12);
    EXPECT_EQ(Settings->TopMargin, 13);
    EXPECT_EQ(Settings->BottomMargin, 14);
    // The settings in memory are already checked above; this reads the file to see that the
    // margins also reached the disk.
    const std::string ini = karto::test::ReadFileBytes(SettingsFilePath(Settings->ProgramDir).toStdString());
    for (const char* line : {"Links=11", "Rechts=12", "Oben=13", "Unten=14"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
}

TEST_F(PrintFormsTest, MarginDialogCancelKeepsThePrintDialogsMargins)
{
    platform::ScriptedMessageBoxes boxes;
    auto d = Dialog();
    bool accepted = false;
    // BitBtn4Click() does not return until the margin dialog is closed. The timer is therefore
    // queued beforehand and fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* r = qobject_cast<Trahmenform*>(QApplication::activeModalWidget());
        ASSERT_NE(r, nullptr);
        r->Edit3->setText(QStringLiteral("30"));
        r->BitBtn1->click();
        // A failed ASSERT in the lambda leaves the lambda and not the test, so this flag proves
        // that the steps ran to their end.
        accepted = true;
    });
    d->BitBtn4Click();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(d->MarginLeft, 30);
    QTimer::singleShot(0, [] {
        auto* r = qobject_cast<Trahmenform*>(QApplication::activeModalWidget());
        ASSERT_NE(r, nullptr);
        r->Edit3->setText(QStringLiteral("40"));
        // The third button cancels, so the 40 typed in is dropped and the 30 accepted before
        // remains.
        r->BitBtn3->click();
    });
    d->BitBtn4Click();
    EXPECT_EQ(d->MarginLeft, 30);
}

TEST_F(PrintFormsTest, JobWindowShowsProgressAndCancelClosesItWithoutOutput)
{
    {
        auto empty = Table(0);
        TDrucken job(nullptr, QFont(QStringLiteral("Arial"), 8), *empty, QStringLiteral("Pflege"));
        job.Printer = &printer;
        RunToEnd(job);
        EXPECT_EQ(job.Outcome(), PrintJobOutcome::Completed);
        // An empty table counts as finished: the gauge shows 100 although no record was printed.
        EXPECT_EQ(job.Gauge1->value(), 100);
        EXPECT_EQ(job.Label2->text(), QStringLiteral("Datensatz 0 von 0"));
        EXPECT_EQ(job.Label1->text(), QStringLiteral("Drucke alle Datensätze an Windows-Drucker "));
        EXPECT_EQ(job.Label12->text(), QStringLiteral("Arial, 10 Punkt"));
    }
    // Removes what the first job left, so that the check at the end speaks about the cancelled job
    // alone.
    std::filesystem::remove(pdf);
    // Enough records that the timer gets its turn while the job is still under way.
    table = Table(300);
    TDrucken job(nullptr, QFont(QStringLiteral("Arial"), 8), *table, QStringLiteral("Pflege"));
    job.Printer = &printer;
    // Between the records the window handles its events: there the user tries to close it and
    // then presses "&Abbruch".
    bool disabledWhileRunning = false, stayedOpen = false;
    int doneAtCancel = 0;
    QTimer user;
    user.setInterval(1);
    QObject::connect(&user, &QTimer::timeout, [&] {
        // Ticks that come before the job has started are ignored. After the first one during the
        // job the timer stops, so the user acts once.
        if (!job.Running())
            return;
        user.stop();
        // The values are noted here and checked after the window has closed, because they hold
        // only while the job runs.
        disabledWhileRunning = table->ControlsDisabled();
        doneAtCancel = job.Job()->RecordsDone;
        // Closing must be refused during the job; the button pressed afterwards is what cancels
        // it.
        job.close();
        stayedOpen = job.isVisible();
        job.BitBtn1->click();
    });
    user.start();
    job.show();
    ASSERT_TRUE(QTest::qWaitFor([&job] { return !job.isVisible(); }, 10000));
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(stayedOpen) << "no closing while the job runs";
    EXPECT_EQ(job.Outcome(), PrintJobOutcome::Cancelled);
    EXPECT_LT(doneAtCancel, 300);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_FALSE(table->ControlsDisabled());
}

TEST_F(PrintFormsTest, PreviewReportsARenderingErrorOnce)
{
    MaskField bad = Field(mfTitle);
    bad.DruckImmer = 0;
    bad.DruckPrefix = 1;
    bad.DruckFeld = 30; // record counter
    // The condition compares the record counter with a word that is no number, so rendering the
    // field fails with a message naming it.
    bad.DruckWert = QStringLiteral("viele");
    // Registered before the dialog is created, which lists it third, at index 2.
    AddMask("Defekt", {bad});
    platform::ScriptedMessageBoxes boxes;
    auto d = Dialog();
    d->ComboBox1->setCurrentIndex(2);
    d->ComboBox1Change();
    // The answer must be scripted before the dialog is shown, because from then on a paint can
    // raise the error.
    boxes.Expect(QStringLiteral("viele"), MessageResult::Ok);
    d->show();
    // Painting goes on with the same defect. The short wait handles events, so a repeated report
    // would have its chance to appear and be counted.
    for (int i = 0; i < 4; ++i) {
        d->PaintBox1->repaint();
        QTest::qWait(5);
    }
    EXPECT_EQ(d->ScrollBox1->ErrorsReported(), 1);
    EXPECT_FALSE(d->ScrollBox1->LastError().isEmpty());
    EXPECT_EQ(boxes.Pending(), 0u);
}

} // namespace
