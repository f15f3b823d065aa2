/*
 * Carries out a print job: it copies data set records into PrintRecord images and hands them to a
 * RecordWriter, which alone knows the target. The caller loads the mask, makes the writer from it
 * and calls Run, which brackets the records between Begin and either End or Abort. Cancelling
 * works through one flag, JobCancelled, set by the user, by a No to a question or by a word
 * processor failure, and looked at between records. Errors of the target end the job, whereas a
 * condition that cannot be converted costs just the rest of its record.
 */
#include "printing/printjob.h"

#include "common/settings.h"
#include "engine/error.h"
#include "platform/dataset.h"
#include "platform/errorbox.h"
#include "platform/messagebox.h"
#include "printing/filewriters.h"
#include "printing/wordoutput.h"

#include <QFile>
#include <QPrinter>

#include <cmath>
#include <optional>
#include <string>

// Null means that the mask, or for the printer target the QPrinter, is missing. The caller has to
// test for it before Run, which takes the writer by reference.
std::unique_ptr<RecordWriter> MakeRecordWriter(OutputTarget target, const RecordWriterParams& params)
{
    switch (target) {
    case OutputTarget::Printer:
        if (!params.Printer || !params.Mask)
            return nullptr;
        return std::make_unique<PrinterRecordWriter>(*params.Printer, *params.Mask, params.Margins);
    case OutputTarget::WinWord:
        if (!params.Mask)
            return nullptr;
        return std::make_unique<WordRecordWriter>(*params.Mask, params.SingleRecord);
    case OutputTarget::WindowsText:
    case OutputTarget::DosText:
    case OutputTarget::Latex:
    case OutputTarget::Rtf:
    case OutputTarget::Html:
        if (!params.Mask)
            return nullptr;
        // karto.dat, the RTF opening, lies beside the program file
        return MakeFileWriter(static_cast<int>(target), *params.Mask, params.OutputFileName,
                              Settings ? QString(Settings->ExeDir) : QString());
    }
    return nullptr;
}

bool HasRecordWriter(OutputTarget target)
{
    switch (target) {
    case OutputTarget::Printer:
    case OutputTarget::WinWord:
    case OutputTarget::WindowsText:
    case OutputTarget::DosText:
    case OutputTarget::Latex:
    case OutputTarget::Rtf:
    case OutputTarget::Html:
        return true;
    default:
        return false;
    }
}

QString DefectiveRecordQuestion(const QString& title)
{
    return QStringLiteral("Defekter Datensatz: \"") + title + QStringLiteral("\". Druck fortsetzen?");
}

QString DefectiveMemoQuestion(const QString& title)
{
    return QStringLiteral("Defekter Memotext: \"") + title + QStringLiteral("\". Druck fortsetzen?");
}

PrintJob::PrintJob(TDataSet& dataSet) : dataSet_(dataSet)
{
    // The destructor undoes this, so the data set's controls stay disabled for as long as the job
    // object exists, even after Run has returned.
    dataSet_.DisableControls();
}

PrintJob::~PrintJob()
{
    dataSet_.EnableControls();
}

bool PrintJob::loadprintmask(uint8_t maskNumber)
{
    // Cleared first, so that a failed load leaves an empty mask and not the fields of an earlier
    // one.
    Mask = PrintJobMask();
    MaskLoaded = 0;
    // MaskPaths counts from 1, maskNumber from 0. The sum is an int, so 255 becomes 256 and fails
    // the test against MaskCount instead of wrapping to 0.
    const int index = maskNumber + 1;
    std::optional<MaskFileRead> read;
    if (Settings && index <= Settings->MaskCount)
        read = ReadPrintMaskFile(Settings->MaskPaths[index]);
    if (!read || read->Problem != MaskFileProblem::None) {
        platform::MessageBox(nullptr, QString::fromUtf8(kMaskNotLoadedNotice), QStringLiteral("Hinweis"),
                             platform::MessageButtons::Ok, platform::MessageIcon::Information);
        return false;
    }
    Mask.FontName = read->Content.FontName;
    Mask.FontSize = read->Content.FontSize;
    Mask.Fields = read->Content.Fields;
    MaskLoaded = 1;
    return true;
}

