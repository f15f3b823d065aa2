/*
 * Reads and writes the header of a dBase table: a fixed part, one descriptor per field and an end
 * byte. ParseDbfHeader builds on ParseFixedHeader, then walks the descriptors and checks their
 * widths against the stored lengths and the file size. BuildDbfHeader lays out a new header and
 * lets StampFixedHeader fill in the date and counters. The count of deleted records is believed
 * only when its check word agrees, so it can be absent without the table being refused.
 */
#include "engine/dbf_format.h"

#include "engine/error.h"

#include <algorithm>

#include <ctime>

namespace engine {
namespace {

constexpr size_t kDescriptor = 32;

[[noreturn]] void Damaged(const char* what)
{
    throw Error(std::string("Tabelle beschädigt: ") + what);
}

// Widths accepted on reading. Date, Logical and Memo have one fixed width each, and a Character
// field with decimals is refused.
bool ValidReadWidth(FieldType type, uint8_t width, uint8_t decimals)
{
    switch (type) {
    case FieldType::Character:
        return width >= 1 && decimals == 0;
    case FieldType::Numeric:
    case FieldType::Float:
        return width >= 1 && width <= 20 && decimals <= width;
    case FieldType::Date:
        return width == 8;
    case FieldType::Logical:
        return width == 1;
    case FieldType::Memo:
        return width == 10;
    }
    return false;
}

bool KnownType(char c)
{
    return c == 'C' || c == 'N' || c == 'F' || c == 'D' || c == 'L' || c == 'M';
}

} // namespace

// The bytes pass through uint8_t because plain char may be signed, and a byte from 0x80 up would
// then spill ones into the higher bits. Bytes 01 02 00 00 give 1 + 2 * 256 = 513. The caller makes
// sure that four bytes exist at `at`.
uint32_t GetLE32(std::string_view b, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t GetLE16(std::string_view b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

void PutLE32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutLE16(std::string& b, size_t at, uint16_t v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

bool VersionHasMemo(uint8_t version)
{
    return version == kVersionDbase3Memo || version == kVersionDbase4Memo;
}

namespace {

// Mixes the last-update date, record count, change counter and deleted count of a fixed header
// into the check word (never 0): a header whose date, count or counter another writer changed
// without this word no longer agrees with it.
uint32_t DeletedCheck(std::string_view header)
{
    uint64_t h = 0x6b6172746fu;
    // Bytes 1 to 3 are the year, month and day that StampFixedHeader writes.
    for (size_t i : {size_t{1}, size_t{2}, size_t{3}})
        h = (h << 8) ^ static_cast<uint8_t>(header[i]);
    h ^= uint64_t{GetLE32(header, kHdrRecordCount)} << 24;
    h = (h ^ (h >> 31)) * 0xbf58476d1ce4e5b9ull;
    // Counter and deleted count take separate halves of the 64-bit word, so neither overlaps the
    // other.
    h ^= (uint64_t{GetLE32(header, kHdrChangeCounter)} << 32) | GetLE32(header, kHdrDeletedCount);
    h = (h ^ (h >> 29)) * 0x94d049bb133111ebull;
    h ^= h >> 32;
    // The low bit is forced on, which leaves 0 free to mean that no count is stored.
    return static_cast<uint32_t>(h) | 1u;
}

} // namespace

DbfHeader ParseFixedHeader(std::string_view bytes)
{
    if (bytes.size() < kFixedHeader)
        Damaged("Kopf unvollständig");
    DbfHeader h;
    h.version = static_cast<uint8_t>(bytes[0]);
    if (h.version != kVersionDbase && h.version != kVersionDbase3Memo && h.version != kVersionDbase4Memo)
        throw Error("Keine dBase-Tabelle (Version " + std::to_string(h.version) + ")");
    h.record_count = GetLE32(bytes, kHdrRecordCount);
    h.header_length = GetLE16(bytes, kHdrHeaderLength);
    h.record_length = GetLE16(bytes, kHdrRecordLength);
    h.change_counter = GetLE32(bytes, kHdrChangeCounter);
    const uint32_t deleted = GetLE32(bytes, kHdrDeletedCount);
    // Otherwise deleted_count stays unset. A count above the record count is refused even if the
    // check word fits.
    if (deleted <= h.record_count && GetLE32(bytes, kHdrDeletedCheck) == DeletedCheck(bytes))
        h.deleted_count = deleted;
    h.production_index = bytes[kHdrProductionIndex] != 0;
    h.language_driver = static_cast<uint8_t>(bytes[kHdrLanguageDriver]);
    // The smallest table has one descriptor and the end byte, and records of a deletion mark plus
    // one byte.
    if (h.header_length < kFixedHeader + kDescriptor + 1 || h.record_length < 2)
        Damaged("Kopflänge");
    return h;
}

DbfHeader ParseDbfHeader(std::string_view bytes, uint64_t file_size)
{
    DbfHeader h = ParseFixedHeader(bytes);
    if (bytes.size() < h.header_length || h.header_length > file_size)
        Damaged("Kopf unvollständig");
    size_t pos = kFixedHeader;
    // Starts at 1 for the deletion mark before each record. Fields of width 10 and 5 must
    // therefore give a record length of 16.
    uint32_t sum = 1;
    while (true) {
        if (pos >= h.header_length)
            Damaged("Feldliste ohne Ende");
        // Tested before the room for a whole descriptor, since the end byte may be the last byte
        // of the header.
        if (bytes[pos] == kHeaderEnd)
            break;
        if (pos + kDescriptor > h.header_length)
            Damaged("Feldliste ohne Ende");
        std::string_view d = bytes.substr(pos, kDescriptor);
        std::string_view name = d.substr(0, 11);
        // The name ends at the first zero byte; without one, all 11 bytes count.
        name = name.substr(0, name.find('\0'));
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        char type = d[11];
        auto width = static_cast<uint8_t>(d[16]);
        auto decimals = static_cast<uint8_t>(d[17]);
        if (name.empty())
            Damaged("Feldname fehlt");
        if (!KnownType(type))
            throw Error("Feldtyp nicht unterstützt: " + std::string(1, type));
        auto ftype = static_cast<FieldType>(type);
        if (!ValidReadWidth(ftype, width, decimals))
            Damaged("Feldlänge");
        h.fields.push_back(FieldDef{std::string(name), ftype, width, decimals});
        sum += width;
        pos += kDescriptor;
    }
    if (h.fields.empty() || h.fields.size() > 255 || sum != h.record_length)
        Damaged("Satzlänge");
    // Computed in 64 bits, as 100,000,000 records of 100 bytes already exceed 32 bits. Bytes after
    // the last record are allowed.
    uint64_t data_end = uint64_t{h.header_length} + uint64_t{h.record_count} * h.record_length;
    if (data_end > file_size)
        Damaged("Datei kürzer als ihre Datensätze");
    return h;
}

std::string BuildDbfHeader(const std::vector<FieldDef>& fields, uint8_t language_driver, const Date& today)
{
    Layout layout(fields);
    // Filled with zeros, so whatever is not set below reads as 0, including the byte that ends
    // each name.
    std::string h(kFixedHeader + kDescriptor * fields.size() + 1, '\0');
    h[0] = static_cast<char>(layout.has_memo() ? kVersionDbase4Memo : kVersionDbase);
    PutLE16(h, kHdrHeaderLength, static_cast<uint16_t>(h.size()));
    PutLE16(h, kHdrRecordLength, static_cast<uint16_t>(layout.record_length()));
    h[kHdrLanguageDriver] = static_cast<char>(language_driver);
    // An empty table has a known deleted count of 0, so it gets a valid check word from the start.
    StampFixedHeader(h, 0, 0, today, 0);
    for (size_t i = 0; i < fields.size(); ++i) {
        size_t at = kFixedHeader + kDescriptor * i;
        // Cut to 10 characters, which leaves the eleventh byte as the closing zero.
        std::string name = UpperAscii(fields[i].name.substr(0, 10)); // dBase keeps names upper-case
        h.replace(at, name.size(), name);
        h[at + 11] = static_cast<char>(fields[i].type);
        h[at + 16] = static_cast<char>(fields[i].width);
        h[at + 17] = static_cast<char>(fields[i].decimals);
    }
    h.back() = kHeaderEnd;
    return h;
}

// Changes only the date, counts, counter and check word in place; `b` must already hold the fixed
// header.
void StampFixedHeader(std::string& b, uint32_t record_count, uint32_t change_counter, const Date& today,
                      std::optional<uint32_t> deleted_count)
{
    // Stored as years since 1900, so 2000 becomes 100.
    b[1] = static_cast<char>(today.year - 1900);
    b[2] = static_cast<char>(today.month);
    b[3] = static_cast<char>(today.day);
    PutLE32(b, kHdrRecordCount, record_count);
    PutLE32(b, kHdrChangeCounter, change_counter);
    PutLE32(b, kHdrDeletedCount, deleted_count.value_or(0));
    // Must come last, because DeletedCheck reads the fields just written. Without a count the word
    // is 0, which never matches, and a reader then treats the count as unknown.
    PutLE32(b, kHdrDeletedCheck, deleted_count ? DeletedCheck(b) : 0);
}

Date Today()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0, hence the two corrections; the day is already
    // 1-based.
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

} // namespace engine
