#pragma once
// Appending many records: they are collected into chunks, and each chunk goes to the table as
// one change (Table::AppendRecords: the header lock taken once, the memos and the records each
// in one write, the header once, the index changes in key order). Other opens get the lock
// between chunks and see whole chunks only; a crash loses at most the chunk being written and
// the records not yet handed over, never a record of a chunk written before.
//
// A writer that holds the table exclusively (a table it has just created) may leave the index
// to the end (IndexWork::Later): the chunks are written without index changes and Flush builds
// every tag once from the records. A crash before that leaves the completed chunks and an index
// that the next open rebuilds.
#include "engine/record.h"
#include "engine/table.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class BulkAppend {
public:
    // A chunk is written once it holds `chunk_bytes` of records (at least one record).
    explicit BulkAppend(Table& table, size_t chunk_bytes = size_t{4} << 20, IndexWork index = IndexWork::Now);
    // Records not flushed are dropped (an error is on its way, or the caller chose not to); an
    // index left behind by written chunks is brought level (errors are swallowed: the index
    // then counts as not matching and is repaired before its next use).
    ~BulkAppend();
    BulkAppend(const BulkAppend&) = delete;
    BulkAppend& operator=(const BulkAppend&) = delete;

    // The table's layout, and a new record of it to fill and pass to Add.
    const std::shared_ptr<const Layout>& layout() const { return table_.layout(); }
    Record NewRecord() const { return Record(table_.layout()); }
    // Takes the record; when the chunk is then full it is written, this record included, so a
    // written() that moved during Add counts every record handed over. Throws engine::Error from
    // the write (the chunk is then dropped; the table holds the chunks before it).
    void Add(Record record);
    // Adds a record given as its bytes in the table's layout (record_length(), deletion mark
    // first) and returns its copy in the chunk, as AddBlank. A full chunk is written before (the
    // record is still to be filled in), so written() then leaves this record out. Its memo fields start
    // without memo; SetMemo gives them their texts. Throws as Add.
    char* AddBytes(std::string_view bytes);
    // Adds a record that is not deleted and blank in every field, and returns its bytes to fill
    // in place (field by field in the table's layout; memo fields by SetMemo). Valid until the
    // next Add, AddBytes, AddBlank or Flush. Throws as Add.
    char* AddBlank();
    // The text of memo field `field` of the record added last (empty: no memo).
    void SetMemo(size_t field, std::string text);
    // Writes the records taken so far; with IndexWork::Later it then builds the index (every
    // tag), so call it once, at the end.
    void Flush();
    // Records written to the table so far.
    uint64_t written() const { return written_; }

private:
    void WriteChunk();
    // Writes the chunk when it is full.
    void MakeRoom();

    Table& table_;
    IndexWork index_;
    size_t length_;
    size_t chunk_records_;
    RecordChunk chunk_;
    std::string blank_; // a blank record of the layout
    std::vector<size_t> memo_fields_;
    uint64_t written_ = 0;
};

// Copies records of one table into a BulkAppend of another as bytes: the whole record (its
// deletion mark cleared) when the two layouts are alike, else the runs of fields that lie side
// by side in both; memo fields as their texts. Target field i takes source field from[i], whose
// definition it has (type, width and decimals alike).
class RecordCopier {
public:
    RecordCopier(const Layout& source, const Layout& target, const std::vector<int>& from);

    // Adds the source record given by its bytes (deletion mark first); its memos are read from
    // `source`. Throws engine::Error (a memo block that cannot be read; the write of a chunk).
    void Append(std::string_view bytes, Table& source, BulkAppend& out);

private:
    struct Run {
        size_t to, from, length;
    };
    struct Memo {
        size_t to;
        size_t offset, width; // of the pointer in the source record
    };
    bool whole_;
    std::vector<Run> runs_;
    std::vector<Memo> memos_;
    std::vector<uint32_t> blocks_;
    std::vector<std::string> texts_;
};

} // namespace engine
