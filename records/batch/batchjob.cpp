#include "records/batch/batchjob.h"

#include "common/identical.h"
#include "common/recordcopy.h"
#include "engine/bulk_append.h"
#include "engine/error.h"
#include "records/browse/browsedata.h"
#include "records/browse/childlocks.h"
#include "records/currentrecord.h"
#include "records/jobgauge.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <exception>
#include <set>
#include <vector>

namespace {

const QString kTitleTag = QStringLiteral("TITEL");

constexpr const char* kIndexedFields[] = {"AUTOR", "TITEL", "ZEITSCHR", "VERLAG", "STANDORT", "KATALOG"};

bool IsIndexedField(const QString& name)
{
    for (const char* f : kIndexedFields)
        if (name.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString KeywordField(int i)
{
    return i == 0 ? QStringLiteral("SCHLAGW") : QStringLiteral("SCHLAGW%1").arg(i - 1);
}

bool Holds(TDataSet& ds, const QString& field, const QString& value)
{
    return ds.FieldByName(field)->AsString() == value;
}

// Edits the current record, sets the field and posts; a failed post is cancelled.
void WriteField(TDataSet& ds, const QString& field, const QString& value)
{
    ds.Edit();
    try {
        ds.FieldByName(field)->SetAsString(value);
        ds.Post();
    } catch (...) {
        ds.Cancel();
        throw;
    }
    BrowseData::Flush(&ds);
}

QString CanonicalTable(QString path)
{
    if (!path.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
        path += QLatin1String(".dbf");
    QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

QString RowsWithoutDatabaseText(const QStringList& titles)
{
    return QStringLiteral(
               "Kann %1 Datensätze in zugrundeliegender Datenbank nicht finden. Nicht bearbeitet: ")
               .arg(titles.size()) +
           titles.join(QStringLiteral("; "));
}

QString ValueNotFoundText(const QString& oldValue)
{
    return QStringLiteral("Der Feldwert \" ") + oldValue + QStringLiteral(" \" konnte nicht ") +
           QStringLiteral("gefunden werden. Aktualisierung abgebrochen. ");
}

void PauseServingEvents(int ms, const std::function<bool()>& stop)
{
    QCoreApplication::processEvents();
    if (stop && stop())
        return;
    // A nested event loop sleeps until an event or the timer comes; it does not spin.
    QEventLoop pause;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &pause, &QEventLoop::quit);
    timer.start(ms);
    pause.exec();
}

// The copies of a copy or move on their way into the target: written in chunks through the
// engine's bulk append. A moved record leaves its database only after the chunk holding its copy
// is written; until then this open holds its record lock (and that of its answer row), so no one
// changes or deletes it meanwhile, and then the chunk's sources are deleted together.
class CopyChunks {
public:
    // `database`: the window's Table1; `answer`: the shown answer table, or nullptr.
    CopyChunks(TTable& target, TDataSet& database, TDataSet* answer)
        : target_(target), database_(database), answer_(answer), bulk_(target.Cursor().table()),
          title_(bulk_.layout()->IndexOf("TITEL"))
    {
    }
    ~CopyChunks() { Release(); }
    CopyChunks(const CopyChunks&) = delete;
    CopyChunks& operator=(const CopyChunks&) = delete;

    const std::shared_ptr<const engine::Layout>& layout() const { return bulk_.layout(); }

    // Whether a copy not yet written has this title: the test for records already in the target
    // (FindIdenticalRecords) walks the target's records of the source's title.
    bool Waiting(const QString& title) const { return titles_.count(title) > 0; }

    // Holds the current records of the database and the answer for deletion after the copy's
    // chunk; false (nothing held) when another holds one of them.
    bool HoldSources()
    {
        Source s{database_.RecNo(), answer_ ? answer_->RecNo() : 0};
        engine::Table& db = database_.Cursor().table();
        if (!db.TryLockRecord(s.database))
            return false;
        if (answer_ && !answer_->Cursor().table().TryLockRecord(s.answer)) {
            db.UnlockRecord(s.database);
            return false;
        }
        sources_.push_back(s);
        return true;
    }

    // Lets the source held last go again: its copy is not handed over.
    void ReleaseLastSource()
    {
        Unlock(sources_.back());
        sources_.pop_back();
    }

    // Hands a copy over; a full chunk is written (and its sources deleted). A failed write drops
    // the chunk, releases its sources and passes the error on.
    void Add(engine::Record copy)
    {
        const engine::Value title = copy.Get(title_);
        titles_.insert(title.IsNull() ? QString() : DecodeCp1252(title.AsText()));
        const uint64_t before = bulk_.written();
        try {
            bulk_.Add(std::move(copy));
        } catch (...) {
            Release();
            throw;
        }
        if (bulk_.written() != before)
            Written();
    }

    // Writes the copies in hand and deletes their sources.
    void Flush()
    {
        const uint64_t before = bulk_.written();
        try {
            bulk_.Flush();
        } catch (...) {
            Release();
            throw;
        }
        if (bulk_.written() != before || !sources_.empty())
            Written();
    }

private:
    struct Source {
        uint32_t database;
        uint32_t answer; // 0: no answer row
    };

    void Written()
    {
        titles_.clear();
        target_.Refresh(); // the test for records already there searches through its cursor
        if (sources_.empty())
            return;
        std::vector<Source> sources;
        sources.swap(sources_);
        // The chunk's database rows in one change, then their answer rows in one (the database
        // row goes first). After a failure only the answer rows of database rows that went are
        // deleted; the rest stay where they are.
        engine::Table& database = database_.Cursor().table();
        std::vector<uint32_t> rows;
        rows.reserve(sources.size());
        for (const Source& s : sources)
            rows.push_back(s.database);
        std::exception_ptr failure;
        try {
            database.DeleteRecords(rows);
        } catch (...) {
            failure = std::current_exception();
        }
        if (answer_) {
            try {
                std::vector<uint32_t> answers;
                for (const Source& s : sources)
                    if (!failure || database.IsDeleted(s.database))
                        answers.push_back(s.answer);
                answer_->Cursor().table().DeleteRecords(answers);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        for (const Source& s : sources)
            Unlock(s);
        BrowseData::Flush(&database_);
        database_.Refresh();
        if (answer_) {
            BrowseData::Flush(answer_);
            answer_->Refresh();
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    void Unlock(const Source& s)
    {
        try {
            database_.Cursor().table().UnlockRecord(s.database);
            if (answer_)
                answer_->Cursor().table().UnlockRecord(s.answer);
        } catch (const std::exception&) {
            // The lock goes with the open at the latest.
        }
    }

    void Release()
    {
        titles_.clear();
        for (const Source& s : sources_)
            Unlock(s);
        sources_.clear();
    }

    TTable& target_;
    TDataSet& database_;
    TDataSet* answer_;
    engine::BulkAppend bulk_;
    size_t title_;
    std::set<QString> titles_;
    std::vector<Source> sources_;
};

BatchJob::BatchJob(BrowseData& child, BatchProgress& progress) : child_(child), progress_(progress) {}

BatchJob::~BatchJob() = default;

void BatchJob::Cancel()
{
    cancel_ = true;
    if (shown_ && shown_->Active() && shown_->State() == TDataSetState::dsBrowse)
        shown_->Last();
}

BatchOutcome BatchJob::Run(const BatchParams& params)
{
    shown_ = child_.ShownDataSet();
    if (!shown_)
        return BatchOutcome::Done;
    query_ = child_.IsAnswerWindow();
    if (params.kind == BatchKind::Move &&
        CanonicalTable(params.targetPath) ==
            CanonicalTable(QString::fromStdString(child_.Table1()->TableName())))
        return BatchOutcome::SameDatabase;

    total_ = shown_->RecordCount();
    position_ = 0;
    shown_->DisableControls();
    BatchOutcome outcome = BatchOutcome::Done;
    try {
        if (params.kind == BatchKind::Replace) {
            const QString field = params.fieldName.toUpper();
            if (IsIndexedField(field))
                outcome = ReplaceIndexed(params);
            else if (field == QLatin1String("SCHLAGW"))
                ReplaceKeywords(params);
            else
                ReplaceScanned(params);
        } else {
            outcome = CopyOrMove(params);
        }
    } catch (...) {
        try {
            Finish();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
    Finish();
    return outcome;
}

void BatchJob::Finish()
{
    if (shown_->ControlsDisabled())
        shown_->EnableControls();
    if (shown_->State() != TDataSetState::dsBrowse)
        shown_->Cancel();
    BrowseData::Flush(child_.Table1());
    RefreshCounts();
    child_.ShownTable()->SetIndexName(kTitleTag);
    shown_->First();
    if (query_)
        child_.Table1()->SetIndexName(kTitleTag);
}

void BatchJob::RefreshCounts()
{
    child_.RefreshEveryCount();
}

void BatchJob::ShowGauge()
{
    progress_.Gauge(total_ ? GaugeValue(100.0 * double(position_) / double(total_)) : 100);
}

// --- Copy and move ---------------------------------------------------------------------------

BatchOutcome BatchJob::CopyOrMove(const BatchParams& params)
{
    BatchOutcome outcome = BatchOutcome::Done;
    TTable target(shown_->Session());
    target.SetTableName(params.targetPath.toStdString());
    target.SetIndexName(kTitleTag);
    target.Open();
    const bool move = params.kind == BatchKind::Move;
    {
        CopyChunks copies(target, *child_.Table1(), query_ ? shown_ : nullptr);
        try {
            if (params.allRecords) {
                shown_->First();
                // The cancel puts the data set on its last record, so the loop ends after that one.
                while (!shown_->Eof()) {
                    TransferRecord(target, copies, move);
                    progress_.Pump();
                }
                copies.Flush();
                RefreshCounts();
                progress_.Gauge(100);
                shown_->Refresh();
            } else if (!shown_->IsEmpty()) { // no current record: nothing to copy
                // The record the user chose, as it is now; gone meanwhile: nothing is copied or deleted.
                if (CurrentRecordChecked(*shown_, {}))
                    TransferRecord(target, copies, move);
                else
                    outcome = BatchOutcome::RecordGone;
                copies.Flush();
                progress_.Gauge(100);
            } else {
                progress_.Gauge(100);
            }
        } catch (...) {
            // The copies made before the failure are written and their sources deleted.
            try {
                copies.Flush();
            } catch (const std::exception&) {
                // The first failure is the one to report.
            }
            throw;
        }
    }
    target.Close();
    return outcome;
}

void BatchJob::TransferRecord(TTable& target, CopyChunks& copies, bool move)
{
    // A record that cannot leave the source is not copied either: it would then be in both.
    // (Answer rows: the database row must be there and free.)
    const bool gone = move && query_ && !FindDatabaseRow();
    const bool skip = move && (gone || IsChildRecordLocked(child_));
    if (skip) {
        if (gone)
            NoteSkipped();
        else
            locksSkipped_ = true;
        shown_->Next();
    } else {
        // Already there once or more: not copied again. A copy of the same title not yet written
        // is written first, so that the test sees it.
        if (copies.Waiting(shown_->FieldByName(kTitleTag)->AsString()))
            copies.Flush();
        const bool copy = FindIdenticalRecords(*shown_, target) == IdenticalMatch::None;
        if (copy) {
            engine::Record record = CopiedRecord(*shown_, copies.layout());
            record.Set(copies.layout()->IndexOf("SONDERNR"), engine::Value::Null()); // numbered per database
            // The copy is on disk before its source can go: the source waits, held, for its chunk.
            if (move && !copies.HoldSources()) {
                locksSkipped_ = true;
                shown_->Next();
            } else {
                try {
                    shown_->Next();
                } catch (...) {
                    // A source whose copy is never handed over must not be deleted with the
                    // chunk the failure writes.
                    if (move)
                        copies.ReleaseLastSource();
                    throw;
                }
                copies.Add(std::move(record));
            }
        } else if (!move) {
            shown_->Next();
        } else {
            // Answer rows: the database row goes first, the answer row after it.
            if (query_) {
                child_.Table1()->Delete();
                BrowseData::Flush(child_.Table1());
            }
            shown_->Delete();
            BrowseData::Flush(shown_);
        }
    }
    ++position_;
    ShowGauge();
}

// --- Replace ---------------------------------------------------------------------------------

bool BatchJob::FindDatabaseRow()
{
    return child_.LocateDatabaseRow() == IdenticalMatch::One;
}

BatchJob::Step BatchJob::ReplaceInRecord(const QString& field, const QString& newValue)
{
    if (query_ && !FindDatabaseRow())
        return Step::NoDatabaseRow;
    const LockTest lock = TestRecordLock(*child_.Table1());
    switch (lock.state) {
    case RecordLock::Free:
        break;
    case RecordLock::Locked:
        return Step::Locked;
    case RecordLock::Deleted:
        return Step::Gone;
    case RecordLock::Failed:
        throw engine::Error(lock.error.toStdString());
    }
    WriteField(*child_.Table1(), field, newValue);
    if (query_)
        WriteField(*shown_, field, newValue);
    return Step::Changed;
}

void BatchJob::NoteSkipped()
{
    if (skippedRecNos_.insert(shown_->RecNo()).second)
        skippedRows_ << shown_->FieldByName(kTitleTag)->AsString();
}

void BatchJob::PassSkipped(const QString& field, const QString& oldValue)
{
    TTable& shown = *child_.ShownTable();
    while (!shown.Eof() && skippedRecNos_.count(shown.RecNo()) && Holds(shown, field, oldValue))
        shown.Next();
}

void BatchJob::WalkIndex(const QString& field, const BatchParams& params, bool gauge)
{
    TTable& shown = *child_.ShownTable();
    PassSkipped(field, params.oldValue);
    while (!cancel_ && !shown.Eof() && Holds(shown, field, params.oldValue)) {
        Step step = ReplaceInRecord(field, params.newValue);
        if (step == Step::NoDatabaseRow) {
            // It keeps the old value: passed over from now on, or the walk would find it again.
            NoteSkipped();
            ++position_;
        } else if (step == Step::Locked) {
            child_.Table1()->Refresh();
            progress_.LockMessage(kWaitingForLock);
        } else if (step == Step::Gone) {
            // Deleted by another user: the refresh lets the walk pass over it.
            child_.Table1()->Refresh();
        } else if (step == Step::Changed) {
            ++position_;
            ++updated_;
            progress_.LockMessage(QString());
            // A replacement the field stores as the old value again would never leave the key.
            if (Holds(shown, field, params.oldValue))
                break;
        }
        shown.FindNearest(params.oldValue);
        PassSkipped(field, params.oldValue);
        if (gauge) {
            ShowGauge();
            progress_.Updated(updated_);
        }
        // Waiting for another user: a pause before the next try, not a loop that spins.
        if (step == Step::Locked || step == Step::NoDatabaseRow)
            progress_.Pause();
        else
            progress_.Pump();
    }
    progress_.LockMessage(QString());
}

BatchOutcome BatchJob::ReplaceIndexed(const BatchParams& params)
{
    const QString field = params.fieldName.toUpper();
    TTable& shown = *child_.ShownTable();
    shown.SetIndexName(field);
    if (shown.IsEmpty())
        return BatchOutcome::ValueNotFound;
    shown.FindNearest(params.oldValue);
    if (shown.Eof() || !Holds(shown, field, params.oldValue))
        return BatchOutcome::ValueNotFound;
    position_ = 1;
    WalkIndex(field, params, true);
    progress_.Gauge(100);
    progress_.Updated(updated_);
    position_ = total_;
    return BatchOutcome::Done;
}

void BatchJob::ReplaceKeywords(const BatchParams& params)
{
    TTable& shown = *child_.ShownTable();
    if (shown.IsEmpty()) {
        progress_.Gauge(100);
        return;
    }
    for (int i = 0; i < 10; ++i) {
        const QString field = KeywordField(i);
        shown.SetIndexName(field);
        shown.FindNearest(params.oldValue);
        WalkIndex(field, params, false);
        progress_.Gauge((i + 1) * 10);
        progress_.Updated(updated_);
        position_ = 1;
    }
}

void BatchJob::ReplaceScanned(const BatchParams& params)
{
    const QString field = params.fieldName.toUpper();
    TTable& shown = *child_.ShownTable();
    shown.SetIndexName(QString());
    shown.First();
    while (!cancel_ && !shown.Eof()) {
        if (Holds(shown, field, params.oldValue)) {
            Step step = ReplaceInRecord(field, params.newValue);
            if (step == Step::Locked)
                locksSkipped_ = true; // no waiting in a scan
            else if (step == Step::NoDatabaseRow)
                NoteSkipped();
            else if (step == Step::Changed)
                ++updated_;
        }
        ShowGauge();
        progress_.Updated(updated_);
        ++position_;
        shown.Next();
        progress_.Pump();
    }
    progress_.Gauge(100);
    progress_.Updated(updated_);
    position_ = total_;
}
