/*
 * Opens, shows and closes the tables behind one browse window. A database window points the data
 * source at table1_; an answer window points it at querytable_ and opens table1_ beside it. That
 * pointer is the only mode flag, and counting and row lookup ask it, so it must be set again
 * whenever a close has cleared it. When opening fails, Close() runs before BrowseOpenError leaves,
 * and counts reach the window through the CountChanged callback.
 */
#include "records/browse/browsedata.h"

#include "common/literaturetable.h"
#include "engine/error.h"
#include "records/browse/childlocks.h"

namespace {

// The answer table's tags, each keyed on its field of the same name.
constexpr const char* kAnswerTags[] = {"Autor",    "Titel",    "Zeitschr", "Band",     "Jahr",
                                       "Jahrgang", "Katalog",  "Verlag",   "Standort", "Schlagw",
                                       "Schlagw0", "Schlagw1", "Schlagw2", "Schlagw3", "Schlagw4",
                                       "Schlagw5", "Schlagw6", "Schlagw7", "Schlagw8", "Status"};

QString Failure(const std::exception& e)
{
    return QStringLiteral("Fehler: ") + QString::fromStdString(e.what()) +
           QStringLiteral(". Aktion wird abgebrochen.");
}

// Calling an empty std::function throws std::bad_function_call, and Open's callbacks are empty by
// default, so the optional ones are called through here.
void Tell(const std::function<void(const QString&)>& to, const QString& text)
{
    if (to)
        to(text);
}

} // namespace

QString CountText(uint64_t n)
{
    return QString::number(n) + QStringLiteral(" Datensätze");
}

BrowseOpenError::BrowseOpenError(Reason reason, const QString& message)
    : std::runtime_error(message.toStdString()), reason_(reason)
{
}

BrowseData::BrowseData(engine::Session& session)
    : table1_(std::make_unique<TTable>(session)), querytable_(std::make_unique<TLDTable>(session)),
      dataSource1_(std::make_unique<TDataSource>())
{
    table1_->SetName(QStringLiteral("Table1"));
    querytable_->SetName(QStringLiteral("Querytable"));
    dataSource1_->SetAutoEdit(false);
    // Controls let go of a table before it closes.
    auto detach = [this](TDataSet& ds) {
        // Only the table being shown is detached: when table1_ closes while an answer is shown,
        // the source stays on querytable_.
        if (dataSource1_->DataSet() == &ds)
            dataSource1_->SetDataSet(nullptr);
    };
    table1_->BeforeClose = detach;
    querytable_->BeforeClose = detach;
    // NotifyCount reads the shown data set, so after a post to table1_ an answer window still
    // reports the count of its answer.
    table1_->AfterPost = [this](TDataSet&) { NotifyCount(); };
}

BrowseData::~BrowseData()
{
    Close();
}

void BrowseData::Open(const BrowseRequest& request, const std::function<void(const QString&)>& status,
                      const std::function<void(const QString&)>& notice)
{
    description_ = request.description;
    if (request.answer)
        OpenAnswer(request, status, notice);
    else
        OpenDatabase(request, notice);
}

void BrowseData::ApplyDefaultSort(TTable& table, const QString& tag,
                                  const std::function<void(const QString&)>& notice)
{
    if (tag.isEmpty())
        return;
    // Only engine errors are turned into a notice, after which opening goes on. Other exceptions
    // reach the handler in the calling open method and end the opening.
    try {
        table.SetIndexName(tag);
    } catch (const engine::Error& e) {
        Tell(notice, QStringLiteral("Fehler: ") + QString::fromStdString(e.what()) +
                         QStringLiteral(". Die Datensätze werden unsortiert angezeigt."));
    }
}

void BrowseData::OpenDatabase(const BrowseRequest& request, const std::function<void(const QString&)>& notice)
{
    dataSource1_->SetDataSet(table1_.get());
    try {
        table1_->SetTableName(request.databasePath.toStdString());
        table1_->IndexDefs() = LiteratureTags();
        table1_->Open();
        NotifyCount();
        ApplyDefaultSort(*table1_, request.defaultSort, notice);
        // First() follows the sort, so the window starts at the first record in the chosen order
        // rather than the first in the file.
        table1_->First();
    } catch (const std::exception& e) {
        Close();
        throw BrowseOpenError(BrowseOpenError::Reason::Failed, Failure(e));
    }
}

