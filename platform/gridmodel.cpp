/*
 * Serves the rows of a data set to a Qt view from a sliding cache of consecutive rows. Reads by
 * data() and RecNoAt go through Fetch, which drops rows of another generation and then lets Jump
 * start a new segment or Extend grow the present one. These const reads change only the mutable
 * cache fields; work that may signal the view is put off to the event loop, with one flag per kind
 * of work so that requests do not pile up. Signals of the data source end in Reset, FieldsChanged,
 * RowsChanged or RecordMoved, which keep columns_, rowCount_ and currentRow_ in step with what the
 * view has been told.
 */
#include "platform/gridmodel.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>

namespace platform {
namespace {

// The row indicator: a black triangle pointing at the current row.
QPixmap IndicatorPixmap()
{
    // Drawn once, at the first call, which has to come after the application object exists because
    // a QPixmap needs it.
    static const QPixmap pixmap = [] {
        QPixmap p(8, 9);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const QPoint tri[3] = {{2, 0}, {6, 4}, {2, 8}};
        painter.drawPolygon(tri, 3);
        return p;
    }();
    return pixmap;
}

int ClampRows(uint64_t n)
{
    // The comparison is made in 64 bits before narrowing, so 3,000,000,000 rows become
    // 2,147,483,647 and not a negative count.
    return static_cast<int>(std::min<uint64_t>(n, INT_MAX));
}

} // namespace

DataGridModel::DataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataGridModel::SetDataSource(TDataSource* source)
{
    if (source == source_)
        return;
    // source_ is a QPointer: a source that was destroyed reads as null here and needs no
    // disconnecting.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &TDataSource::dataSetChanged, this, &DataGridModel::Reset);
        connect(source_, &TDataSource::orderChanged, this, &DataGridModel::Reset);
        connect(source_, &TDataSource::fieldsChanged, this, &DataGridModel::FieldsChanged);
        connect(source_, &TDataSource::rowsChanged, this, &DataGridModel::RowsChanged);
        connect(source_, &TDataSource::dataChanged, this, &DataGridModel::RecordMoved);
        connect(source_, &TDataSource::stateChanged, this, &DataGridModel::RecordMoved);
        // Qt clears QPointers before it emits destroyed, so Set() is already null in this Reset
        // and the model becomes empty.
        connect(source_, &QObject::destroyed, this, &DataGridModel::Reset);
    }
    Reset();
}

TDataSet* DataGridModel::Set() const
{
    return source_ ? source_->ActiveDataSet() : nullptr;
}

void DataGridModel::RebuildColumns()
{
    columns_.clear();
    TDataSet* ds = Set();
    if (!ds)
        return;
    for (int i = 0; i < ds->FieldCount(); ++i)
        if (ds->Fields(i)->Visible())
            columns_.push_back(ds->Fields(i)->FieldNo());
}

void DataGridModel::Reset()
{
    // Rows, columns and count change only between beginResetModel and endResetModel, so the view
    // never sees a half-changed state.
    beginResetModel();
    rows_.clear();
    hint_ = {};
    first_ = 0;
    RebuildColumns();
    TDataSet* ds = Set();
    rowCount_ = 0;
    if (ds) {
        // The exact count and the tag's entry counts for positions follow from the event loop,
        // so the first screen does not wait for them.
        generation_ = ds->Generation();
        rowCount_ = ClampRows(ds->RowCountEstimate());
        QueueRecount();
        QueueFill();
    }
    endResetModel();
    // Forgetting the old row makes RecordMoved announce the current row even if its number is the
    // same as before the reset.
    currentRow_ = -1;
    RecordMoved();
}

void DataGridModel::FieldsChanged()
{
    std::vector<size_t> before = columns_;
    RebuildColumns();
    // The old columns are put back so that columnCount still gives the old answer when Reset calls
    // beginResetModel; Reset then rebuilds the new list itself. With {1,2,3} becoming {1,3}, the
    // model has three columns until the reset begins.
    if (columns_ != before) {
        std::swap(columns_, before);
        Reset();
        return;
    }
    // Captions, widths or alignment: the same columns, shown anew.
    if (columns_.empty())
        return;
    int last = static_cast<int>(columns_.size()) - 1;
    emit headerDataChanged(Qt::Horizontal, 0, last);
    if (rowCount_ > 0)
        emit dataChanged(index(0, 0), index(rowCount_ - 1, last), {Qt::TextAlignmentRole});
}

