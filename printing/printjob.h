#pragma once
// The print job without its window: the job's own copy of the mask (loadprintmask), the record
// image of the current record (loadrecord, the memo through a private transfer file), the loop
// over all records with its cancel flag, the single-record job, the progress figures and every
// question and notice of a job (through the platform's message boxes). The window TDrucken drives
// it; the output goes to a RecordWriter made by MakeRecordWriter for the chosen target.
#include "printing/printerwriter.h"
#include "printing/printrecord.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QPrinter;
class TDataSet;

// "Was drucken:" and "Drucken an:" of the print dialog, by their item numbers.
enum class PrintScope : uint8_t { ActiveRecord = 0, AllRecords = 1 };
enum class OutputTarget : uint8_t {
    Printer = 0,
    WinWord = 1,
    WindowsText = 2,
    DosText = 3,
    Latex = 4,
    Rtf = 5,
    Html = 6
};

// What a writer is made from.
struct RecordWriterParams {
    const PrintJobMask* Mask = nullptr; // the job's mask; outlives the writer
    QString OutputFileName;             // targets 2-6
    PageMargins Margins;                // target 0
    QPrinter* Printer = nullptr;        // target 0
    bool SingleRecord = false;          // a job of the active record (target 1 begins differently)
};

// The writer of a target, or null when this program has none for it.
std::unique_ptr<RecordWriter> MakeRecordWriter(OutputTarget target, const RecordWriterParams& params);
// Whether MakeRecordWriter makes one for target (the print dialog offers only those).
bool HasRecordWriter(OutputTarget target);

// How a job ended.
enum class PrintJobOutcome {
    NotRun,
    Completed, // every record written, the target finished
    Cancelled, // stopped by the user (or a No to a question); the target aborted
    Failed,    // the target failed; its message was shown, the target aborted
};

class PrintJob {
public:
    // Binds the job to dataSet (its data-aware controls stay disabled while the job lives).
    explicit PrintJob(TDataSet& dataSet);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Reads the mask file MaskPaths[maskNumber + 1] of the settings into Mask. A file of another
    // type (or a damaged one) gives the notice "Druckmaske wegen eines Fehlers nicht geladen." and
    // leaves the mask empty: the job still runs and writes the target's frame. Returns whether the
    // mask was loaded.
    bool loadprintmask(uint8_t maskNumber);

    // Fills record from the data set's current record; number is its running number. A record
    // that cannot be read asks "Defekter Datensatz: ..."; a memo that cannot be read "Defekter
    // Memotext: ..."; No cancels the job (the record is still written).
    void loadrecord(PrintRecord& record, int32_t number);

    // Runs the job of scope into writer: Begin, the records, End on a normal end, Abort after a
    // cancel or a failure of the writer (whose message is shown in an error box).
    PrintJobOutcome Run(PrintScope scope, RecordWriter& writer, const QString& jobTitle);

    // Stops the loop before the next record.
    void Cancel() { JobCancelled = 1; }

    // Progress: the bar's percentage (100 for a job without records) and the progress line,
    // "Datensatz <done> von <total>", with the page for the printer.
    int Percent() const;
    QString ProgressLine(bool withPage) const;
    int PageNumber() const;

    PrintJobMask Mask;
    uint8_t MaskLoaded = 0;
    int32_t RecordsDone = 1;
    int32_t RecordTotal = 1;
    uint8_t JobCancelled = 0;
    uint8_t WordSaveCounter = 0;
    OutputTarget Target = OutputTarget::Printer;

    // Called after each record of the all-records loop (the window handles its messages there:
    // the progress display and the cancel button). Not called for the word processor, whose
    // document is saved after every sixth record instead.
    std::function<void()> ProcessEvents;
    // Word processor hooks: save the document (false: it failed), and whether a command of the
    // writer failed since the last ask (the job then says so and stops).
    std::function<bool()> SaveWordDocument;
    std::function<bool()> TakeWordFailure;

private:
    void startprintingallrecs(RecordWriter& writer);
    bool Ask(const QString& text);

    TDataSet& dataSet_;
    RecordWriter* writer_ = nullptr;
};

// The texts of a job.
QString DefectiveRecordQuestion(const QString& title);
QString DefectiveMemoQuestion(const QString& title);
inline constexpr char kMaskNotLoadedNotice[] = "Druckmaske wegen eines Fehlers nicht geladen.";
inline constexpr char kWinWordPrintFailed[] = "Fehler beim Drucken an WinWord. Ausdruck wird abgebrochen.";
