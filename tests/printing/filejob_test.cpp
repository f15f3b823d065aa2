// Print jobs into files: the writers the job is given for the targets 2..6, over a literature
// table; a whole job, a cancelled one, an empty data set and a missing RTF opening.
#include "printing/printjob.h"

#include "common/literaturetable.h"
#include "common/settings.h"
#include "platform/ldtable.h"
#include "platform/messagebox.h"
#include "platform/ttable.h"
#include "printing/filewriters.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using karto::test::ReadFileBytes;
using karto::test::TempDir;

// Gives each test fresh settings, a single mask and an empty folder. Table builds the data and Job
// prints it into a file and hands back the bytes.
class FileJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSettingsUnit();
        std::filesystem::create_directory(temp.path() / "tmp");
        Settings->TempDir = QString::fromStdString((temp.path() / "tmp").string());
        // The RTF opening is looked up under this folder; the last test points it elsewhere to
        // make the job fail.
        Settings->ExeDir = QStringLiteral(KARTO_SOURCE_DIR "/resources/");
        MaskField authors;
        authors.Typ = mfAuthors;
        authors.DruckImmer = 1;
        authors.Opt4 = 1;
        // The copy takes over DruckImmer. Opt4 is set for the authors and cleared for the title,
        // matching the expected lines, which have a space after the author and none after the
        // title.
        MaskField title = authors;
        title.Typ = mfTitle;
        title.Fett = 1;
        title.Opt4 = 0;
        MaskField line;
        line.Typ = mfLineBreak;
        line.DruckImmer = 1;
        const MaskField fields[] = {authors, title, line};
        const QString mask = QString::fromStdString(temp.file("maske.pmk"));
        WritePrintMaskFile(mask, MaskSaveMode::SaveAs, QStringLiteral("Probe"), QStringLiteral("Arial"), 10,
                           fields, 3);
        // Index 1 here is what loadprintmask(0) selects in Job.
        Settings->MaskPaths[1] = mask;
        Settings->MaskNames[1] = QStringLiteral("Probe");
        Settings->MaskCount = 1;
    }
    void TearDown() override { DoneSettingsUnit(); }

    // Writes the records through one table object, closes it and returns a second one, opened on
    // the same file. With 0 records the loop is skipped and the table is empty.
    std::unique_ptr<TTable> Table(int records)
    {
        const std::string path = temp.file("lit.dbf");
        TLDTable t;
        t.SetTableName(path);
        SetLiteratureLayout(t);
        t.CreateTable();
        t.Open();
        for (int i = 1; i <= records; ++i) {
            t.Append();
            t.FieldByName(QStringLiteral("AUTOR"))->SetAsString(QStringLiteral("Müller %1").arg(i));
            // Umlauts, &, < and > are the characters that the formats must encode or escape
            // differently.
            t.FieldByName(QStringLiteral("TITEL"))->SetAsString(QStringLiteral("Größe & <Maß> %1").arg(i));
            t.Post();
        }
        t.Close();
        auto table = std::make_unique<TTable>();
        table->SetTableName(path);
        table->Open();
        return table;
    }

    // Runs a job of all records into target; returns what the file holds ("" when there is none).
    std::string Job(OutputTarget target, int records, PrintJobOutcome expected, int cancelAfter = -1)
    {
        auto table = Table(records);
        PrintJob job(*table);
        job.loadprintmask(0);
        RecordWriterParams params;
        params.Mask = &job.Mask;
        params.OutputFileName = QString::fromStdString(temp.file("liste"));
        auto writer = MakeRecordWriter(target, params);
        EXPECT_NE(writer, nullptr);
        // ASSERT macros work only in functions returning void, so the helper checks and returns by
        // hand.
        if (!writer)
            return {};
        // Called by the job while it runs. The default of -1 matches no number of finished
        // records, so such a job is never cancelled.
        job.ProcessEvents = [&] {
            if (job.RecordsDone == cancelAfter)
                job.Cancel();
        };
        EXPECT_EQ(job.Run(PrintScope::AllRecords, *writer, QStringLiteral("Literatur")), expected);
        const std::string path = temp.file("liste");
        const std::string bytes = std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
        // A test may call Job several times with the same file name; removing the file keeps one
        // run from reading the output of another.
        std::filesystem::remove(path);
        return bytes;
    }

    TempDir temp;
};

TEST_F(FileJobTest, EveryFileTargetWritesTheRecordsInItsFormat)
{
    // Each entry is the complete line of record 2. The literals are split after \xDF and \xE1
    // because the following "e" is a hex digit and would be read as part of the escape.
    const struct {
        OutputTarget target;
        const char* second;
    } cases[] = {
        {OutputTarget::WindowsText, "M\xFCller 2 Gr\xF6\xDF"
                                    "e & <Ma\xDF> 2\r\n"},
        {OutputTarget::DosText, "M\x81ller 2 Gr\x94\xE1"
                                "e & <Ma\xE1> 2\r\n"},
        {OutputTarget::Latex,
         "M\\\"uller 2 {\\bfseries Gr\\\"o{\\ss}e \\& $<$Ma{\\ss}$>$ 2}\\leavevmode\\\\\r\n"},
        {OutputTarget::Rtf, "M\\'FCller 2 {\\b Gr\\'F6\\'DFe & <Ma\\'DF> 2}\\par\r\n"},
        {OutputTarget::Html, "M&#252;ller 2 <b>Gr&#246;&#223;e &amp; &lt;Ma&#223;&gt; 2</b><br>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.target));
        const std::string file = Job(c.target, 3, PrintJobOutcome::Completed);
        EXPECT_NE(file.find(c.second), std::string::npos) << file;
        // Only the author of record 3 has a space after the 3; in the title a line end or markup
        // follows. Equal first and last positions therefore mean that the record was not written
        // twice.
        EXPECT_EQ(file.find("3 "), file.rfind("3 ")); // each record once
    }
}

TEST_F(FileJobTest, CancelledLatexJobIsAWholeDocumentOfTheRecordsWritten)
{
    // Cancel is called once two of the five records are done, so record 3 must be missing while
    // the closing line of the document is still written.
    const std::string file = Job(OutputTarget::Latex, 5, PrintJobOutcome::Cancelled, 2);
    EXPECT_NE(file.find("M\\\"uller 2"), std::string::npos);
    EXPECT_EQ(file.find("M\\\"uller 3"), std::string::npos);
    EXPECT_NE(file.find("\\end{document}"), std::string::npos);
}

TEST_F(FileJobTest, EmptyDataSetGivesHeaderAndTrailerOnly)
{
    const std::string file = Job(OutputTarget::Html, 0, PrintJobOutcome::Completed);
    // Nothing but an empty line may stand between the body tags.
    EXPECT_NE(file.find("<body>\r\n\r\n</body>\r\n</html>\r\n"), std::string::npos);
}

TEST_F(FileJobTest, MissingRtfOpeningIsReportedAndNoFileIsLeft)
{
    // The test's own folder holds no RTF opening. This must be set before the next lines, because
    // the expected message is built from the path.
    Settings->ExeDir = QString::fromStdString(temp.path().string() + "/");
    platform::ScriptedMessageBoxes boxes;
    boxes.Expect(RtfHeaderMissingMessage(Settings->ExeDir), platform::MessageResult::Ok);
    // Job returns an empty string when the output file does not exist.
    EXPECT_EQ(Job(OutputTarget::Rtf, 2, PrintJobOutcome::Failed), "");
}

} // namespace