bool PrintJob::Ask(const QString& text)
{
    // Closing the box without choosing Yes counts as No.
    return platform::MessageBox(nullptr, text, QStringLiteral("Fehler"), platform::MessageButtons::YesNo,
                                platform::MessageIcon::Error) == platform::MessageResult::Yes;
}

void PrintJob::loadrecord(PrintRecord& r, int32_t number)
{
    r = PrintRecord();
    r.RecordNumber = number;
    r.MemoSize = 0;
    // The memo's bytes travel through a private transfer file that goes on every path.
    std::optional<MemoTransferFile> memo;
    try {
        const auto text = [this](const char* name) {
            return dataSet_.FieldByName(QLatin1String(name))->AsString();
        };
        // The blank is added only for a non-empty second part: "Die" and "Reise" give "Die Reise",
        // "Die" alone stays "Die".
        const auto joined = [&text](const char* a, const char* b) {
            const QString second = text(b);
            return second.isEmpty() ? text(a) : text(a) + QLatin1Char(' ') + second;
        };
        const auto number16 = [this](const char* name) {
            return static_cast<int16_t>(dataSet_.FieldByName(QLatin1String(name))->AsInteger());
        };
        r.Authors = joined("AUTOR", "AUTOR1");
        r.LoadedAuthors = r.Authors;
        r.Title = joined("TITEL", "TITEL1");
        r.Zeitschr = text("ZEITSCHR");
        r.Zeitschr1 = text("ZEITSCHR1");
        r.Verlag = text("VERLAG");
        r.Band = text("BAND");
        r.Jahr = number16("JAHR");
        r.Jahrgang = text("JAHRGANG");
        r.Ort = text("ORT");
        r.ISSN = text("ISSN");
        r.ISBN = text("ISBN");
        r.Standort = text("STANDORT");
        r.Katalog = text("KATALOG");
        r.Status = text("STATUS");
        r.Keywords[1] = text("SCHLAGW");
        // SCHLAGW fills slot 1 and SCHLAGW0 to SCHLAGW8 fill slots 2 to 10, so the digit in the
        // field name is two less than the slot.
        for (int i = 0; i <= 8; ++i)
            r.Keywords[i + 2] = text(("SCHLAGW" + std::to_string(i)).c_str());
        r.Von = text("VON");
        r.Bearb = text("BEARB");
        r.Auflage = number16("AUFLAGE");
        r.MemoPreview = QString();
        memo.emplace();
        dataSet_.FieldByName(QStringLiteral("MEMO1"))->SaveToFile(memo->Path());
        const QDate am = dataSet_.FieldByName(QStringLiteral("AM"))->AsDate();
        r.Am = am.isValid() ? QDateTime(am, QTime(0, 0)) : QDateTime();
    } catch (const std::exception&) {
        // The title is empty in the question if the failure came before TITEL was read.
        if (!Ask(DefectiveRecordQuestion(r.Title)))
            JobCancelled = 1;
    }
    if (!memo)
        return;
    QFile file(memo->Path());
    // QFile::size gives 0 for a file that does not exist, so a memo that was not written out ends
    // here without a question.
    if (file.size() < 1)
        return;
    // A memo of one byte is a memo too; longer ones print their first kMaxPrintMemoBytes bytes.
    bool read = file.open(QIODevice::ReadOnly);
    QByteArray bytes;
    if (read) {
        bytes = file.read(kMaxPrintMemoBytes);
        read = file.error() == QFileDevice::NoError;
    }
    if (!read) {
        r.MemoSize = 0;
        r.MemoText.clear();
        r.MemoPreview = QString();
        if (!Ask(DefectiveMemoQuestion(r.Title)))
            JobCancelled = 1;
        return;
    }
    r.MemoText = DecodeCp1252(bytes.toStdString());
    // Counted in characters after decoding, not in bytes of the file.
    r.MemoSize = static_cast<int32_t>(r.MemoText.size());
    r.MemoPreview = r.MemoText.left(254);
}

int PrintJob::Percent() const
{
    // Keeps an empty data set from dividing by zero.
    if (RecordTotal <= 0)
        return 100;
    // Rounded to the nearest whole number: 1 of 3 gives 33, 2 of 3 gives 67.
    return static_cast<int>(std::lround(RecordsDone * 100.0 / RecordTotal));
}

