#pragma once
// The model behind a data-aware grid: the rows of a data source's data set in its current order,
// one column per visible field in field order, read lazily.
//
// The model never reads the whole table. It keeps one segment of consecutive rows (at most
// kMaxCached) around what the view asked for last: rows next to the segment are read by stepping
// through the order from its edge, a row far away starts a new segment at its position (one
// position look-up, then stepping). Every row is tagged with the data set's generation; rows of
// an older generation (after a post, delete, refresh or another order) are dropped before use.
// The row count starts as the data set's estimate (the records in the file) and becomes exact from
// the event loop; rows changed by a post, delete or refresh are counted exactly at once. When the
// last row turns out to come earlier than counted (other users deleted records), the count is
// corrected from the event loop as well.
//
// Positions: a row number in a tag order needs the entry counts of the tag's pages before it. The
// model has the whole tag counted from the event loop in slices of a bounded number of index pages
// (FillSlicePages) after the first screen, and again after a refresh dropped the counts, so the
// window keeps answering while they fill; a position needed before they are complete (a jump to a
// quick-search hit) counts what it still misses at once and is exact.
//
// Other users: whenever the view reads rows, the model looks (once per pass of the event loop, from
// the event loop) whether another user changed the table since (its change counter); then the data
// set is refreshed, the rows read before are dropped by their generation and the count is made
// exact, so rows of records deleted or changed elsewhere go at the next showing.
//
// The data set's current record is the model's current row (CurrentRow; currentRowChanged when it
// moves), marked in the vertical header; a grid follows it and moves the data set when the user
// picks another row (MoveTo). A current record that another user deleted has no row (-1): the
// data set stays on it (a refresh moves no one), but the grid shows no row as current.
#include "platform/datasource.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

namespace platform {

class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kChunk = 64;      // rows read in one go
    static constexpr int kMaxCached = 512; // rows kept
    static constexpr int kRecNoRole = Qt::UserRole + 1;

    explicit DataGridModel(QObject* parent = nullptr);

    // The source whose data set the model shows (not owned); nullptr shows nothing.
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return source_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The field shown in a column (nullptr outside), and the column of a field (-1 when hidden).
    TField* FieldAt(int column) const;
    int ColumnOf(const TField* field) const;
    // The record number behind a row (0 when it cannot be read), and the row of a record.
    uint32_t RecNoAt(int row) const;
    int RowOfRecNo(uint32_t recno) const;
    // The row of the data set's current record; -1 for none (also when another user deleted it).
    int CurrentRow() const;
    // The user picks a row: the data set moves to the record that the row showed, after a look
    // for other users' changes. False (the data set unmoved) when that record is gone meanwhile,
    // or the row shows nothing; its row is dropped then.
    bool MoveTo(int row);

    // The index pages counted in one pass of the event loop while positions are prepared, and
    // whether that is still going on.
    static constexpr int kFillSlicePages = 8192;
    void SetFillSlicePages(int pages) { fillPages_ = std::max(1, pages); }
    int FillSlicePages() const { return fillPages_; }
    bool PreparingRows() const { return fillQueued_; }

    // What the model has read: records read from the table so far, rows cached now.
    uint64_t RowsRead() const { return rowsRead_; }
    int CachedRows() const { return static_cast<int>(rows_.size()); }

signals:
    void currentRowChanged(int row);

private:
    struct Row {
        uint32_t recno = 0;
        std::vector<QString> texts; // by field number
    };

    TDataSet* Set() const;
    void Reset();
    void FieldsChanged();
    void RowsChanged();
    void RecordMoved();
    void UpdateCount();
    void RebuildColumns();
    const Row* Fetch(int row) const;
    Row ReadRow(TDataSet& ds, uint32_t recno) const;
    void Extend(TDataSet& ds, bool forward, int n) const;
    void Jump(TDataSet& ds, uint64_t position) const;
    void Trim(bool keepFront) const;
    void QueueRecount() const;
    void QueueChangeCheck() const;
    void QueueFill();
    void FillSlice();
    void CheckForChanges();

    QPointer<TDataSource> source_;
    std::vector<size_t> columns_; // field numbers of the visible fields, in field order
    int rowCount_ = 0;
    int currentRow_ = -1;
    mutable std::deque<Row> rows_;
    mutable uint64_t first_ = 0; // position of rows_.front()
    mutable uint64_t generation_ = 0;
    // The last record whose row was looked up, for the segment around it.
    struct RowHint {
        const TDataSet* set = nullptr;
        uint32_t recno = 0;
        uint64_t position = 0;
        uint64_t generation = 0;
    };
    mutable RowHint hint_;
    mutable uint64_t rowsRead_ = 0;
    mutable bool recountQueued_ = false;
    mutable bool checkQueued_ = false;
    bool fillQueued_ = false;
    int fillPages_ = kFillSlicePages;
};

} // namespace platform
