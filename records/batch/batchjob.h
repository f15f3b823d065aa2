#pragma once
// BatchJob: the batch jobs on the records of a browse window, without any widgets: copying its
// records into another literature database, moving them there, and replacing one value of one
// field by another in every record that holds it.
//
// The job works on the window's shown data set (Table1, or Querytable in answer mode) through its
// BrowseData. An answer row is never changed alone: replacing in it or moving it changes or
// deletes its database row in Table1 first (BrowseData::LocateDatabaseRow), and the answer row
// only after that. A row whose database row is gone is left as it is, passed over and named in
// RowsWithoutDatabase(). After every post the table's changes are saved at once.
//
// Locks: a record that another cursor or user holds (IsChildRecordLocked) is never written. The
// replace of the six reference fields and of the keywords waits on it (LockMessage shows
// kWaitingForLock, Pause waits a little serving events, then it tries again) until it is released
// or the job is cancelled; the full-scan replace and the move skip it and LocksSkipped() is true
// afterwards. A record another user deleted meanwhile is passed over, without waiting.
//
// Copying or moving the current record only acts on the record that was current when the job
// began: when another user deleted it meanwhile, nothing is done (BatchOutcome::RecordGone).
//
// A move copies the record, saves the target's changes and only then deletes the source record,
// so a failure halfway leaves every record in at least one of the two databases. A move into the
// window's own database is refused (it would delete records it found "already there").
// The copies reach the target in chunks, each written as one change (other users get in between
// them); the sources of a chunk are deleted once it is written, and until then this job holds
// their locks. A cancel or a failure still writes the chunk in hand (a failure that is the
// chunk's own write leaves its sources where they were).
//
// Whatever happens, the job ends with the shown data set enabling its controls again, ordered by
// TITEL (answer windows: Table1 too) and on its first record; engine errors pass through after
// that end (the records done so far stay done).
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class TDataSet;
class BrowseData;
class CopyChunks;
class TTable;

enum class BatchKind : uint8_t { Copy = 0, Move = 1, Replace = 2 };

struct BatchParams {
    BatchKind kind = BatchKind::Copy;
    bool allRecords = true; // copy and move: every record, or the current one only
    QString fieldName;      // replace: literature field name, any case
    QString oldValue;       // replace: compared as the field's text, exactly
    QString newValue;       // replace: written as text (the field converts it)
    QString targetPath;     // copy and move: the target database's table
};

// What the job tells its dialog while it runs.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    virtual void Gauge(int percent) = 0;
    virtual void Updated(uint32_t count) = 0;
    // kWaitingForLock while waiting on a locked record, "" when that is over.
    virtual void LockMessage(const QString& text) = 0;
    // Serves pending events between records (where a cancel arrives).
    virtual void Pump() = 0;
    // Before the next try of a record that is locked (or whose database row is missing): waits a
    // little (kLockPollMs) while serving events, so that the wait costs no processor time and a
    // cancel still arrives.
    virtual void Pause() = 0;
};

// The pause between two tries of a locked record.
inline constexpr int kLockPollMs = 100;
// What a dialog's Pause does: serves pending events, then, unless `stop` is true by then, sleeps
// for `ms` milliseconds in an event loop that serves events as they come.
void PauseServingEvents(int ms, const std::function<bool()>& stop);

inline const QString kWaitingForLock = QStringLiteral("Datensatz gesperrt, warte auf Freigabe...");
inline const QString kLocksSkippedText =
    QStringLiteral("Aufgrund von Datensatzsperrungen konnten nicht alle Datensätze bearbeitet werden.");
inline const QString kSameDatabaseText =
    QStringLiteral("Quell- und Zieldatenbank sind identisch. Aktion wird abgebrochen.");

// The closing message naming the answer rows (by title) whose database row was gone.
QString RowsWithoutDatabaseText(const QStringList& titles);

// The error of an indexed replace whose search value is not there.
QString ValueNotFoundText(const QString& oldValue);

enum class BatchOutcome {
    Done,
    ValueNotFound, // indexed replace: nothing replaced
    SameDatabase,  // move into the source database: nothing done
    RecordGone,    // copy or move of the current record: another user deleted it; nothing done
};

class BatchJob {
public:
    // The browse window's data must outlive the job.
    BatchJob(BrowseData& child, BatchProgress& progress);
    ~BatchJob();

    BatchOutcome Run(const BatchParams& params);

    // The cancel button: the shown data set goes to its last record and every loop ends (the
    // copy and move loops after handling that last record).
    void Cancel();
    bool CancelRequested() const { return cancel_; }

    bool LocksSkipped() const { return locksSkipped_; }
    uint32_t UpdatedCount() const { return updated_; }
    // The titles of the answer rows left unchanged because their database row is gone (each
    // once, in the order met).
    const QStringList& RowsWithoutDatabase() const { return skippedRows_; }

private:
    enum class Step { Changed, Locked, Gone, NoDatabaseRow };

    BatchOutcome CopyOrMove(const BatchParams& params);
    void TransferRecord(TTable& target, CopyChunks& copies, bool move);
    BatchOutcome ReplaceIndexed(const BatchParams& params);
    void ReplaceKeywords(const BatchParams& params);
    void ReplaceScanned(const BatchParams& params);
    // Walks the index of `field` from oldValue, replacing and waiting on locks.
    void WalkIndex(const QString& field, const BatchParams& params, bool gauge);
    Step ReplaceInRecord(const QString& field, const QString& newValue);
    // Positions Table1 on the database row of the current shown record; false for none.
    bool FindDatabaseRow();
    // Remembers the current shown row as one that cannot be changed.
    void NoteSkipped();
    // Moves the shown table past the remembered rows that still hold oldValue in field.
    void PassSkipped(const QString& field, const QString& oldValue);
    void Finish();
    void ShowGauge();
    void RefreshCounts();

    BrowseData& child_;
    BatchProgress& progress_;
    TDataSet* shown_ = nullptr;
    bool query_ = false;
    bool cancel_ = false;
    bool locksSkipped_ = false;
    uint32_t updated_ = 0;
    uint64_t total_ = 0;
    uint64_t position_ = 0;
    std::set<uint32_t> skippedRecNos_;
    QStringList skippedRows_;
};
