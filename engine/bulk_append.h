#pragma once
// Appending many records: they are collected into chunks, and each chunk goes to the table as
// one change (Table::AppendMany: the header lock taken once, the records in one write, the
// header once, the index changes in key order). Other opens get the lock between chunks and
// see whole chunks only; a crash loses at most the chunk being written and the records not yet
// handed over, never a record of a chunk written before.
#include "engine/record.h"
#include "engine/table.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class BulkAppend {
public:
    // A chunk is written once it holds `chunk_bytes` of records (at least one record).
    explicit BulkAppend(Table& table, size_t chunk_bytes = size_t{4} << 20);
    // Records not flushed are dropped (an error is on its way, or the caller chose not to).
    ~BulkAppend() = default;
    BulkAppend(const BulkAppend&) = delete;
    BulkAppend& operator=(const BulkAppend&) = delete;

    // The table's layout, and a new record of it to fill and pass to Add.
    const std::shared_ptr<const Layout>& layout() const { return table_.layout(); }
    Record NewRecord() const { return Record(table_.layout()); }
    // Takes the record; writes the chunk when it is full. Throws engine::Error from the write
    // (the chunk is then dropped; the table holds the chunks before it).
    void Add(Record record);
    // Writes the records taken so far.
    void Flush();
    // Records written to the table so far.
    uint64_t written() const { return written_; }

private:
    Table& table_;
    size_t chunk_records_;
    std::vector<Record> pending_;
    uint64_t written_ = 0;
};

} // namespace engine
