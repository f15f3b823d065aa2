#include "engine/record_scan.h"

#include "engine/collation.h"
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
// A mapped scan touches only some cache lines of each record, in steps too far apart for the
// processor to fetch them ahead by itself: the scan asks for them this many records ahead.
constexpr size_t kCacheLine = 64;
constexpr size_t kPrefetchRecords = 8;
constexpr size_t kMostPrefetches = 4;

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

RecordScan::RecordScan(Table& table, RecordFilter* filter, std::shared_ptr<File> file)
    : file_(file ? std::move(file) : table.env().Open(table.path(), OpenMode::ReadOnly)), filter_(filter),
      record_length_(table.layout()->record_length()), count_(table.RecordCount())
{
    std::string fixed(kFixedHeader, '\0');
    if (file_->ReadAt(0, fixed.data(), fixed.size()) != fixed.size())
        throw Error("Tabelle beschädigt: Kopf unvollständig");
    DbfHeader h = ParseFixedHeader(fixed);
    if (h.record_length != record_length_)
        throw Error("Tabelle beschädigt: Kopf verändert");
    header_length_ = h.header_length;
    const size_t per_block = std::max<size_t>(1, kBlockBytes / record_length_);
    block_.resize(per_block * record_length_);
    if (filter_) {
        picked_recnos_.resize(per_block);
        // The deletion mark and what the filter reads first, a cache line each.
        std::vector<uint32_t> lines = {0};
        for (uint32_t at : filter_->ReadsOfEveryRecord())
            if (at < record_length_)
                lines.push_back(at / kCacheLine);
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        lines.resize(std::min(lines.size(), kMostPrefetches));
        for (uint32_t line : lines)
            prefetch_.push_back(line * kCacheLine);
    }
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
        block_first_ = next;
        block_count_ = n;
        at_ = block_.data();
        picked_ = filter_ && PickMapped(next, n);
        if (picked_) {
            end_ = at_ + size_t{picked_count_} * record_length_;
        } else {
            const size_t bytes = size_t{n} * record_length_;
            if (file_->ReadAt(header_length_ + uint64_t{next - 1} * record_length_, block_.data(), bytes) !=
                bytes)
                throw Error("Tabelle beschädigt: Datensätze fehlen");
            end_ = at_ + bytes;
        }
        if (const char* record = Next())
            return record;
    }
}

// Tests records first .. first + n - 1 in the file's map and copies those the filter lets
// through into the block; false when the map cannot serve them (the caller reads the block).
bool RecordScan::PickMapped(uint32_t first, uint32_t n)
{
    const uint64_t offset = header_length_ + uint64_t{first - 1} * record_length_;
    const size_t bytes = size_t{n} * record_length_;
    picked_count_ = 0;
    if (!file_->VisitMapped(offset, bytes, &RecordScan::Pick, this))
        return false;
    // A file cut short inside its last page reads as zero bytes there instead of failing: the
    // scan's last block checks that its records are still in the file.
    if (first + n - 1 == count_ && file_->Size() < offset + bytes)
        throw Error("Tabelle beschädigt: Datensätze fehlen");
    return true;
}

// The visit of a mapped block (File::VisitMapped): left at any byte it reads when the file is cut
// short, so it writes only into the block and the record numbers, both reserved beforehand.
void RecordScan::Pick(void* context, const char* bytes, size_t n) noexcept
{
    RecordScan& scan = *static_cast<RecordScan*>(context);
    const size_t length = scan.record_length_;
    char* const out = scan.block_.data();
    uint32_t* const recnos = scan.picked_recnos_.data();
    uint32_t picked = 0;
    uint32_t recno = scan.block_first_;
    const char* const end = bytes + n;
    const size_t ahead = kPrefetchRecords * length;
    for (const char* record = bytes; record != end; record += length, ++recno) {
        if (static_cast<size_t>(end - record) > ahead)
            for (uint32_t at : scan.prefetch_)
                __builtin_prefetch(record + ahead + at);
        if (*record != '*' && scan.filter_->MayMatch(record)) {
            std::memcpy(out + size_t{picked} * length, record, length);
            recnos[picked++] = recno;
        }
    }
    scan.picked_count_ = picked;
}

size_t TextFieldLength(std::string_view raw)
{
    size_t n = raw.size();
    while (n > 0 && raw[n - 1] == '\0')
        --n;
    return TrimTrailingBlanks(raw.substr(0, n)).size();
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
