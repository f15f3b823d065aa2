// The library's information exports, called directly: the version text and the filter list in
// the byte layouts the program reads.
#include "wizards/wandler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// FilterName is a length-prefixed field: byte 0 holds the count and the text starts at byte 1. No
// terminating NUL is relied on, so the string is built from pointer and length.
std::string NameOf(const FilterInfo& f)
{
    return std::string(reinterpret_cast<const char*>(f.FilterName + 1), f.FilterName[0]);
}

TEST(WandlerInfo, VersionIsLengthPrefixedAndWritesNothingBehindIt)
{
    std::array<uint8_t, 256> buffer;
    // The fill value marks bytes the export has not touched. The length byte sits at 0 and the 71
    // text bytes at 1 to 71, so index 72 is the first that must still read 0xAA.
    buffer.fill(0xAA);
    GETDLLVERSION(buffer.data());
    const std::string expected = "Karto/Win Import- und Exportfilter DLL, Version 0.90.002 vom 24.01.1997";
    ASSERT_EQ(buffer[0], 71);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 1), 71), expected);
    for (size_t i = 72; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xAA) << "byte " << i;
}

TEST(WandlerInfo, FilterListHasFourEntriesAndWritesExactly172Bytes)
{
    ASSERT_EQ(GETFILTERCOUNT(), 4);
    // The array has room for more records than the four expected, so a write behind the fourth
    // entry lands in the 0xCC fill and is noticed instead of running over foreign memory. With 43
    // bytes a record, the untouched part begins at byte 172.
    std::array<FilterInfo, 30> filters;
    std::memset(filters.data(), 0xCC, sizeof filters);
    GETFILTERCAPACITIES(filters.data());

    struct Expected {
        const char* name;
        uint8_t canImport, canExport;
    };
    const Expected rows[] = {
        {"Karto (Windows)", 1, 1},
        {"Karto (Open Access 2.x-4.0)", 1, 0},
        {"Litu 2.0 (DOS)", 1, 0},
        {"Zarvo`s Daten", 1, 0},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NameOf(filters[i]), rows[i].name);
        EXPECT_EQ(filters[i].CanImport, rows[i].canImport);
        EXPECT_EQ(filters[i].CanExport, rows[i].canExport);
        // The rest of the 40 name bytes is not written.
        for (size_t b = 1 + filters[i].FilterName[0]; b < sizeof filters[i].FilterName; ++b)
            ASSERT_EQ(filters[i].FilterName[b], 0xCC) << "name byte " << b;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(filters.data());
    for (size_t b = 4 * sizeof(FilterInfo); b < sizeof filters; ++b)
        ASSERT_EQ(bytes[b], 0xCC) << "byte " << b << " behind the fourth entry";
}

TEST(WandlerInfo, FilterRecordFieldsSitAtTheirOffsets)
{
    // 41 name bytes plus two flag bytes make 43, which leaves no room for padding.
    EXPECT_EQ(sizeof(FilterInfo), 43u);
    EXPECT_EQ(offsetof(FilterInfo, FilterName), 0u);
    EXPECT_EQ(offsetof(FilterInfo, CanImport), 41u);
    EXPECT_EQ(offsetof(FilterInfo, CanExport), 42u);
}

} // namespace
