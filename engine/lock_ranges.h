#pragma once
// Where the engine's byte-range locks lie on a .dbf (engine/FORMAT.md, "Locks").
//
// All ranges start at 2^40, past the end of any real table (a dBase file stays below 4 GiB), so
// they never cover data and other dBase tools never touch them. They are open-file-description
// locks: every open of a table is its own holder, in this process or another, and a dead
// process's locks vanish.
#include <cstdint>

namespace engine::lock_ranges {

constexpr uint64_t kBase = uint64_t{1} << 40;
// Shared while a table is open shared, exclusive while it is open exclusively.
constexpr uint64_t kOpen = kBase;
// Exclusive while a change is written (record, memo, index, header); shared while the header is read.
constexpr uint64_t kHeader = kBase + 1;
// Record n (1-based) at kRecords + n, exclusive while a cursor edits it.
constexpr uint64_t kRecords = kBase + 16;

constexpr uint64_t Record(uint32_t recno)
{
    return kRecords + recno;
}

} // namespace engine::lock_ranges
