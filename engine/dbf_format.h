#pragma once
// The .dbf header: its fixed 32 bytes and the field descriptors, read and written as bytes.
// Layout in engine/FORMAT.md. Pure functions; no I/O.
#include "engine/layout.h"
#include "engine/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

constexpr uint8_t kVersionDbase = 0x03;      // no memo
constexpr uint8_t kVersionDbase3Memo = 0x83; // dBase III with .dbt
constexpr uint8_t kVersionDbase4Memo = 0x8B; // dBase IV with .dbt
constexpr size_t kFixedHeader = 32;
constexpr char kHeaderEnd = 0x0D;
constexpr char kFileEnd = 0x1A;

// Byte offsets in the fixed header.
constexpr size_t kHdrRecordCount = 4;    // uint32 LE
constexpr size_t kHdrHeaderLength = 8;   // uint16 LE
constexpr size_t kHdrRecordLength = 10;  // uint16 LE
constexpr size_t kHdrChangeCounter = 16; // uint32 LE, in the multi-user bytes (ours)
constexpr size_t kHdrDeletedCount = 20;  // uint32 LE, ours: records marked deleted
constexpr size_t kHdrDeletedCheck = 24;  // uint32 LE, ours: ties the deleted count to count and counter
constexpr size_t kHdrProductionIndex = 28;
constexpr size_t kHdrLanguageDriver = 29;

struct DbfHeader {
    uint8_t version = kVersionDbase;
    uint32_t record_count = 0;
    uint16_t header_length = 0;
    uint16_t record_length = 0;
    uint32_t change_counter = 0;
    // The number of deleted records, when the header holds one that was written with its record
    // count and change counter (a header another tool rewrote after a change of the count does
    // not).
    std::optional<uint32_t> deleted_count;
    bool production_index = false;
    uint8_t language_driver = 0;
    std::vector<FieldDef> fields;
};

// Reads the fixed header (at least 32 bytes); fields stay empty. Throws engine::Error for a
// version we do not read or lengths that cannot be right.
DbfHeader ParseFixedHeader(std::string_view bytes);

// Reads the whole header (header_length bytes, fixed part included) and checks it against the
// file's size: the records the header counts must lie inside the file. Throws engine::Error.
DbfHeader ParseDbfHeader(std::string_view bytes, uint64_t file_size);

// The complete header of a new, empty table: version 0x8B when a field is a memo, else 0x03;
// field names upper-case.
std::string BuildDbfHeader(const std::vector<FieldDef>& fields, uint8_t language_driver, const Date& today);

// Puts count, last-update date, change counter and the number of deleted records (nullopt: not
// known, the field is cleared) into a fixed header held in `bytes`.
void StampFixedHeader(std::string& bytes, uint32_t record_count, uint32_t change_counter, const Date& today,
                      std::optional<uint32_t> deleted_count);

bool VersionHasMemo(uint8_t version);

uint32_t GetLE32(std::string_view bytes, size_t at);
uint16_t GetLE16(std::string_view bytes, size_t at);
void PutLE32(std::string& bytes, size_t at, uint32_t v);
void PutLE16(std::string& bytes, size_t at, uint16_t v);

// Today's date from the system clock (local time), for the header's last-update bytes.
Date Today();

} // namespace engine
