// The print job over a literature table: its mask file, the record image with the memo, the loop
// over all records with cancel, the single record, its questions and notices, failures of the
// output, and the printer output to PDF read back with poppler-utils.
#include "printing/printjob.h"

#include "common/literaturetable.h"
#include "common/settings.h"
#include "platform/codepage.h"
#include "platform/dataset.h"
#include "platform/ldtable.h"
#include "platform/messagebox.h"
#include "platform/ttable.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using karto::test::RunCommand;
using karto::test::TempDir;
using platform::MessageResult;
using Row = std::map<std::string, QString>;

// A field that prints unconditionally, with the caption of its type as content.
MaskField Field(uint8_t t)
{
    MaskField f;
    f.Typ = t;
    f.Inhalt = MaskFieldCaption(t);
    f.DruckImmer = 1;
    return f;
}

// Replaces the caption with the wording to print; opt4 set to 1 makes the layout add a space after
// it.
MaskField Text(const QString& text, uint8_t opt4 = 0)
{
    MaskField f = Field(mfFixedText);
    f.Inhalt = text;
    f.Opt4 = opt4;
    return f;
}

// What a job handed to its writer.
class RecordingWriter final : public RecordWriter {
public:
    void Begin(const QString& title) override
    {
        // The call is logged before the failure below, so a refused Begin still appears in the
        // list ahead of its Abort.
        calls.push_back("Begin " + title.toStdString());
        if (failAt == 0)
            throw PrintOutputError(QStringLiteral("Ausgabe verweigert"));
    }
    void WriteRecord(PrintRecord& r) override
    {
        // The incoming record would be number size + 1. The error is thrown before it is stored,
        // so with failAt 2 exactly one record remains in the list.
        if (static_cast<int>(records.size()) + 1 == failAt)
            throw PrintOutputError(QStringLiteral("Datenträger voll"));
        // Keeps a copy of the record as it was handed over, for checks after the run.
        records.push_back(r);
        calls.push_back("Write " + r.Title.toStdString() + (r.LastRecord ? " (last)" : ""));
        if (onWrite)
            onWrite(r);
    }
    void End() override { calls.push_back("End"); }
    void Abort() override { calls.push_back("Abort"); }

    int failAt = -1; // 0: Begin fails; k: the k-th record fails
    std::function<void(PrintRecord&)> onWrite;
    std::vector<PrintRecord> records;
    std::vector<std::string> calls;
};

