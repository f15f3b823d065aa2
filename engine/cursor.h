#pragma once
// A cursor over one open table: a current record, an order, and the Browse/Edit/Insert states.
//
// Semantics the program relies on:
//  - Navigation goes through an Order (record order unless an index tag is chosen). Eof becomes
//    true only after Next from the last record, Bof only after Prior from the first; both are
//    true on an empty table. After Next at the end the cursor stays on the last record.
//  - Edit locks the current record (its byte range in this open) and reads it fresh; it fails
//    with "Datensatz gesperrt" when another open, in this process or another, holds it. Post and
//    Cancel release the lock (RecordLockedError when another holds it, RecordDeletedError when
//    the record turns out deleted). Edit on an empty table inserts, as the class library did.
//  - Append and Insert both add at the end (dBase). After Post the cursor stays on the posted
//    record, at its place in the current order. Navigating, refreshing or changing the order
//    while editing posts first.
//  - Delete sets the deletion mark; deleted records are hidden from navigation and counts.
//    The cursor moves to the next record, or to the prior one with Eof set when there is none.
//  - Refresh never moves the cursor off its record: when another session deleted it, the cursor
//    stays on it with RecordGone() true, so a command meant for that record cannot land on a
//    neighbour. Edit and Delete then refuse it (RecordDeletedError); navigation goes on from it.
//  - Field values are null-aware (engine/value.h); text set into a field is cut to its width.
// Failures throw engine::Error; a failed Post leaves the cursor in its state with its values.
#include "engine/order.h"
#include "engine/table.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class CursorState { Browse, Edit, Insert };

class Cursor {
public:
    // Takes over an open table and goes to its first record.
    explicit Cursor(std::unique_ptr<Table> table);
    // Cancels a pending edit (its lock goes with it).
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    Table& table() { return *table_; }
    const Layout& layout() const { return *table_->layout(); }
    CursorState State() const { return state_; }

    // The order of navigation; nullptr for record order. The cursor stays on its record.
    void SetOrder(std::unique_ptr<Order> order);
    // An index tag of the production index, named without regard to case ("" for record
    // order); "Index nicht gefunden: TAG" when the table has no such tag. The cursor stays on
    // its record. In tag order records are visited by key, equal keys in record order.
    void SetIndexTag(const std::string& tag);
    // The current tag as stored (upper case), "" for record order.
    std::string IndexTag() const { return order_->Name(); }
    // The production index's tags in the index's order (name as stored, expression = field).
    std::vector<IndexDef> IndexDefs();
    // Adds a tag keyed on `field` and fills it from the live records (an index file is
    // created when the table has none) / removes a tag. Need an exclusive open ("Tabelle ist
    // nicht exklusiv geöffnet"); errors for an invalid or taken name, an unknown or unkeyable
    // field, or "Index nicht gefunden: TAG". Deleting the current tag switches to record order.
    // Pending edits are posted first; the cursor stays on its record.
    void AddIndex(const std::string& tag, const std::string& field);
    void DeleteIndex(const std::string& tag);

    // Searches on the current tag ("Kein Index ausgewählt" in record order). Text longer
    // than the tag's field is cut to the field's width; trailing blanks do not count.
    // Key search: goes to the first record whose key equals `text`; false (cursor unmoved)
    // when there is none.
    bool FindKey(std::string_view text);
    // Nearest search: goes to the first record whose key is not below `text` and returns true;
    // when every key is below it, goes to the last record with Eof set and returns false
    // (false and Eof/Bof on an empty table).
    bool FindNearest(std::string_view text);
    // The reference look-up: the nearest search, and true exactly when the record it reaches
    // holds `text` itself in the tag's field (whole text, letter case and accents count).
    bool FindNearestExact(std::string_view text);

    void First();
    void Last();
    bool Next();  // false (and Eof) when there is no next record
    bool Prior(); // false (and Bof) when there is no prior record
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // The current record's number (1-based), 0 when the table shows no record.
    uint32_t RecNo() const { return recno_; }
    // Goes to record recno when it exists and is not deleted; false (cursor unmoved) otherwise.
    bool GotoRecord(uint32_t recno);
    // --- Positions, for a browse grid that scrolls without reading the whole table ---
    // Visible records in the current order; the current record's place (0-based; 0 when the
    // table shows no record); going to the record at a place (the last one for a place past
    // the end; false when no record is visible, cursor unmoved).
    // Cost: RecordCount is O(1) in every order: the table's header keeps the number of deleted
    // records (a table whose header lacks it, written by another tool, reads the deletion
    // marks once). Exact, except for other sessions' changes not yet refreshed.
    // In tag order, a Position or GotoPosition counts the entries of the tag's pages before the
    // place that are not counted yet since opening (or since a refresh that saw another
    // session's change): branches read whole, leaves only their key counts, no records (a grid
    // has them counted from its event loop beforehand, Order::PreparePositions). Once counted,
    // one costs a descent of the tree, O(depth x keys per page), plus reading the record landed
    // on.
    // In record order, Position is the record number - 1 and GotoPosition(n) the first visible
    // record from number n + 1, O(1) without deleted records: approximate while deleted records
    // exist (places then run ahead of the count).
    uint64_t RecordCount();
    uint64_t Position();
    bool GotoPosition(uint64_t position);
    // Looks at the table again to see other sessions' changes and re-reads the current record.
    // Stays on the current record even when it is gone (RecordGone); only a cursor that showed
    // no record goes to the first one. True when the table changed since this open last looked
    // (its change counter or record count moved).
    bool Refresh();
    // The current record was deleted by another session (seen by the last Refresh).
    bool RecordGone() const { return gone_; }

    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();

    size_t FieldCount() const { return layout().size(); }
    // Case-blind; -1 when the table has no such field.
    int FieldIndex(std::string_view name) const { return layout().Find(name); }
    // The current values (in Edit/Insert the values being edited). A memo field gives its bytes.
    Value Field(size_t index);
    Value Field(std::string_view name);
    // Only in Edit or Insert ("Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus").
    void SetField(size_t index, const Value& value);
    void SetField(std::string_view name, const Value& value);

    // A memo field's raw bytes to / from a file (an empty file is an empty memo, null).
    void MemoToFile(std::string_view field, const std::string& path);
    void MemoFromFile(std::string_view field, const std::string& path);

    // Hands the table's changed pages to the OS (the engine writes through; indexes flush here).
    void FlushTable();
    // Packs the table (exclusive open) and goes to the first record.
    void Pack();

private:
    void Go(uint32_t recno);
    IndexHook& TagChanges();
    // Nearest search: goes to the record found (nothing found: to the last, Eof set).
    uint32_t Search(std::string_view text, bool* equal);
    bool Step(bool forward);
    void CheckBrowseMode();
    void RequireEditing() const;
    size_t MemoField(std::string_view name) const;
    void ReleaseLock();

    std::unique_ptr<Table> table_;
    std::unique_ptr<Order> order_;
    CursorState state_ = CursorState::Browse;
    uint32_t recno_ = 0;
    uint32_t insert_from_ = 0; // where Cancel of an insert returns to
    uint32_t locked_ = 0;      // record this cursor holds locked, 0 for none
    bool bof_ = true;
    bool eof_ = true;
    bool gone_ = false; // the current record was deleted by another session
    Record buffer_;     // the current record, or the one being edited
    Record before_;     // in Edit: the record as read under the lock
};

} // namespace engine
