#pragma once
// Reads the records of an open table in record order, in large blocks straight from its .dbf,
// and decodes single fields from a record's bytes: the path of full scans, which test each
// record on its bytes and decode only the records they keep.
//
// The scan reads through its own read-only file of the table (the table's open keeps the
// locks) and takes no lock: it sees the records the table counted when the scan began, each as
// it stands in the file when its block is read.
//
// Given a filter, the scan tests the records where they lie in the file's memory map and copies
// out only those the filter lets through; files that do not map (network shares, among others)
// are read in blocks and every record is handed on, as without a filter.
#include "engine/env.h"
#include "engine/table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A test of a record's bytes (deletion mark first) that a scan runs where they lie in the file's
// map: false only for records the caller would turn down anyway. It is left at any byte it reads
// when the file is cut short under it, so it must own nothing that needs a destructor, allocate
// nothing and throw nothing.
class RecordFilter {
public:
    virtual bool MayMatch(const char* record) noexcept = 0;
    // Places in the record (byte offsets) that MayMatch reads of every record; the scan has them
    // fetched from memory a few records ahead.
    virtual std::vector<uint32_t> ReadsOfEveryRecord() const { return {}; }

protected:
    ~RecordFilter() = default;
};

class RecordScan {
public:
    // Records 1..table.RecordCount(); the table (and the filter, when given) must stay alive
    // while the scan is used. Reads through `file`, a read-only open of the table's .dbf
    // (Session::ScanFile), or one of its own. Throws engine::Error when the file cannot be read
    // or its header no longer fits the table's layout.
    explicit RecordScan(Table& table, RecordFilter* filter = nullptr, std::shared_ptr<File> file = nullptr);

    // The bytes of the next record not marked deleted (deletion mark first, then the fields at
    // the layout's offsets) that the filter lets through where the file maps; valid until the
    // next call; nullptr at the end. Throws engine::Error "Tabelle beschädigt: Datensätze
    // fehlen" when the file ends before its records.
    const char* Next()
    {
        while (at_ != end_) {
            const char* record = at_;
            at_ += record_length_;
            if (*record != '*') {
                current_ = record;
                return record;
            }
        }
        return NextBlock();
    }
    // The number (1-based) of the record Next gave last.
    uint32_t RecNo() const
    {
        const size_t i = static_cast<size_t>(current_ - block_.data()) / record_length_;
        return picked_ ? picked_recnos_[i] : block_first_ + static_cast<uint32_t>(i);
    }
    uint32_t record_length() const { return record_length_; }

private:
    const char* NextBlock();
    bool PickMapped(uint32_t first, uint32_t n);
    static void Pick(void* scan, const char* bytes, size_t n) noexcept;

    std::shared_ptr<File> file_;
    RecordFilter* filter_ = nullptr;
    uint64_t header_length_ = 0;
    uint32_t record_length_ = 0;
    uint32_t count_ = 0;
    // Records block_first_ .. block_first_ + block_count_ - 1, all of them as read, or (picked_)
    // those the filter let through, in order, their numbers in picked_recnos_.
    std::string block_;
    std::vector<uint32_t> picked_recnos_;
    std::vector<uint32_t> prefetch_; // offsets in a record, one per cache line the filter reads first
    bool picked_ = false;
    uint32_t picked_count_ = 0;
    uint32_t block_first_ = 1;
    uint32_t block_count_ = 0;
    const char* at_ = nullptr; // the next record of the block to look at
    const char* end_ = nullptr;
    const char* current_ = nullptr;
};

// The length of a text field's bytes without trailing NUL bytes (some writers pad with them)
// and then without trailing blanks.
size_t TextFieldLength(std::string_view raw);

// An integer field's bytes: blanks (or NUL bytes) around an optional sign and at most 18
// digits. All blank: true and nullopt. False for bytes that are no such number. Inline: a scan
// decodes a number of every record.
inline bool ParseIntegerField(std::string_view raw, std::optional<int64_t>& value)
{
    auto pad = [](char c) { return c == ' ' || c == '\0'; };
    size_t i = 0;
    const size_t n = raw.size();
    while (i < n && pad(raw[i]))
        ++i;
    if (i == n) {
        value.reset();
        return true;
    }
    const bool negative = raw[i] == '-';
    if (negative || raw[i] == '+')
        ++i;
    const size_t digits = i;
    int64_t v = 0;
    for (; i < n && raw[i] >= '0' && raw[i] <= '9'; ++i)
        v = v * 10 + (raw[i] - '0');
    if (i == digits || i - digits > 18)
        return false;
    for (; i < n; ++i)
        if (!pad(raw[i]))
            return false;
    value = negative ? -v : v;
    return true;
}
// A date field's bytes, YYYYMMDD of a real day, blanks or NUL bytes around. All blank or
// "00000000": true and nullopt. False for bytes that are no such date.
bool ParseDateField(std::string_view raw, std::optional<int32_t>& value);

} // namespace engine
