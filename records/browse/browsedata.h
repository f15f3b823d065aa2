#pragma once
// BrowseData: the data of one browse window, without widgets. It owns the database table
// (Table1), the answer table of a query (Querytable) and the data source that shows one of them,
// opens them from a BrowseRequest, and holds what every user of the window's data needs: the
// record locks, the flush after a post, the count refresh, the default sort and, in an answer
// window, the database row behind each answer row.
//
// Answer mode is exactly when DataSource1 shows Querytable. Querytable is then this data's answer
// table, deleted with its files when the data closes; Table1 is the database the answer came
// from, which receives every change made in the answer.
#include "common/identical.h"
#include "core/browserequest.h"
#include "platform/datasource.h"
#include "platform/ldtable.h"
#include "platform/ttable.h"
#include "records/browse/browsewindow.h"
#include "records/editorsource.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace engine {
class Session;
}

// Opening failed; the message is the German text for the user. An answer without records is
// not an error of the engine: its reason tells it apart.
class BrowseOpenError : public std::runtime_error {
public:
    enum class Reason { Failed, NoRecords };
    BrowseOpenError(Reason reason, const QString& message);
    Reason reason() const { return reason_; }
    QString Message() const { return QString::fromUtf8(what()); }

private:
    Reason reason_;
};

class BrowseData final : public EditorSource, public BrowseWindow {
public:
    // The tables are opened in `session`, which must outlive the data.
    explicit BrowseData(engine::Session& session);
    ~BrowseData() override;
    BrowseData(const BrowseData&) = delete;
    BrowseData& operator=(const BrowseData&) = delete;

    // Opens what the request names. Status-line texts go to `status`, and a default sort the
    // table does not have leaves it in record order and tells `notice`. Throws BrowseOpenError;
    // the tables are closed then (an answer table is deleted when the window would have owned
    // it). An answer without records is deleted too.
    void Open(const BrowseRequest& request, const std::function<void(const QString&)>& status = {},
              const std::function<void(const QString&)>& notice = {});
    // Closes the tables; an owned answer table is deleted with its files.
    void Close();

    TTable* Table1() const override { return table1_.get(); }
    TLDTable* Querytable() const { return querytable_.get(); }
    TDataSource* DataSource1() const { return dataSource1_.get(); }
    const QString& Description() const { return description_; }

    bool IsAnswerWindow() const override;
    // The data set shown: Table1, or Querytable in answer mode (null before opening).
    TDataSet* ShownDataSet() const override;
    TTable* ShownTable() const override;

    // The database record number of answer row `answerRecNo`, 0 when none is known.
    uint32_t DatabaseRecNoOf(uint32_t answerRecNo) const;
    // Makes the database row of the current shown row current in Table1: in a database window
    // always One; in an answer window by the row's known record number (None when that row is
    // deleted), and only for a row without one by looking for identical records.
    IdenticalMatch LocateDatabaseRow() override;

    // The shown data set's record count, refreshed from the tables first; the count panel is
    // told through CountChanged.
    void RefreshCount();
    uint64_t Count() const;
    // Called with the count panel's text whenever the count may have changed.
    std::function<void(const QString&)> CountChanged;
    void NotifyCount();
    // Saves a data set's pending changes at once; called after every post.
    static void Flush(TDataSet* dataSet);
    // Refreshes the counts of every window; by default this data's own.
    std::function<void()> RefreshAllCounts;
    void RefreshEveryCount();

    // The window's caption, for the editor.
    QString caption;

    // EditorSource.
    TTable& Shown() override { return *ShownTable(); }
    TTable& Database() override { return *table1_; }
    bool IsAnswer() override { return IsAnswerWindow(); }
    QString Caption() override { return caption; }
    LockTest TestRecordLock() override;
    bool LockRecord() override;
    bool UnlockRecord() override;
    IdenticalMatch FindDatabaseRow() override { return LocateDatabaseRow(); }
    void FlushTable(TDataSet& dataSet) override { Flush(&dataSet); }
    void ShowCount(const QString& text) override;

private:
    void OpenDatabase(const BrowseRequest& request, const std::function<void(const QString&)>& notice);
    void OpenAnswer(const BrowseRequest& request, const std::function<void(const QString&)>& status,
                    const std::function<void(const QString&)>& notice);
    void ApplyDefaultSort(TTable& table, const QString& tag,
                          const std::function<void(const QString&)>& notice);

    std::unique_ptr<TTable> table1_;
    std::unique_ptr<TLDTable> querytable_;
    std::unique_ptr<TDataSource> dataSource1_;
    QString description_;
    std::vector<uint32_t> answerRecNos_;
    bool answerOwned_ = false; // the answer table is ours to delete
};

// The count panel's text for n records.
QString CountText(uint64_t n);