void DataGridModel::UpdateCount()
{
    // Lowered before counting, so that a read during the count can ask for another one.
    recountQueued_ = false;
    TDataSet* ds = Set();
    int count = 0;
    if (ds) {
        try {
            count = ClampRows(ds->RowCount());
        } catch (const std::exception&) {
            // A failed count keeps the old one, and the view is told nothing.
            count = rowCount_;
        }
    }
    // The difference is announced at the end of the table, wherever the records really came or
    // went: 100 rows becoming 103 inserts rows 100 to 102, and 100 becoming 97 removes rows 97 to
    // 99.
    if (count > rowCount_) {
        beginInsertRows({}, rowCount_, count - 1);
        rowCount_ = count;
        endInsertRows();
    } else if (count < rowCount_) {
        beginRemoveRows({}, count, rowCount_ - 1);
        rowCount_ = count;
        endRemoveRows();
    }
}

// The count goes first, since the range announced after it and the row look-up in RecordMoved both
// depend on rowCount_.
void DataGridModel::RowsChanged()
{
    // The rows are stale by their generation; Fetch drops them on the next read. A refresh that
    // saw other users' changes dropped the entry counts too.
    UpdateCount();
    QueueFill();
    if (rowCount_ > 0 && !columns_.empty())
        emit dataChanged(index(0, 0), index(rowCount_ - 1, static_cast<int>(columns_.size()) - 1));
    RecordMoved();
}

void DataGridModel::RecordMoved()
{
    int row = CurrentRow();
    if (row == currentRow_)
        return;
    int old = currentRow_;
    // Set before the header signals, because headerData compares with it: the old row then loses
    // the indicator and the new one gets it.
    currentRow_ = row;
    // The old row may lie past the end after the count has shrunk.
    if (old >= 0 && old < rowCount_)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0)
        emit headerDataChanged(Qt::Vertical, row, row);
    emit currentRowChanged(row);
}

int DataGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rowCount_;
}

int DataGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

TField* DataGridModel::FieldAt(int column) const
{
    TDataSet* ds = Set();
    if (!ds || column < 0 || column >= static_cast<int>(columns_.size()))
        return nullptr;
    return ds->FieldOfNo(columns_[static_cast<size_t>(column)]);
}

int DataGridModel::ColumnOf(const TField* field) const
{
    if (!field)
        return -1;
    auto it = std::find(columns_.begin(), columns_.end(), field->FieldNo());
    return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
}

DataGridModel::Row DataGridModel::ReadRow(TDataSet& ds, uint32_t recno) const
{
    // Counts a record again when it is read again after leaving the cache.
    ++rowsRead_;
    return Row{recno, ds.RowTexts(recno)};
}

void DataGridModel::Jump(TDataSet& ds, uint64_t position) const
{
    rows_.clear();
    // Views ask from the top of the screen down: a few rows before, the rest after.
    uint64_t start = position > kChunk / 8 ? position - kChunk / 8 : 0;
    uint32_t recno = 0;
    // The hint counts only for the same data set and generation. A hint at 1000 with start 992
    // takes eight steps back; if the order ends on the way, recno becomes 0 and the look-up below
    // takes over.
    if (hint_.set == &ds && hint_.recno != 0 && hint_.generation == ds.Generation() &&
        hint_.position >= start && hint_.position < start + kChunk) {
        // The record whose row was just looked up lies in the segment: walking the order back
        // from it costs a few steps, where the position look-up would count the pages around.
        recno = hint_.recno;
        for (uint64_t p = hint_.position; recno != 0 && p > start; --p)
            recno = ds.RowBefore(recno);
    }
    if (recno == 0)
        recno = start == 0 ? ds.RowFirst() : ds.RowAt(start);
    first_ = start;
    for (int i = 0; recno != 0 && i < kChunk; ++i) {
        rows_.push_back(ReadRow(ds, recno));
        if (first_ + rows_.size() >= static_cast<uint64_t>(rowCount_))
            return;
        recno = ds.RowAfter(recno);
    }
    // Still 0 here means that the order ended before rowCount_ was reached, so the count is too
    // high.
    if (recno == 0)
        QueueRecount();
}