// Provides the settings, a default mask in slot 1 and an empty directory for the job's temporary
// files, and builds literature tables for the tests. Nothing is printed here: the tests pass a
// recording writer.
class PrintJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSettingsUnit();
        std::filesystem::create_directory(temp.path() / "tmp");
        // The directory holds nothing but what a job puts there, which is what lets
        // TransferFilesGone() simply ask whether it is empty.
        Settings->TempDir = QString::fromStdString((temp.path() / "tmp").string());
        // Prints "Autor 1: Titel 1" and a line break per record; the space after the colon comes
        // from Opt4.
        SetMask({Field(mfAuthors), Text(QStringLiteral(":"), 1), Field(mfTitle), Field(mfLineBreak)});
    }
    void TearDown() override { DoneSettingsUnit(); }

    // Makes the given fields the one registered mask. It sits in slot 1, and the jobs load it with
    // index 0, because loadprintmask() counts from 0.
    void SetMask(const std::vector<MaskField>& fields, const QString& font = QStringLiteral("Arial"),
                 int size = 10)
    {
        const QString path = QString::fromStdString(temp.file("maske.pmk"));
        // A test may set a mask more than once under the same name, so the old file goes first and
        // the new one is written from scratch.
        std::filesystem::remove(path.toStdString());
        WritePrintMaskFile(path, MaskSaveMode::SaveAs, QStringLiteral("Probe"), font, size, fields.data(),
                           static_cast<int>(fields.size()));
        Settings->MaskPaths[1] = path;
        Settings->MaskNames[1] = QStringLiteral("Probe");
        Settings->MaskCount = 1;
    }

    // A literature table with these records (the memo of each as cp1252 bytes in "MEMO"),
    // lacking the column `without` when given.
    std::unique_ptr<TTable> Table(const std::vector<Row>& rows, const char* without = nullptr)
    {
        // A fresh file name per table, so that tables built in the same test do not overwrite each
        // other.
        const std::string path = temp.file("lit" + std::to_string(tables++) + ".dbf");
        TLDTable t;
        t.SetTableName(path);
        SetLiteratureLayout(t);
        // The column is taken out before the file is created, so the table really lacks it and
        // reading the record meets a missing field.
        if (without)
            std::erase_if(t.FieldDefs(), [without](const engine::FieldDef& f) {
                return platform::EqualsCaseBlind(f.name, without);
            });
        t.CreateTable();
        t.Open();
        for (const Row& row : rows) {
            t.Append();
            for (const auto& [name, value] : row) {
                // "MEMO" is a name of this helper, not a column. The text goes into MEMO1 by way
                // of a file, because it has to be stored as cp1252 bytes and not as a field
                // string.
                if (name == "MEMO") {
                    const std::string memoFile = temp.file("memo.bin");
                    karto::test::WriteFileBytes(memoFile, platform::Utf8ToCp1252(value.toStdString()));
                    t.FieldByName(QStringLiteral("MEMO1"))->LoadFromFile(QString::fromStdString(memoFile));
                } else {
                    t.FieldByName(QString::fromStdString(name))->SetAsString(value);
                }
            }
            t.Post();
        }
        // The file is closed after writing and opened again as the class the jobs read from; the
        // returned table stands on its first record.
        t.Close();
        auto table = std::make_unique<TTable>();
        table->SetTableName(path);
        table->Open();
        return table;
    }

    // Numbered authors and titles, so that a wrong order or a skipped record can be read straight
    // from the output.
    std::vector<Row> Titles(int n)
    {
        std::vector<Row> rows;
        for (int i = 1; i <= n; ++i)
            rows.push_back(
                {{"AUTOR", QStringLiteral("Autor %1").arg(i)}, {"TITEL", QStringLiteral("Titel %1").arg(i)}});
        return rows;
    }

    // True when the job has removed the temporary files it made, whether it completed, failed or
    // was cancelled.
    bool TransferFilesGone() const { return std::filesystem::is_empty(temp.path() / "tmp"); }

    TempDir temp;
    int tables = 0;
};

TEST_F(PrintJobTest, AllRecordsGoToTheWriterInOrderAndTheLastIsMarked)
{
    auto t = Table(Titles(3));
    // The table starts at its last record to show that a job over all records goes back to the
    // first by itself.
    t->Last();
    PrintJob job(*t);
    platform::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(job.loadprintmask(0));
    EXPECT_EQ(job.Mask.Fields.size(), 4u);
    EXPECT_EQ(job.Mask.FontSize, 10);
    // The controls are already disabled here, before Run(), so bound windows do not follow the job
    // through the table.
    EXPECT_TRUE(t->ControlsDisabled());
    RecordingWriter w;
    int between = 0;
    // The hook runs once per record, three times in all, and is the place where a window gets to
    // handle its events and a cancel can come in.
    job.ProcessEvents = [&between] { ++between; };
    EXPECT_EQ(job.Run(PrintScope::AllRecords, w, QStringLiteral("Fenster")), PrintJobOutcome::Completed);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"Begin Fenster", "Write Titel 1", "Write Titel 2",
                                                 "Write Titel 3 (last)", "End"}));
    EXPECT_EQ(w.records[2].RecordNumber, 3);
    EXPECT_EQ(between, 3);
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(job.Percent(), 100);
    EXPECT_EQ(job.ProgressLine(false), QStringLiteral("Datensatz 3 von 3"));
    EXPECT_TRUE(TransferFilesGone());
}

