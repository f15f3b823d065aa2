#include "engine/bulk_append.h"

#include <algorithm>

namespace engine {

BulkAppend::BulkAppend(Table& table, size_t chunk_bytes)
    : table_(table), chunk_records_(std::max<size_t>(1, chunk_bytes / table.layout()->record_length()))
{
    pending_.reserve(std::min<size_t>(chunk_records_, 4096));
}

void BulkAppend::Add(Record record)
{
    pending_.push_back(std::move(record));
    if (pending_.size() >= chunk_records_)
        Flush();
}

void BulkAppend::Flush()
{
    if (pending_.empty())
        return;
    std::vector<Record> chunk;
    chunk.swap(pending_);
    table_.AppendMany(chunk);
    written_ += chunk.size();
}

} // namespace engine