int PrintJob::PageNumber() const
{
    return writer_ ? writer_->PageNumber() : 0;
}

QString PrintJob::ProgressLine(bool withPage) const
{
    QString line = QStringLiteral("Datensatz ") + QString::number(RecordsDone) + QStringLiteral(" von ") +
                   QString::number(RecordTotal);
    if (withPage)
        line += QStringLiteral(", ") + QString::number(PageNumber()) + QStringLiteral(" Seiten");
    return line;
}

PrintJobOutcome PrintJob::Run(PrintScope scope, RecordWriter& writer, const QString& jobTitle)
{
    // Kept after Run returns, because PageNumber asks the writer. The writer must therefore live
    // as long as page numbers are wanted.
    writer_ = &writer;
    RecordsDone = 0; // nothing is reported as done before it is
    const auto fail = [this, &writer](const QString& message) {
        platform::ErrorBox(nullptr, message);
        // Abort can fail for the same reason as the job did; the first message has been shown
        // already, so a second PrintOutputError is dropped.
        try {
            writer.Abort();
        } catch (const PrintOutputError&) {
        }
        return PrintJobOutcome::Failed;
    };
    try {
        if (scope == PrintScope::AllRecords) {
            writer.Begin(jobTitle);
            dataSet_.First();
            RecordsDone = 0;
            RecordTotal = static_cast<int32_t>(dataSet_.IsEmpty() ? 0 : dataSet_.RecordCount());
            startprintingallrecs(writer);
            // A cancel that arrives when the last record has been written finds Eof set, so the
            // target is finished with End and the job counts as completed.
            if (JobCancelled && !dataSet_.Eof()) {
                writer.Abort();
                return PrintJobOutcome::Cancelled;
            }
            writer.End();
            return PrintJobOutcome::Completed;
        }
        // The active record is printed where the data set stands, without moving it, and is
        // numbered 1.
        PrintRecord record;
        loadrecord(record, 1);
        record.LastRecord = 1;
        writer.Begin(jobTitle);
        try {
            writer.WriteRecord(record);
        } catch (const ConvertError& e) {
            platform::ErrorBox(nullptr, QString::fromStdString(e.what()));
        }
        writer.End();
        RecordsDone = 1;
        RecordTotal = 1;
        return PrintJobOutcome::Completed;
    } catch (const PrintOutputError& e) {
        return fail(e.Message());
    } catch (const engine::Error& e) {
        return fail(QString::fromStdString(e.what()));
    }
}

void PrintJob::startprintingallrecs(RecordWriter& writer)
{
    WordSaveCounter = 0;
    const bool word = Target == OutputTarget::WinWord;
    while (!dataSet_.Eof() && JobCancelled == 0) {
        PrintRecord record;
        loadrecord(record, RecordsDone + 1);
        // Moving on before writing is how the job learns whether this record is the last. It works
        // because loadrecord has made a copy; the writer must take its data from record, as the
        // data set already stands one further.
        dataSet_.Next();
        record.LastRecord = dataSet_.Eof() ? 1 : 0;
        try {
            writer.WriteRecord(record);
        } catch (const ConvertError& e) {
            // The record stops at the element whose condition cannot be converted.
            platform::ErrorBox(nullptr, QString::fromStdString(e.what()));
        }
        RecordsDone += 1;
        if (!word && ProcessEvents)
            ProcessEvents();
        if (word && TakeWordFailure && TakeWordFailure()) {
            platform::ErrorBox(nullptr, QString::fromUtf8(kWinWordPrintFailed));
            JobCancelled = 1;
        }
        // The counter goes from 0 to 5 over five records, so the save comes after records 6, 12,
        // 18 and so on. It counts for other targets too, without effect.
        if (WordSaveCounter == 5) {
            if (word && SaveWordDocument && !SaveWordDocument()) {
                platform::ErrorBox(nullptr, QString::fromUtf8(kWinWordPrintFailed));
                JobCancelled = 1;
            }
            WordSaveCounter = 0;
            if (word && ProcessEvents)
                ProcessEvents();
        } else {
            WordSaveCounter += 1;
        }
    }
}