// Steps from the edge of the segment, so rows_ must not be empty on entry; Fetch sends an empty
// cache to Jump instead.
void DataGridModel::Extend(TDataSet& ds, bool forward, int n) const
{
    for (int i = 0; i < n; ++i) {
        if (forward) {
            if (first_ + rows_.size() >= static_cast<uint64_t>(rowCount_))
                break;
            uint32_t recno = ds.RowAfter(rows_.back().recno);
            if (recno == 0) {
                QueueRecount();
                break;
            }
            rows_.push_back(ReadRow(ds, recno));
        } else {
            if (first_ == 0)
                break;
            uint32_t recno = ds.RowBefore(rows_.front().recno);
            if (recno == 0) {
                // The order has fewer rows before the segment than its position says.
                rows_.clear();
                return;
            }
            rows_.push_front(ReadRow(ds, recno));
            --first_;
        }
    }
    // Drops rows from the end opposite to the one just grown. Fetch asks for at most 128 rows at a
    // time, well below kMaxCached, so the row it wants survives.
    Trim(!forward);
}

void DataGridModel::Trim(bool keepFront) const
{
    while (rows_.size() > static_cast<size_t>(kMaxCached)) {
        if (keepFront) {
            rows_.pop_back();
        } else {
            // Dropping a front row moves the segment's start, so first_ has to follow; dropping a
            // back row does not.
            rows_.pop_front();
            ++first_;
        }
    }
}

// Called from const reads that the view itself makes. Rows must not be inserted or removed in the
// middle of such a read, so the recount waits for the event loop. The model is the timer's context
// object, so nothing is called after its destruction.
void DataGridModel::QueueRecount() const
{
    if (recountQueued_)
        return;
    recountQueued_ = true;
    QTimer::singleShot(0, const_cast<DataGridModel*>(this), &DataGridModel::UpdateCount);
}

void DataGridModel::QueueChangeCheck() const
{
    if (checkQueued_)
        return;
    checkQueued_ = true;
    QTimer::singleShot(0, const_cast<DataGridModel*>(this), &DataGridModel::CheckForChanges);
}

void DataGridModel::QueueFill()
{
    if (fillQueued_)
        return;
    fillQueued_ = true;
    QTimer::singleShot(0, this, &DataGridModel::FillSlice);
}

void DataGridModel::FillSlice()
{
    fillQueued_ = false;
    TDataSet* ds = Set();
    if (!ds)
        return;
    // Stays true when PrepareRows throws, so a table that fails is not tried again in an endless
    // chain of slices.
    bool done = true;
    try {
        done = ds->PrepareRows(static_cast<uint64_t>(fillPages_));
    } catch (const std::exception&) {
        // A table that cannot be read now: the next position look-up counts what is missing.
    }
    if (!done)
        QueueFill();
}

void DataGridModel::CheckForChanges()
{
    checkQueued_ = false;
    TDataSet* ds = Set();
    if (!ds)
        return;
    try {
        // Signals (rows changed) only when another user changed the table; they drop the rows.
        ds->LookForChanges();
    } catch (const std::exception&) {
        // A table that cannot be looked at now keeps the rows it showed.
    }
}

// The record number is taken before the look for changes, which may shift the rows. If row 10
// shows record 57 and another user deleted row 3, the data set still goes to record 57. Exceptions
// from the data set reach the caller.
bool DataGridModel::MoveTo(int row)
{
    TDataSet* ds = Set();
    uint32_t recno = RecNoAt(row); // the record the user saw in that row
    if (!ds || recno == 0)
        return false;
    ds->LookForChanges();
    bool moved = ds->GotoRecord(recno);
    if (!moved)
        RecordMoved(); // the grid goes back to the data set's row
    return moved;
}

