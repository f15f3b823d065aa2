#pragma once
// The seam through which a production index (.mdx) takes part in a table's life.
//
// The table layer calls an IndexHook at exactly these points:
//   - Reload():   under the header lock, whenever the table's change counter moved since this
//                 open last looked (another session changed records, tags or index pages);
//                 always before OnCommit in that case, and on Table::Refresh.
//   - OnCommit(): under the exclusive header lock, for every change of a record (append, post of
//                 an edit, delete, undelete), after the record's memo blocks are written and
//                 before the record bytes and the header are. A throw aborts the change: the
//                 .dbf is left as it was (memo blocks written for it stay unused).
//   - Committed(): still under the exclusive header lock, right after that change's record and
//                 header were written (the .dbf's size and time are now those of the change).
//                 Must not throw: the change has been made.
//   - OnAppendRecords(): as OnCommit, for records appended together, given as their bytes back
//                 to back (numbers first, first + 1, ...); the default calls OnCommit for each.
//   - OnDeleteRecords(): as OnCommit, for records deleted together (each given as it stands
//                 in the file, not deleted); the default calls OnCommit for each.
//   - DeferAppends(): under the exclusive header lock of an exclusive open, before records are
//                 appended without the index (IndexWork::Later, engine/table.h). True when the
//                 index may lag behind: it then counts itself as not matching the table until
//                 CatchUp() (under the exclusive header lock) brings it level. The default
//                 says false (the appends then go through OnAppendRecords).
//   - Packed():   after Pack has replaced the table's files: the records were renumbered (the
//                 change counter moved by one); regenerate (the default rebuilds).
//   - Rebuild():  regenerate from the table's records.
//   - Flush():    on FlushTable: hand every index page changed so far to the file.
//   - OrderFor(): a cursor asks for a tag's key order; nullptr when the tag does not exist.
//   - Tags(), AddTag(), DeleteTag(): the tag list and its changes on an exclusive open.
// An IndexProvider creates the production index of a new table and attaches a hook to every
// table the session opens (the hook finds out whether the table has an index: header byte 28).
// Session holds the provider; without one, tables carry no index and the index definitions of
// a new table are only validated.
#include "engine/error.h"
#include "engine/layout.h"
#include "engine/record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Env;
class Order;
class Table;

class IndexHook {
public:
    virtual ~IndexHook() = default;
    virtual void Reload() = 0;
    // recno: the record's number (for an append: the new number). before: the record as it was
    // in the file (nullptr for an append). after: the record as it will be written.
    virtual void OnCommit(uint32_t recno, const Record* before, const Record& after) = 0;
    virtual void OnAppendRecords(uint32_t first, std::string_view bytes,
                                 const std::shared_ptr<const Layout>& layout)
    {
        const size_t length = layout->record_length();
        for (size_t at = 0; at + length <= bytes.size(); at += length, ++first)
            OnCommit(first, nullptr, Record(layout, std::string(bytes.substr(at, length))));
    }
    virtual void OnDeleteRecords(const std::vector<std::pair<uint32_t, Record>>& records)
    {
        for (const auto& [recno, before] : records) {
            Record after = before;
            after.set_deleted(true);
            OnCommit(recno, &before, after);
        }
    }
    virtual bool DeferAppends() { return false; }
    virtual void CatchUp() {}
    virtual void Committed() {}
    virtual void Rebuild() = 0;
    // renumber[r] (r = 1 .. the old record count) is record r's new number, 0 for a record the
    // pack removed.
    virtual void Packed(const std::vector<uint32_t>& renumber)
    {
        (void)renumber;
        Rebuild();
    }
    virtual void Flush() = 0;
    virtual std::unique_ptr<Order> OrderFor(const std::string& tag) = 0;

    // The tags in the index's order: name as stored, expression = the keyed field.
    virtual std::vector<IndexDef> Tags() { return {}; }
    // Adds a tag (filled from the table's live records) / removes one, on an exclusive open;
    // an index file is created for a table that had none. Throw engine::Error.
    virtual void AddTag(const IndexDef&) { throw Error("Indizes werden nicht unterstützt"); }
    virtual void DeleteTag(const std::string& tag) { throw Error("Index nicht gefunden: " + tag); }
};

class IndexProvider {
public:
    virtual ~IndexProvider() = default;
    // Creates the production index for a table just created (empty) at `dbf_path` with
    // def.indexes (not empty). The session holds the new table exclusively meanwhile, so this
    // must not open it. On success the session sets the table's production-index flag.
    virtual void Create(Env& env, const std::string& dbf_path, const TableDef& def) = 0;
    // The hook for an open table (nullptr: none); the hook may keep a reference to `table`
    // (it lives as long as the table). `expected` are the tags the caller knows the table to
    // have (may be empty): they are used only to rebuild an index whose own tag list is lost.
    virtual std::unique_ptr<IndexHook> Attach(Table& table, const std::vector<IndexDef>& expected) = 0;
};

} // namespace engine
