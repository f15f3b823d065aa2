#pragma once
// Reads the records of an open table in record order, in large blocks straight from its .dbf,
// and decodes single fields from a record's bytes: the path of full scans, which test each
// record on its bytes and decode only the records they keep.
//
// The scan reads through its own read-only file of the table (the table's open keeps the
// locks) and takes no lock: it sees the records the table counted when the scan began, each as
// it stands in the file when its block is read.
#include "engine/env.h"
#include "engine/table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class RecordScan {
public:
    // Records 1..table.RecordCount(); the table must stay open while the scan is used. Throws
    // engine::Error when the file cannot be read or its header no longer fits the table's layout.
    explicit RecordScan(Table& table);

    // The bytes of the next record not marked deleted (deletion mark first, then the fields at
    // the layout's offsets), valid until the next call; nullptr at the end. Throws
    // engine::Error "Tabelle beschädigt: Datensätze fehlen" when the file ends before its records.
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
        return block_first_ + static_cast<uint32_t>((current_ - block_.data()) / record_length_);
    }
    uint32_t record_length() const { return record_length_; }

private:
    const char* NextBlock();

    std::unique_ptr<File> file_;
    uint64_t header_length_ = 0;
    uint32_t record_length_ = 0;
    uint32_t count_ = 0;
    std::string block_; // records block_first_ .. block_first_ + block_count_ - 1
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