TEST_F(PrintJobTest, OneRecordIsTheCurrentOneNumberedOneAndLast)
{
    auto t = Table(Titles(3));
    // The second record is active, but as the only one printed it is numbered 1 and marked as the
    // last.
    t->Next();
    PrintJob job(*t);
    job.loadprintmask(0);
    RecordingWriter w;
    EXPECT_EQ(job.Run(PrintScope::ActiveRecord, w, QStringLiteral("F")), PrintJobOutcome::Completed);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"Begin F", "Write Titel 2 (last)", "End"}));
    EXPECT_EQ(w.records[0].RecordNumber, 1);
    // Printing one record must not move the table.
    EXPECT_EQ(t->FieldByName(QStringLiteral("TITEL"))->AsString(), QStringLiteral("Titel 2"));
    EXPECT_EQ(job.ProgressLine(false), QStringLiteral("Datensatz 1 von 1"));
    EXPECT_EQ(job.Percent(), 100);
}

TEST_F(PrintJobTest, EmptyDataSetShowsNoneOfNoneAtAHundredPercent)
{
    auto t = Table({});
    PrintJob job(*t);
    job.loadprintmask(0);
    RecordingWriter w;
    EXPECT_EQ(job.Run(PrintScope::AllRecords, w, QStringLiteral("F")), PrintJobOutcome::Completed);
    // Begin and End are still called without any record, so the target gets a complete, empty
    // output.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"Begin F", "End"}));
    EXPECT_EQ(job.ProgressLine(false), QStringLiteral("Datensatz 0 von 0"));
    // With no records there is nothing to divide by, and the job counts as done.
    EXPECT_EQ(job.Percent(), 100);
}

TEST_F(PrintJobTest, CancelStopsBeforeTheNextRecordAndAbortsTheTarget)
{
    auto t = Table(Titles(5));
    PrintJob job(*t);
    job.loadprintmask(0);
    RecordingWriter w;
    // The request comes after the second record. Run() sees it before it fetches the third, so two
    // records are written and the progress stops at 2 of 5, or 40 percent.
    job.ProcessEvents = [&] {
        if (job.RecordsDone == 2)
            job.Cancel();
    };
    EXPECT_EQ(job.Run(PrintScope::AllRecords, w, QStringLiteral("F")), PrintJobOutcome::Cancelled);
    // A cancelled job ends with Abort in place of End, so the writer can discard what it has
    // begun.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"Begin F", "Write Titel 1", "Write Titel 2", "Abort"}));
    EXPECT_EQ(job.ProgressLine(false), QStringLiteral("Datensatz 2 von 5"));
    EXPECT_EQ(job.Percent(), 40);
    EXPECT_TRUE(TransferFilesGone());
}

TEST_F(PrintJobTest, OutputFailureIsShownOnceAndNothingIsReportedDone)
{
    // 0 lets Begin() fail and 2 the second record: the failure before any output and the one in
    // the middle of it.
    for (const int failAt : {0, 2}) {
        SCOPED_TRACE(failAt);
        auto t = Table(Titles(3));
        PrintJob job(*t);
        job.loadprintmask(0);
        RecordingWriter w;
        w.failAt = failAt;
        platform::ScriptedMessageBoxes boxes;
        // The box shows the text of the exception. One answer is scripted, for the one message the
        // failure may give.
        boxes.Expect(failAt == 0 ? QStringLiteral("Ausgabe verweigert") : QStringLiteral("Datenträger voll"),
                     MessageResult::Ok);
        EXPECT_EQ(job.Run(PrintScope::AllRecords, w, QStringLiteral("F")), PrintJobOutcome::Failed);
        // Abort follows even when Begin() itself failed, so a writer must cope with being aborted
        // before it was ready.
        EXPECT_EQ(w.calls.back(), "Abort");
        EXPECT_EQ(w.records.size(), failAt == 0 ? 0u : 1u);
        // A failed job must not look finished, so its progress stays below 100.
        EXPECT_LT(job.Percent(), 100);
        EXPECT_TRUE(TransferFilesGone());
    }
}

