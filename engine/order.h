#pragma once
// The order in which a cursor visits a table's records.
//
// A cursor navigates only through an Order, so the physical order (RecordOrder) and an index
// tag's key order plug into the same cursor. An order names records by their record number
// (1-based; 0 means "none") and shows only records that are not deleted. It keeps no position of
// its own: Next(recno) finds the record's place from the record itself, so after a change the
// cursor stays on the same record at its new place in the order.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class Table;

class Order {
public:
    virtual ~Order() = default;

    // The first / last visible record, or 0 when none is visible.
    virtual uint32_t First() = 0;
    virtual uint32_t Last() = 0;
    // The visible record after / before `recno` in this order, or 0 when there is none.
    // `recno` itself need not be visible (it may have been deleted meanwhile).
    virtual uint32_t Next(uint32_t recno) = 0;
    virtual uint32_t Prior(uint32_t recno) = 0;

    // Visible records; approximate (may count records deleted by other sessions since the
    // last refresh).
    virtual uint64_t Count() = 0;
    // The 0-based place of `recno` in this order and the record at (or next after) a place,
    // for scroll bars and grids; both approximate in the way Count is.
    virtual uint64_t PositionOf(uint32_t recno) = 0;
    virtual uint32_t AtPosition(uint64_t position) = 0;
    // Does a bounded slice (about `pages` index pages) of the work the first PositionOf or
    // AtPosition would do at once; true when none is left. For callers with an event loop that
    // prepare positions while the user looks at the first rows. Orders that need no such work
    // return true at once.
    virtual bool PreparePositions(uint64_t pages)
    {
        (void)pages;
        return true;
    }

    // The table changed (this cursor committed, or a refresh saw another session's change):
    // forget anything cached.
    virtual void Invalidate() {}

    // The index tag this order follows, as stored ("" for an order without keys).
    virtual std::string Name() const { return {}; }
    // Nearest search on the order's key: the first visible record whose key is not below
    // `text` (text longer than the key's field is cut to its width), 0 when there is none;
    // `*equal` (may be null) tells whether that record's key equals the text itself (for text
    // keys: the same characters, letter case and accents included; trailing blanks do not
    // count). An order without keys throws "Kein Index ausgewählt".
    virtual uint32_t Nearest(std::string_view text, bool* equal);
};

// Record-number order over the records that are not deleted. Counts and places include deleted
// records only where they have not been counted yet (places are record numbers - 1).
class RecordOrder final : public Order {
public:
    explicit RecordOrder(Table& table) : table_(table) {}

    uint32_t First() override;
    uint32_t Last() override;
    uint32_t Next(uint32_t recno) override;
    uint32_t Prior(uint32_t recno) override;
    uint64_t Count() override;
    uint64_t PositionOf(uint32_t recno) override;
    uint32_t AtPosition(uint64_t position) override;

private:
    uint32_t Forward(uint64_t from);
    uint32_t Backward(uint64_t from);

    Table& table_;
};

} // namespace engine
