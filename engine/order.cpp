/*
 * Walks a table in record-number order, skipping deleted records. First, Last, Next, Prior and
 * AtPosition reduce to two scans, Forward and Backward, which return 0 when they run out of
 * records.
 */
#include "engine/order.h"

#include "engine/error.h"
#include "engine/table.h"

#include <algorithm>

namespace engine {

uint32_t Order::Nearest(std::string_view, bool*)
{
    throw Error("Kein Index ausgewählt");
}

uint32_t RecordOrder::Forward(uint64_t from)
{
    for (uint64_t r = std::max<uint64_t>(from, 1); r <= table_.RecordCount(); ++r)
        if (!table_.IsDeleted(static_cast<uint32_t>(r)))
            return static_cast<uint32_t>(r);
    return 0;
}

uint32_t RecordOrder::Backward(uint64_t from)
{
    for (uint64_t r = std::min<uint64_t>(from, table_.RecordCount()); r >= 1; --r)
        if (!table_.IsDeleted(static_cast<uint32_t>(r)))
            return static_cast<uint32_t>(r);
    return 0;
}

uint32_t RecordOrder::First()
{
    return Forward(1);
}
uint32_t RecordOrder::Last()
{
    return Backward(table_.RecordCount());
}
uint32_t RecordOrder::Next(uint32_t recno)
{
    return Forward(uint64_t{recno} + 1);
}
uint32_t RecordOrder::Prior(uint32_t recno)
{
    // Record 0 must stop here: recno - 1 would wrap, and Backward would clamp it to the last
    // record.
    return recno <= 1 ? 0 : Backward(recno - 1);
}
uint64_t RecordOrder::Count()
{
    return table_.RecordCount() - table_.DeletedCount();
}
uint64_t RecordOrder::PositionOf(uint32_t recno)
{
    return recno == 0 ? 0 : recno - 1;
}

uint32_t RecordOrder::AtPosition(uint64_t position)
{
    // If record 3 of 5 is deleted, position 2 gives record 4; a position past the end gives the
    // last visible record.
    uint32_t r = Forward(position + 1);
    return r != 0 ? r : Last();
}

} // namespace engine