// The pointer leads into rows_ and holds only until the cache changes, so callers use it at once.
const DataGridModel::Row* DataGridModel::Fetch(int row) const
{
    TDataSet* ds = Set();
    if (!ds || row < 0 || row >= rowCount_)
        return nullptr;
    QueueChangeCheck();
    // Comes before the segment's bounds are used. first_ may be out of date after the clear, but
    // an empty cache leads to Jump, which sets it.
    if (ds->Generation() != generation_) {
        rows_.clear();
        generation_ = ds->Generation();
    }
    const uint64_t pos = static_cast<uint64_t>(row);
    try {
        // With first_ 100 and 200 cached rows, end is 300. Row 310 steps forward 10 + 64 rows, to
        // 373; rows 36 to 99 step backward; row 35 or row 364 is too far away and starts a new
        // segment.
        uint64_t end = first_ + rows_.size();
        if (rows_.empty() || pos + kChunk < first_ || pos >= end + kChunk)
            Jump(*ds, pos);
        else if (pos >= end)
            Extend(*ds, true, static_cast<int>(pos - end) + kChunk);
        else if (pos < first_)
            Extend(*ds, false, static_cast<int>(first_ - pos) + kChunk);
        // Catches a backward Extend that ran out of records and emptied the cache. With first_ 100
        // and row 90 it takes at most 74 steps, so first_ is at least 27 at that point and 90 < 27
        // + 64 holds.
        if (rows_.empty() && pos < first_ + kChunk)
            Jump(*ds, pos);
    } catch (const std::exception&) {
        rows_.clear();
        return nullptr;
    }
    // The order may end before the wanted row; the cell then stays blank until the queued recount
    // removes the row.
    if (pos < first_ || pos >= first_ + rows_.size())
        return nullptr;
    return &rows_[pos - first_];
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= static_cast<int>(columns_.size()))
        return {};
    const size_t fieldNo = columns_[static_cast<size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        const Row* r = Fetch(index.row());
        // texts is indexed by field number, not by column, so hidden fields leave gaps between the
        // entries used.
        return r && fieldNo < r->texts.size() ? QVariant(r->texts[fieldNo]) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        TField* f = FieldAt(index.column());
        return f ? QVariant(static_cast<int>(f->Alignment() | Qt::AlignVCenter)) : QVariant();
    }
    case kRecNoRole:
        return RecNoAt(index.row());
    default:
        return {};
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        TField* f = FieldAt(section);
        if (!f)
            return {};
        if (role == Qt::DisplayRole)
            return f->DisplayLabel();
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::DecorationRole && section == currentRow_)
        return IndicatorPixmap();
    // An empty text replaces the row numbers that the base class would supply.
    if (role == Qt::DisplayRole)
        return QString();
    return {};
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

uint32_t DataGridModel::RecNoAt(int row) const
{
    const Row* r = Fetch(row);
    return r ? r->recno : 0;
}

int DataGridModel::RowOfRecNo(uint32_t recno) const
{
    TDataSet* ds = Set();
    if (!ds || recno == 0)
        return -1;
    // Cached positions hold only for the generation they were read under; otherwise the data set
    // is asked.
    if (ds->Generation() == generation_)
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].recno == recno)
                return static_cast<int>(first_ + i);
    try {
        // The first record needs no position look-up (which may count the whole tag once).
        if (recno == ds->RowFirst())
            return 0;
        uint64_t pos = ds->RowOf(recno);
        // Kept for Jump, which can then reach the rows around this record without another position
        // look-up.
        hint_ = {ds, recno, pos, ds->Generation()};
        // A position past the known count is shown as the last row: with 100 rows, position 103
        // gives row 99.
        return pos < static_cast<uint64_t>(rowCount_) ? static_cast<int>(pos) : rowCount_ - 1;
    } catch (const std::exception&) {
        return -1;
    }
}

int DataGridModel::CurrentRow() const
{
    TDataSet* ds = Set();
    // A record being inserted counts as having no row, so the look-up is not even tried.
    if (!ds || rowCount_ == 0 || ds->State() == TDataSetState::dsInsert || ds->RecordGone())
        return -1;
    return RowOfRecNo(ds->RecNo());
}

} // namespace platform