TEST_F(PrintJobTest, MaskOfAnotherTypeGivesTheNoticeOnceAndAnEmptyFrame)
{
    const std::string path = temp.file("fremd.pmk");
    // The file is readable but names another type in its PMK-Typ entry, and that alone has to be
    // enough to refuse it.
    karto::test::WriteFileBytes(path, "[PMK-Info]\r\nPMK-Typ=Einfache Druckmaske\r\nFeldanzahl=1\r\n"
                                      "[Feld#1]\r\nTyp=4\r\n");
    // Takes the place of the default mask that SetUp() registered in slot 1.
    Settings->MaskPaths[1] = QString::fromStdString(path);
    auto t = Table(Titles(2));
    PrintJob job(*t);
    platform::ScriptedMessageBoxes boxes;
    boxes.ExpectExact(QStringLiteral("Druckmaske wegen eines Fehlers nicht geladen."), MessageResult::Ok);
    EXPECT_FALSE(job.loadprintmask(0));
    // After a refusal the job has an empty mask, so nothing from the foreign file gets printed.
    EXPECT_TRUE(job.Mask.Fields.empty());
    RecordingWriter w;
    // The job can still run after the refusal. It frames its output with Begin and End and does
    // not repeat the message.
    EXPECT_EQ(job.Run(PrintScope::AllRecords, w, QStringLiteral("F")), PrintJobOutcome::Completed);
    EXPECT_EQ(w.calls.front(), "Begin F");
    EXPECT_EQ(w.calls.back(), "End");
    EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST_F(PrintJobTest, DefectiveRecordAsksAndNoStopsAfterIt)
{
    // "Yes" leads through both records; "No" stops after the first, which counts as a cancelled
    // job.
    const struct {
        MessageResult answer;
        size_t written;
        PrintJobOutcome outcome;
    } cases[] = {{MessageResult::Yes, 2, PrintJobOutcome::Completed},
                 {MessageResult::No, 1, PrintJobOutcome::Cancelled}};
    for (const auto& c : cases) {
        // Without this column each record of the table is defective, so "Yes" to the first
        // question leads to a second one.
        auto t = Table(Titles(2), "ORT");
        PrintJob job(*t);
        job.loadprintmask(0);
        RecordingWriter w;
        platform::ScriptedMessageBoxes boxes;
        boxes.ExpectExact(QStringLiteral("Defekter Datensatz: \"Titel 1\". Druck fortsetzen?"), c.answer);
        // The question for the second record is scripted only where the job gets that far.
        if (c.answer == MessageResult::Yes)
            boxes.Expect(QStringLiteral("Titel 2"), MessageResult::Yes);
        EXPECT_EQ(job.Run(PrintScope::AllRecords, w, QStringLiteral("F")), c.outcome);
        EXPECT_EQ(w.records.size(), c.written);
        // The question does not hold the record back: it is written with the fields that could be
        // read, even when the answer is "No".
        EXPECT_EQ(w.records[0].Title, QStringLiteral("Titel 1")) << "written with what was read";
        EXPECT_TRUE(TransferFilesGone());
    }
}

TEST_F(PrintJobTest, MemoTravelsWhole)
{
    // "Über Größe" has 10 characters and takes 13 bytes in UTF-8, but 10 in the table's cp1252.
    // The expected size therefore counts table bytes.
    const struct {
        const char* name;
        std::string memo;
        int size;
    } cases[] = {
        {"no memo", "", 0},
        {"a one-byte memo is a memo", "x", 1},
        {"umlauts are one byte each", "Über Größe", 10},
        {"a memo over 32,767 bytes keeps its first 32,767", std::string(40000, 'm'), 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Table({{{"TITEL", QStringLiteral("T")}, {"MEMO", QString::fromStdString(c.memo)}}});
        PrintJob job(*t);
        PrintRecord r;
        // Called without a mask and without Run(), because reading the record depends on neither.
        // The number passed in is taken over as the record number.
        job.loadrecord(r, 7);
        EXPECT_EQ(r.RecordNumber, 7);
        EXPECT_EQ(r.MemoSize, c.size);
        // Size and text must agree after the cut: of 40,000 characters the first 32,767 remain in
        // both.
        EXPECT_EQ(r.MemoText, QString::fromStdString(c.memo).left(c.size));
        // The preview is the beginning of the same text, 254 characters at most.
        EXPECT_EQ(r.MemoPreview, r.MemoText.left(254));
        EXPECT_TRUE(TransferFilesGone());
    }
}

TEST_F(PrintJobTest, RecordImageJoinsAndCutsTheFields)
{
    auto t = Table({{{"AUTOR", QStringLiteral("Muster, Anna")},
                     {"TITEL", QStringLiteral("Über")},
                     {"TITEL1", QStringLiteral("Gefäße")},
                     {"JAHR", QStringLiteral("1931")},
                     {"SCHLAGW8", QStringLiteral("zehn")},
                     {"AM", QStringLiteral("02.03.1996")},
                     {"AUFLAGE", QStringLiteral("3")}}});
    PrintJob job(*t);
    PrintRecord r;
    job.loadrecord(r, 1);
    // The author columns are joined without a space when the second is empty, while the two title
    // columns below are joined with one.
    EXPECT_EQ(r.Authors, QStringLiteral("Muster, Anna")) << "no space without Autor1";
    EXPECT_EQ(r.LoadedAuthors, r.Authors);
    EXPECT_EQ(r.Title, QStringLiteral("Über Gefäße"));
    EXPECT_EQ(r.Jahr, 1931);
    // The keyword's place in the record is not the number in its column name: SCHLAGW8 arrives at
    // index 10.
    EXPECT_EQ(r.Keywords[10], QStringLiteral("zehn"));
    // The date is read with the day first, so "02.03.1996" is the second of March, at midnight.
    EXPECT_EQ(r.Am, QDateTime(QDate(1996, 3, 2), QTime(0, 0)));
    EXPECT_EQ(r.Auflage, 3);
}

TEST_F(PrintJobTest, WordDocumentIsSavedAfterEverySixthRecord)
{
    auto t = Table(Titles(13));
    PrintJob job(*t);
    job.loadprintmask(0);
    // The target alone decides about the saving in between; the writer is still the recording one,
    // so no word processor is needed.
    job.Target = OutputTarget::WinWord;
    std::vector<int> savedAfter;
    job.SaveWordDocument = [&] {
        // RecordsDone already includes the record just written, so the list holds 6 and 12. Record
        // 13 brings no further save of this kind.
        savedAfter.push_back(job.RecordsDone);
        return true;
    };
    RecordingWriter w;
    EXPECT_EQ(job.Run(PrintScope::AllRecords, w, QStringLiteral("F")), PrintJobOutcome::Completed);
    EXPECT_EQ(savedAfter, (std::vector<int>{6, 12}));
}

TEST_F(PrintJobTest, OnlyTheTargetsWithWritersAreOffered)
{
    EXPECT_TRUE(HasRecordWriter(OutputTarget::Printer));
    QPrinter printer(QPrinter::ScreenResolution);
    PrintJobMask mask;
    RecordWriterParams params;
    params.Mask = &mask;
    params.Printer = &printer;
    EXPECT_NE(MakeRecordWriter(OutputTarget::Printer, params), nullptr);
    // For the targets besides the printer the test does not fix which have a writer. It demands
    // that the question and the factory agree, so a dialog never offers a target for which no
    // writer is made.
    for (int target = 1; target <= 6; ++target)
        EXPECT_EQ(HasRecordWriter(static_cast<OutputTarget>(target)),
                  MakeRecordWriter(static_cast<OutputTarget>(target), params) != nullptr)
            << target;
}

// --- To PDF --------------------------------------------------------------------------------------

class PdfJobTest : public PrintJobTest {
protected:
    // A printer that writes an A4 PDF whose printable area is the whole page, so that the margins
    // of the job are measured from the paper's edge.
    void SetUp() override
    {
        // The base fixture has to be set up first: it creates the settings and the default mask
        // that the jobs here load.
        PrintJobTest::SetUp();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }

    // Runs a whole job with the real printer writer. The writer refers to the mask inside the job,
    // so the job is declared first and outlives it.
    PrintJobOutcome Print(TDataSet& data, PrintScope scope, PageMargins margins = {20, 20, 20, 20},
                          std::function<void(PrintJob&)> between = {})
    {
        PrintJob job(data);
        job.loadprintmask(0);
        RecordWriterParams params;
        params.Mask = &job.Mask;
        params.Printer = &printer;
        params.Margins = margins;
        auto writer = MakeRecordWriter(OutputTarget::Printer, params);
        // The optional callback gets the job itself, so a test can look at its progress and cancel
        // it between two records.
        if (between)
            job.ProcessEvents = [&job, between] { between(job); };
        const PrintJobOutcome outcome = job.Run(scope, *writer, QStringLiteral("Literatur"));
        // Kept in the fixture because the job is gone when the test compares its page count with
        // that of the PDF.
        pages = job.PageNumber();
        return outcome;
    }

    // Runs a tool that must succeed. Its error output is merged into the result, so the reason for
    // a failure is shown with the check.
    std::string Run(const std::string& command)
    {
        std::string out;
        EXPECT_EQ(RunCommand(command + " 2>&1", &out), 0) << command << "\n" << out;
        return out;
    }
    // Page 0 stands for the whole document; any other number limits the text to that page.
    std::string PdfText(int page = 0)
    {
        const std::string range = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
        return Run("pdftotext -layout" + range + " '" + pdf + "' -");
    }
    // Returns -1 when the tool names no page count, a value that no expected count can match.
    int PdfPages()
    {
        std::smatch m;
        const std::string info = Run("pdfinfo '" + pdf + "'");
        return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
    }

    // The temporary directory belongs to the base class and is therefore ready before this member
    // asks it for a name.
    std::string pdf = temp.file("out.pdf");
    QPrinter printer{QPrinter::HighResolution};
    int pages = 0;
};

TEST_F(PdfJobTest, RecordsAppearInMaskOrderOnePerLine)
{
    auto t = Table(Titles(3));
    ASSERT_EQ(Print(*t, PrintScope::AllRecords), PrintJobOutcome::Completed);
    const std::string text = PdfText();
    // Spaces around the line ends are allowed, because the layout mode of the tool may indent
    // lines and pad them.
    const std::regex lines("Autor 1: Titel 1\\s*\n\\s*Autor 2: Titel 2\\s*\n\\s*Autor 3: Titel 3");
    EXPECT_TRUE(std::regex_search(text, lines)) << text;
    EXPECT_EQ(PdfPages(), 1);
    // The title given to Run() has to arrive in the properties of the PDF.
    const std::string info = Run("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Literatur"), std::string::npos) << info;
}

TEST_F(PdfJobTest, PagesBreakWhereTheMaskAndThePageHeightPutThem)
{
    // A mask page break after every record: one page each.
    SetMask({Field(mfTitle), Field(mfPageBreak)});
    auto t = Table(Titles(3));
    ASSERT_EQ(Print(*t, PrintScope::AllRecords), PrintJobOutcome::Completed);
    EXPECT_EQ(PdfPages(), 4) << "the break after the last record starts a fourth page";
    EXPECT_NE(PdfText(2).find("Titel 2"), std::string::npos);

    // Lines only: the page height breaks. A 10-point font has 4 mm lines: (297 - 40) / 4 = 64
    // lines a page.
    SetMask({Field(mfTitle), Field(mfLineBreak)});
    // 150 lines at 64 a page fill two pages and leave 22 for the third.
    auto many = Table(Titles(150));
    ASSERT_EQ(Print(*many, PrintScope::AllRecords), PrintJobOutcome::Completed);
    EXPECT_EQ(PdfPages(), 3);
    // The job's own page count has to agree with the number of pages in the file.
    EXPECT_EQ(pages, 3);
    std::string all;
    for (int p = 1; p <= 3; ++p)
        all += PdfText(p);
    size_t at = 0;
    for (int i = 1; i <= 150; ++i) {
        // Searching on from the last hit proves the order as well as the presence. The line end in
        // the pattern keeps "Titel 1" from matching "Titel 10".
        at = all.find("Titel " + std::to_string(i) + "\n", at);
        ASSERT_NE(at, std::string::npos) << i;
    }
    const std::string first = PdfText(2);
    // The first page holds titles 1 to 64, so page 2 opens with 65. Spaces and blank lines in
    // front are skipped, and nine characters cover the title with its line end.
    EXPECT_EQ(first.substr(first.find_first_not_of(" \n"), 9), "Titel 65\n") << first;
}

TEST_F(PdfJobTest, MarginsAreMeasuredFromThePaperEdge)
{
    // The second case uses different left and top margins, 35 and 50 mm or 99.2 and 141.7 points,
    // so exchanged margins would be noticed.
    const struct {
        PageMargins m;
    } cases[] = {{{20, 20, 20, 20}}, {{35, 10, 50, 10}}};
    for (const auto& c : cases) {
        auto t = Table(Titles(1));
        ASSERT_EQ(Print(*t, PrintScope::AllRecords, c.m), PrintJobOutcome::Completed);
        // The first word's box in points (1 mm = 72 / 25.4 pt); the glyph box sits slightly
        // inside the text cell.
        const std::string bbox = Run("pdftotext -bbox '" + pdf + "' -");
        std::smatch m;
        // The first word box on the page is that of the author, the first field of the default
        // mask.
        ASSERT_TRUE(std::regex_search(bbox, m, std::regex("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"")))
            << bbox;
        const double mm = 72 / 25.4;
        EXPECT_NEAR(std::stod(m[1]), c.m.Left * mm, 1.5);
        EXPECT_NEAR(std::stod(m[2]), c.m.Top * mm, 2.5);
    }
}

TEST_F(PdfJobTest, BoldItalicUnderlineAndColourRunsAreThere)
{
    MaskField bold = Field(mfAuthors);
    bold.Fett = 1;
    MaskField red = Field(mfTitle);
    red.Kursiv = 1;
    red.Unter = 1;
    red.Farbe = 10;
    bold.Opt4 = 1;
    // The large font gives the glyphs enough area to be found again in the coarse picture below.
    SetMask({bold, red, Field(mfLineBreak)}, QStringLiteral("Arial"), 24);
    auto t = Table(Titles(1));
    ASSERT_EQ(Print(*t, PrintScope::AllRecords), PrintJobOutcome::Completed);
    // Styles show in the names of the embedded fonts; colour does not, so it is looked for in the
    // rendered page.
    const std::string fonts = Run("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Italic"), std::string::npos) << fonts;
    // With -singlefile the picture is named page.png, without a page number added.
    Run("pdftoppm -r 50 -png -singlefile '" + pdf + "' '" + temp.file("page") + "'");
    const QImage page(QString::fromStdString(temp.file("page.png")));
    ASSERT_FALSE(page.isNull());
    int red_ = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // The comparison adds 1 for a pixel that is clearly red. The limits leave out the pale
            // pixels at the edges of the glyphs.
            red_ += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    // A low bound is enough: it tells red text from none and does not depend on the exact font.
    EXPECT_GT(red_, 20);
}

TEST_F(PdfJobTest, CancelMidwayLeavesNoFile)
{
    auto t = Table(Titles(5));
    EXPECT_EQ(Print(*t, PrintScope::AllRecords, {20, 20, 20, 20},
                    [](PrintJob& job) {
                        if (job.RecordsDone == 2)
                            job.Cancel();
                    }),
              PrintJobOutcome::Cancelled);
    // The job had already handed over two records, so the abort must also see to it that no
    // partial file stays behind.
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(PdfJobTest, OneRecordPrintsItsRunningNumberOne)
{
    MaskField counter = Field(mfRecordCounter);
    counter.Opt4 = 1;
    SetMask({Text(QStringLiteral("Nr.")), counter, Field(mfTitle)});
    auto t = Table(Titles(3));
    // The third record is active, yet the counter prints 1, because the number runs within the job
    // and is not the place in the table.
    t->Last();
    ASSERT_EQ(Print(*t, PrintScope::ActiveRecord), PrintJobOutcome::Completed);
    EXPECT_NE(PdfText().find("Nr.1 Titel 3"), std::string::npos) << PdfText();
}

TEST_F(PdfJobTest, UnusableOutputIsRefusedWithAMessage)
{
    auto t = Table(Titles(1));
    {
        // The directory in this path does not exist, so the output file cannot be created.
        printer.setOutputFileName(QString::fromStdString(temp.file("fehlt/out.pdf")));
        platform::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("kann nicht angelegt werden"), MessageResult::Ok);
        EXPECT_EQ(Print(*t, PrintScope::AllRecords), PrintJobOutcome::Failed);
    }
    {
        // A disk that is full: the job says so and reports nothing as printed.
        printer.setOutputFileName(QStringLiteral("/dev/full"));
        platform::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("nicht vollständig geschrieben"), MessageResult::Ok);
        EXPECT_EQ(Print(*t, PrintScope::AllRecords), PrintJobOutcome::Failed);
        // Clearing up after a failed job must not delete the output path when it is a device and
        // not a file of the job's own.
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
    {
        // What Qt offers when the system has no printer: PDF output without a file.
        printer.setOutputFileName(QString());
        platform::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Kein Drucker verfügbar"), MessageResult::Ok);
        EXPECT_EQ(Print(*t, PrintScope::AllRecords), PrintJobOutcome::Failed);
    }
    {
        printer.setOutputFileName(QString::fromStdString(pdf));
        platform::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("A4"), MessageResult::Ok);
        // 150 + 100 mm is wider than A4. The job fails with a message naming the page, and the
        // check below shows that no file was begun.
        EXPECT_EQ(Print(*t, PrintScope::AllRecords, {150, 100, 10, 10}), PrintJobOutcome::Failed);
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
}

TEST_F(PdfJobTest, ExampleMaskPrintsABibliographyEntry)
{
    const MaskFileRead example =
        ReadPrintMaskFile(QStringLiteral(KARTO_SOURCE_DIR "/resources/masks/BEISPIEL.PMK"));
    ASSERT_EQ(example.Problem, MaskFileProblem::None);
    EXPECT_EQ(example.Content.Description, QStringLiteral("Literaturliste (Beispiel)"));
    // The example mask replaces the one from SetUp(), so the job loads it by the usual way through
    // the settings.
    Settings->MaskPaths[1] = QStringLiteral(KARTO_SOURCE_DIR "/resources/masks/BEISPIEL.PMK");
    // The records differ in what they lack: the first is complete, the second has a title alone,
    // the third has no publisher. They show that the mask's punctuation disappears together with
    // the empty fields.
    auto t = Table({{{"AUTOR", QStringLiteral("Muster, Anna")},
                     {"TITEL", QStringLiteral("Über Gefäße")},
                     {"ORT", QStringLiteral("Berlin")},
                     {"VERLAG", QStringLiteral("Beispielverlag")},
                     {"JAHR", QStringLiteral("1996")}},
                    {{"TITEL", QStringLiteral("Nur ein Titel")}},
                    {{"AUTOR", QStringLiteral("Probe, Carl")},
                     {"TITEL", QStringLiteral("Ohne Verlag")},
                     {"ORT", QStringLiteral("Wien")},
                     {"JAHR", QStringLiteral("1931")}}});
    ASSERT_EQ(Print(*t, PrintScope::AllRecords), PrintJobOutcome::Completed);
    const std::string text = PdfText();
    // These are regular expressions. The second starts with a line end and optional spaces, so
    // nothing may stand before the title when the author is missing.
    for (const char* line : {"Muster, Anna: Über Gefäße. Berlin: Beispielverlag, 1996.\n",
                             "\n *Nur ein Titel.\n", "Probe, Carl: Ohne Verlag. Wien, 1931.\n"})
        EXPECT_TRUE(std::regex_search(text, std::regex(line))) << line << "\n" << text;
    const std::string fonts = Run("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("Bold"), std::string::npos) << "the title is bold\n" << fonts;
}

} // namespace
