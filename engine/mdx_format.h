#pragma once
// Byte layout of the .mdx file shared by mdx.cpp and mdx_btree.cpp (engine/FORMAT.md).
// Internal to the index; not for callers.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace engine::mdx {

static_assert(std::endian::native == std::endian::little, "the index codec assumes a little-endian machine");

inline constexpr uint32_t kPageBytes = 512; // the unit of every page number
inline constexpr uint32_t kHeaderPages = 4; // header and tag table: pages 0..3
inline constexpr uint32_t kHeaderBytes = kHeaderPages * kPageBytes;
inline constexpr uint32_t kTagTableOffset = 544;
inline constexpr uint32_t kTagEntryBytes = 32;
inline constexpr uint32_t kTagTableEntries = 0x30; // the count the header announces
inline constexpr uint32_t kMaxTags = 47;           // what fits before byte 2048
inline constexpr uint32_t kDefaultBlockPages = 2;  // 1024-byte blocks
inline constexpr uint32_t kNodeHeaderBytes = 8;    // key count, then 4 bytes unused (0)
inline constexpr uint32_t kMaxDepth = 40;
inline constexpr uint32_t kMaxCharKey = 254;

// File header offsets.
inline constexpr size_t kVersion = 0, kCreated = 1, kTableName = 4, kBlockPages = 20, kBlockBytes = 22,
                        kProduction = 24, kEntryCount = 25, kEntryBytes = 26, kTagsInUse = 28,
                        kPagesInFile = 32, kFreeHead = 36, kFreeCount = 40, kUpdated = 44, kCounter = 48,
                        kStampCounter = 52, kStampRecords = 56, kStampDate = 60, kStampSize = 64,
                        kStampModified = 72, kStampEnd = 80;
inline constexpr size_t kHeaderWriteBytes = kStampEnd; // the part of the header that changes

// Tag table entry offsets.
inline constexpr size_t kEntryHeaderPage = 0, kEntryName = 4, kEntryFormat = 15, kEntryLess = 16,
                        kEntryGreater = 17, kEntryParent = 18, kEntryReserved = 19, kEntryType = 20;

// Tag header offsets.
inline constexpr size_t kTagRoot = 0, kTagFilePages = 4, kTagFormat = 8, kTagType = 9, kTagKeyLength = 12,
                        kTagMaxKeys = 14, kTagSecondary = 16, kTagItemLength = 18, kTagUnique = 23,
                        kTagExpression = 24, kMaxExpression = 220;
inline constexpr uint8_t kFormatField = 0x10;

inline uint32_t Le32(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t Le16(const char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint64_t Le64(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Put32(char* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
inline void Put64(char* p, uint64_t v)
{
    std::memcpy(p, &v, 8);
}
inline void Put16(char* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// Bytes of one entry (pointer + key), rounded up to a multiple of 4.
inline uint32_t ItemLength(uint32_t keyLength)
{
    return (keyLength + 4 + 3) / 4 * 4;
}
// Entries per node: the key count, then the entries, then one more pointer (branches).
inline uint32_t MaxKeys(uint32_t blockBytes, uint32_t itemLength)
{
    return (blockBytes - kNodeHeaderBytes - 4) / itemLength;
}

} // namespace engine::mdx
