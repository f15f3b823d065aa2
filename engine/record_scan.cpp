#include "engine/record_scan.h"

#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/value.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

// Whole records of about this many bytes per read: a few system calls per megabyte, and the
// block stays in the processor's cache while its records are tested.
constexpr size_t kBlockBytes = 128 * 1024;

bool IsPad(char c)
{
    return c == ' ' || c == '\0';
}

// Without leading and trailing blanks and NUL bytes.
std::string_view TrimPad(std::string_view s)
{
    size_t first = 0, last = s.size();
    while (first < last && IsPad(s[first]))
        ++first;
    while (last > first && IsPad(s[last - 1]))
        --last;
    return s.substr(first, last - first);
}

} // namespace

RecordScan::RecordScan(Table& table)
    : file_(table.env().Open(table.path(), OpenMode::ReadOnly)),
      record_length_(table.layout()->record_length()), count_(table.RecordCount())
{
    std::string fixed(kFixedHeader, '\0');
    if (file_->ReadAt(0, fixed.data(), fixed.size()) != fixed.size())
        throw Error("Tabelle beschädigt: Kopf unvollständig");
    DbfHeader h = ParseFixedHeader(fixed);
    if (h.record_length != record_length_)
        throw Error("Tabelle beschädigt: Kopf verändert");
    header_length_ = h.header_length;
    block_.resize(std::max<size_t>(1, kBlockBytes / record_length_) * record_length_);
    at_ = end_ = block_.data();
}

const char* RecordScan::NextBlock()
{
    for (;;) {
        const uint32_t next = block_first_ + block_count_;
        if (next > count_) {
            current_ = nullptr;
            return nullptr;
        }
        const uint32_t n = static_cast<uint32_t>(
            std::min<uint64_t>(block_.size() / record_length_, uint64_t{count_} - next + 1));
        const size_t bytes = size_t{n} * record_length_;
        if (file_->ReadAt(header_length_ + uint64_t{next - 1} * record_length_, block_.data(), bytes) !=
            bytes)
            throw Error("Tabelle beschädigt: Datensätze fehlen");
        block_first_ = next;
        block_count_ = n;
        at_ = block_.data();
        end_ = at_ + bytes;
        if (const char* record = Next())
            return record;
    }
}

size_t TextFieldLength(std::string_view raw)
{
    size_t n = raw.size();
    while (n > 0 && raw[n - 1] == '\0')
        --n;
    // Wide fields are mostly padding: blanks are skipped eight at a time.
    static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    while (n >= 8 && std::memcmp(raw.data() + n - 8, kBlanks, 8) == 0)
        n -= 8;
    while (n > 0 && raw[n - 1] == ' ')
        --n;
    return n;
}

bool ParseDateField(std::string_view raw, std::optional<int32_t>& value)
{
    std::string_view t = TrimPad(raw);
    if (t.empty() || t == "00000000") {
        value.reset();
        return true;
    }
    if (t.size() != 8 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int32_t ymd = 0;
    for (char c : t)
        ymd = ymd * 10 + (c - '0');
    if (!Date{ymd / 10000, ymd / 100 % 100, ymd % 100}.IsValid())
        return false;
    value = ymd;
    return true;
}

} // namespace engine
