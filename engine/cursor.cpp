/*
 * Moves one current record over a table and carries edits back to it. Each move first goes through
 * CheckBrowseMode, which posts an open edit, then asks order_ for a record number and hands it to
 * Go, which loads buffer_. The bof_ and eof_ flags are set by the callers after Go, which leaves
 * them alone. Edit and Append open a change in buffer_, Post writes it through the table, and
 * Cancel drops it. After a write the order is invalidated before it is asked for a neighbour, so
 * that it answers for the changed table.
 */
#include "engine/cursor.h"

#include "engine/error.h"

namespace engine {

// The member order matters: table_ is declared before order_, so it already holds the table when
// RecordOrder takes a reference to it, and it outlives the order on destruction.
Cursor::Cursor(std::unique_ptr<Table> table)
    : table_(std::move(table)), order_(std::make_unique<RecordOrder>(*table_))
{
    First();
}

// Values still being edited are dropped, not posted; only the lock has to be given back while
// table_ still exists.
Cursor::~Cursor()
{
    ReleaseLock();
}

// Runs in the destructor and in catch blocks, so a failed unlock must not throw from here. Calling
// it without a lock does nothing, as after an insert, which locks no record.
void Cursor::ReleaseLock()
{
    if (locked_ == 0)
        return;
    try {
        table_->UnlockRecord(locked_);
    } catch (const std::exception&) {
        // Closing the table releases it anyway.
    }
    locked_ = 0;
}

// Clears gone_ in every case, so Refresh has to set it after this call. Record number 0 leaves a
// blank record of the table's layout in buffer_, so fields can still be read on an empty table.
void Cursor::Go(uint32_t recno)
{
    gone_ = false;
    recno_ = recno;
    if (recno)
        buffer_.Assign(table_->layout(), table_->RecordBytes(recno));
    else
        buffer_ = Record(table_->layout());
}

// When Post throws, the exception leaves the caller before it has moved, and the edit stays open.
void Cursor::CheckBrowseMode()
{
    if (state_ != CursorState::Browse)
        Post();
}

void Cursor::RequireEditing() const
{
    if (state_ == CursorState::Browse)
        throw Error("Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus");
}

void Cursor::SetOrder(std::unique_ptr<Order> order)
{
    CheckBrowseMode();
    order_ = order ? std::move(order) : std::make_unique<RecordOrder>(*table_);
}

void Cursor::SetIndexTag(const std::string& tag)
{
    if (tag.empty()) {
        SetOrder(nullptr);
        return;
    }
    IndexHook* hook = table_->index_hook();
    std::unique_ptr<Order> order = hook ? hook->OrderFor(tag) : nullptr;
    // Thrown before SetOrder, so an unknown tag leaves the current order in use.
    if (!order)
        throw Error("Index nicht gefunden: " + tag);
    SetOrder(std::move(order));
}

std::vector<IndexDef> Cursor::IndexDefs()
{
    IndexHook* hook = table_->index_hook();
    return hook ? hook->Tags() : std::vector<IndexDef>{};
}

// Gate for AddIndex and DeleteIndex: posts a pending edit, then insists on index support and an
// exclusive open before it hands out the hook.
IndexHook& Cursor::TagChanges()
{
    CheckBrowseMode();
    IndexHook* hook = table_->index_hook();
    if (!hook)
        throw Error("Indizes werden nicht unterstützt");
    if (table_->share_mode() != ShareMode::Exclusive)
        throw Error("Tabelle ist nicht exklusiv geöffnet");
    return *hook;
}

void Cursor::AddIndex(const std::string& tag, const std::string& field)
{
    TagChanges().AddTag({tag, field, 0});
    order_->Invalidate();
}

void Cursor::DeleteIndex(const std::string& tag)
{
    IndexHook& hook = TagChanges();
    // Compared before the tag is removed, while order_ still stands for an existing tag.
    bool current = EqualsNoCase(order_->Name(), tag);
    hook.DeleteTag(tag);
    if (current)
        SetOrder(nullptr);
    else
        order_->Invalidate();
}

// Shared by both nearest searches. Returns 0 when no key is at or above the text, though the
// cursor has then moved to the last record; `equal` may be null when the caller does not care.
uint32_t Cursor::Search(std::string_view text, bool* equal)
{
    CheckBrowseMode();
    uint32_t r = order_->Nearest(text, equal);
    if (r != 0) {
        Go(r);
        bof_ = eof_ = false;
        return r;
    }
    Go(order_->Last());
    bof_ = recno_ == 0;
    eof_ = true;
    return 0;
}

bool Cursor::FindKey(std::string_view text)
{
    CheckBrowseMode();
    bool equal = false;
    uint32_t r = order_->Nearest(text, &equal);
    // Nearest also reports a record whose key lies above the text; without an equal key the cursor
    // must stay where it is.
    if (r == 0 || !equal)
        return false;
    Go(r);
    bof_ = eof_ = false;
    return true;
}

bool Cursor::FindNearest(std::string_view text)
{
    return Search(text, nullptr) != 0;
}

bool Cursor::FindNearestExact(std::string_view text)
{
    bool equal = false;
    return Search(text, &equal) != 0 && equal;
}

uint64_t Cursor::Position()
{
    return recno_ ? order_->PositionOf(recno_) : 0;
}

bool Cursor::GotoPosition(uint64_t position)
{
    CheckBrowseMode();
    uint32_t r = order_->AtPosition(position);
    if (r == 0)
        return false;
    Go(r);
    bof_ = eof_ = false;
    return true;
}

void Cursor::First()
{
    CheckBrowseMode();
    Go(order_->First());
    bof_ = eof_ = recno_ == 0;
}

void Cursor::Last()
{
    CheckBrowseMode();
    Go(order_->Last());
    bof_ = eof_ = recno_ == 0;
}

bool Cursor::Step(bool forward)
{
    CheckBrowseMode();
    // With no current record there is nothing to step from, so a forward step tries the first
    // record and a backward step the last.
    uint32_t r = recno_ ? (forward ? order_->Next(recno_) : order_->Prior(recno_))
                        : (forward ? order_->First() : order_->Last());
    if (r == 0) {
        bool& edge = forward ? eof_ : bof_;
        bool& other = forward ? bof_ : eof_;
        edge = true;
        // The opposite flag keeps its value unless the table is empty. With a single record, Next
        // sets only Eof, and a following Prior adds Bof.
        other = other || recno_ == 0;
        return false;
    }
    Go(r);
    bof_ = eof_ = false;
    return true;
}

bool Cursor::Next()
{
    return Step(true);
}

bool Cursor::Prior()
{
    return Step(false);
}

bool Cursor::GotoRecord(uint32_t recno)
{
    CheckBrowseMode();
    if (recno == 0 || recno > table_->RecordCount() || table_->IsDeleted(recno))
        return false;
    Go(recno);
    bof_ = eof_ = false;
    return true;
}

uint64_t Cursor::RecordCount()
{
    return order_->Count();
}

bool Cursor::Refresh()
{
    CheckBrowseMode();
    bool changed = table_->Refresh();
    order_->Invalidate();
    if (recno_ == 0) {
        Go(order_->First());
        bof_ = eof_ = recno_ == 0;
        return changed;
    }
    // Checked before Go, because a record number past the end can no longer be read; buffer_ keeps
    // the old values.
    if (recno_ > table_->RecordCount()) {
        gone_ = true; // the file shrank under us (only a pack does that): keep what was shown
        return changed;
    }
    Go(recno_);
    gone_ = table_->IsDeleted(recno_);
    return changed;
}

void Cursor::Edit()
{
    if (state_ != CursorState::Browse)
        return;
    if (recno_ == 0) {
        Insert();
        return;
    }
    if (gone_)
        throw RecordDeletedError();
    if (!table_->TryLockRecord(recno_))
        throw RecordLockedError();
    locked_ = recno_;
    // The record is read again under the lock, since it may have changed or been deleted after it
    // was shown. Any failure gives the lock back and leaves the state at Browse.
    try {
        Record fresh = table_->ReadRecordFresh(recno_);
        if (fresh.deleted())
            throw RecordDeletedError();
        // This copy must come before the move below; Post hands it to CommitRecord as the record's
        // earlier content.
        before_ = fresh;
        buffer_ = std::move(fresh);
    } catch (...) {
        ReleaseLock();
        throw;
    }
    state_ = CursorState::Edit;
}

void Cursor::Append()
{
    CheckBrowseMode();
    if (table_->read_only())
        throw Error("Tabelle ist schreibgeschützt");
    insert_from_ = recno_;
    buffer_ = Record(table_->layout());
    state_ = CursorState::Insert;
}

void Cursor::Insert()
{
    Append();
}

void Cursor::Post()
{
    if (state_ == CursorState::Browse)
        return;
    // Record number 0 with no earlier content stands for a new record; the number returned is
    // where the cursor goes. If this throws, lock, state and buffer_ stay as they are, so the
    // caller can post again or cancel.
    uint32_t r = table_->CommitRecord(state_ == CursorState::Edit ? recno_ : 0,
                                      state_ == CursorState::Edit ? &before_ : nullptr, buffer_);
    ReleaseLock();
    state_ = CursorState::Browse;
    order_->Invalidate();
    Go(r);
    bof_ = eof_ = false;
}

void Cursor::Cancel()
{
    if (state_ == CursorState::Browse)
        return;
    bool inserting = state_ == CursorState::Insert;
    ReleaseLock();
    state_ = CursorState::Browse;
    uint32_t r = inserting ? insert_from_ : recno_;
    // The record to return to may have been deleted or packed away meanwhile; then the first
    // visible one is shown.
    if (r != 0 && (r > table_->RecordCount() || table_->IsDeleted(r)))
        r = order_->First();
    Go(r);
    bof_ = eof_ = recno_ == 0;
}

void Cursor::Delete()
{
    if (state_ == CursorState::Insert) {
        Cancel();
        return;
    }
    if (recno_ == 0)
        throw Error("Kein Datensatz vorhanden");
    if (state_ == CursorState::Browse) {
        if (gone_)
            throw RecordDeletedError();
        if (!table_->TryLockRecord(recno_))
            throw RecordLockedError();
        locked_ = recno_;
    }
    try {
        // In Edit the copy read under the lock serves as the earlier content, so values typed but
        // not posted are not written with the mark.
        Record before = state_ == CursorState::Edit ? before_ : table_->ReadRecordFresh(recno_);
        // Deleted by another session since this cursor read it: the delete meant that record,
        // so nothing else may go in its place.
        if (before.deleted())
            throw RecordDeletedError();
        Record after = before;
        after.set_deleted(true);
        table_->CommitRecord(recno_, &before, after);
    } catch (...) {
        // In Browse the lock was taken just above and is returned; in Edit it belongs to the edit
        // that is still open.
        if (state_ == CursorState::Browse)
            ReleaseLock();
        throw;
    }
    ReleaseLock();
    state_ = CursorState::Browse;
    order_->Invalidate();
    // Asked with the number of the record just deleted. With records 1, 2 and 3 in record order,
    // deleting 3 finds no next one, so the cursor goes to 2 with Eof set.
    uint32_t r = order_->Next(recno_);
    bool at_end = r == 0;
    if (at_end)
        r = order_->Prior(recno_);
    Go(r);
    bof_ = recno_ == 0;
    eof_ = at_end;
}

Value Cursor::Field(size_t index)
{
    if (index >= FieldCount())
        throw Error("Feldnummer ungültig: " + std::to_string(index));
    return table_->FieldValue(buffer_, index);
}

Value Cursor::Field(std::string_view name)
{
    return table_->FieldValue(buffer_, layout().IndexOf(name));
}

void Cursor::SetField(size_t index, const Value& value)
{
    RequireEditing();
    if (index >= FieldCount())
        throw Error("Feldnummer ungültig: " + std::to_string(index));
    buffer_.Set(index, value);
}

void Cursor::SetField(std::string_view name, const Value& value)
{
    SetField(layout().IndexOf(name), value);
}

size_t Cursor::MemoField(std::string_view name) const
{
    size_t i = layout().IndexOf(name);
    if (layout().field(i).type != FieldType::Memo)
        throw Error("Kein Memofeld: " + std::string(name));
    return i;
}

void Cursor::MemoToFile(std::string_view field, const std::string& path)
{
    // Read before the file is created, so a wrong field name does not touch an existing file.
    Value v = Field(MemoField(field));
    ReplaceAll(*table_->env().Open(path, OpenMode::Create), v.IsNull() ? std::string_view() : v.AsText());
}

void Cursor::MemoFromFile(std::string_view field, const std::string& path)
{
    size_t i = MemoField(field);
    // SetField checks this too, but here it fails before the file is read.
    RequireEditing();
    SetField(i, Value::Text(ReadAll(*table_->env().Open(path, OpenMode::ReadOnly))));
}

void Cursor::FlushTable()
{
    table_->Flush();
}

void Cursor::Pack()
{
    CheckBrowseMode();
    table_->Pack();
    order_->Invalidate();
    First();
}

} // namespace engine