void BrowseData::OpenAnswer(const BrowseRequest& request, const std::function<void(const QString&)>& status,
                            const std::function<void(const QString&)>& notice)
{
    // Ownership is taken before the first step that can fail, so that Close() on the error paths
    // also deletes the answer table.
    answerOwned_ = true;
    answerRecNos_ = request.answer->databaseRecNos;
    dataSource1_->SetDataSet(querytable_.get());
    const QString path = request.answer->tablePath;
    try {
        querytable_->SetTableName(path.toStdString());
        // Exclusive use lasts just while the records are counted and the tags are built.
        // Afterwards the table is closed and opened again as shared, with definitions that list
        // the new tags.
        querytable_->SetExclusive(true);
        querytable_->Open();
        uint64_t count = querytable_->RecordCount();
        if (count == 0) {
            Close();
            throw BrowseOpenError(
                BrowseOpenError::Reason::NoRecords,
                QStringLiteral("Karto konnte keine Datensätze finden, die Ihren Angaben entsprechen."));
        }
        table1_->SetTableName(request.databasePath.toStdString());
        table1_->IndexDefs() = LiteratureTags();
        table1_->Open();
        Tell(status, QString::number(count) + QStringLiteral(" Datensätze gefunden. Indiziere...."));
        for (const char* tag : kAnswerTags)
            querytable_->AddIndex(QString::fromLatin1(tag), QString::fromLatin1(tag));
        querytable_->Close();
        querytable_->SetExclusive(false);
        querytable_->IndexDefs().clear();
        for (const char* tag : kAnswerTags)
            querytable_->IndexDefs().push_back({tag, tag, 0});
        // Closing the table above ran the BeforeClose handler, which took it off the source.
        // Without attaching it again, IsAnswerWindow() would be false and nothing would be shown.
        dataSource1_->SetDataSet(querytable_.get());
        Tell(status, QStringLiteral(" Lade...."));
        querytable_->Open();
        ApplyDefaultSort(*querytable_, request.defaultSort, notice);
        NotifyCount();
        querytable_->First();
        Tell(status, QStringLiteral("Abfrage erstellt in ") + path + QStringLiteral(".dbf"));
    } catch (const BrowseOpenError&) {
        // Passes the empty-answer error on unchanged. The handler below would turn its reason
        // NoRecords into Failed and close the tables a second time.
        throw;
    } catch (const std::exception& e) {
        Close();
        throw BrowseOpenError(BrowseOpenError::Reason::Failed, Failure(e));
    }
}

// May run repeatedly: an error path calls it, and the destructor calls it again. Clearing
// answerOwned_ limits the deletion to one attempt, even when that attempt fails. The name check
// covers a failure before a table name was set.
void BrowseData::Close()
{
    dataSource1_->SetDataSet(nullptr);
    if (answerOwned_) {
        querytable_->Close();
        try {
            if (!querytable_->TableName().empty())
                querytable_->DeleteTable();
        } catch (const std::exception&) {
            // An answer table that never came into being, or one another window still shows.
        }
        answerOwned_ = false;
    }
    querytable_->Close();
    table1_->Close();
}

bool BrowseData::IsAnswerWindow() const
{
    return dataSource1_->DataSet() == querytable_.get();
}

TDataSet* BrowseData::ShownDataSet() const
{
    return dataSource1_->DataSet();
}

// Null before opening and after Close(). Shown() dereferences this result, so it may be called
// only while a table is attached.
TTable* BrowseData::ShownTable() const
{
    return qobject_cast<TTable*>(dataSource1_->DataSet());
}

uint32_t BrowseData::DatabaseRecNoOf(uint32_t answerRecNo) const
{
    // Record numbers start at 1 and the vector at 0. With answerRecNos_ {7, 12}, row 2 gives 12,
    // while rows 0 and 3 give 0.
    if (answerRecNo == 0 || answerRecNo > answerRecNos_.size())
        return 0;
    return answerRecNos_[answerRecNo - 1];
}

IdenticalMatch BrowseData::LocateDatabaseRow()
{
    if (!IsAnswerWindow())
        return IdenticalMatch::One;
    // Moves the cursor of table1_. A known number that cannot be reached ends in None without a
    // comparison, so another record with the same contents is not taken for the lost one.
    if (uint32_t recno = DatabaseRecNoOf(querytable_->RecNo()))
        return table1_->GotoRecord(recno) ? IdenticalMatch::One : IdenticalMatch::None;
    return FindIdenticalRecords(*querytable_, *table1_);
}

uint64_t BrowseData::Count() const
{
    TDataSet* ds = ShownDataSet();
    return ds && ds->Active() ? ds->RecordCount() : 0;
}

void BrowseData::NotifyCount()
{
    TDataSet* ds = ShownDataSet();
    // With no active data set nothing is sent, and the panel keeps its last text; Count() returns
    // 0 in that case.
    if (ds && ds->Active())
        ShowCount(CountText(ds->RecordCount()));
}

void BrowseData::ShowCount(const QString& text)
{
    if (CountChanged)
        CountChanged(text);
}

void BrowseData::RefreshCount()
{
    if (table1_->Active())
        table1_->Refresh();
    TDataSet* ds = ShownDataSet();
    // In a database window the shown set is table1_, which was refreshed above; the comparison
    // avoids doing it twice.
    if (ds && ds != table1_.get() && ds->Active())
        ds->Refresh();
    NotifyCount();
}

void BrowseData::RefreshEveryCount()
{
    if (RefreshAllCounts)
        RefreshAllCounts();
    else
        RefreshCount();
}

void BrowseData::Flush(TDataSet* dataSet)
{
    if (dataSet && dataSet->Active())
        dataSet->SaveChanges();
}

LockTest BrowseData::TestRecordLock()
{
    // The leading :: selects the free function; the plain name would find this member, which takes
    // no argument.
    return ::TestRecordLock(*table1_);
}

bool BrowseData::LockRecord()
{
    // Passes the shown data set, which is querytable_ in an answer window, whereas TestRecordLock
    // looks at table1_.
    return LockChildRecord(*this, ShownDataSet());
}

bool BrowseData::UnlockRecord()
{
    return UnlockChildRecord(*this, ShownDataSet());
}
