// Loading a shared library by full path and looking up its exports; length-prefixed texts.
// The library under test is the built Wandler, the way the program binds it.
#include "common/filterinfo.h"
#include "platform/library.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Built from the build directory, so the test does not depend on the working directory or the
// loader's search path.
const std::string kWandler = std::string(KARTO_BINARY_DIR) + "/bin/libwandler.so";

TEST(Library, WandlerExportsGiveVersionAndFilterRecordsAcrossTheBoundary)
{
    platform::Library lib(kWandler);
    ASSERT_TRUE(lib.Loaded()) << lib.LoadError();
    // The export is only an address; the type given here supplies the signature. Nothing checks it
    // at run time, so these types must match the functions in the library.
    auto* version = lib.Function<GetDllVersionFn>("GETDLLVERSION");
    auto* count = lib.Function<GetFilterCountFn>("GETFILTERCOUNT");
    auto* capacities = lib.Function<GetFilterCapacitiesFn>("GETFILTERCAPACITIES");
    ASSERT_TRUE(version && count && capacities);

    std::array<uint8_t, platform::kShortTextBuffer> text;
    text.fill(0);
    // The export gets no buffer size, so the buffer has to be large enough for any short text.
    version(text.data());
    EXPECT_EQ(platform::ReadShortText(text.data(), text.size()),
              "Karto/Win Import- und Exportfilter DLL, Version 0.90.002 vom 24.01.1997");

    ASSERT_EQ(count(), 4);
    // The call below gets no count either, so the array has more room than the four records need.
    // The fill value marks the bytes that were not written, which the last check relies on.
    std::array<FilterInfo, 30> filters;
    std::memset(filters.data(), 0xEE, sizeof filters);
    capacities(filters.data());
    EXPECT_EQ(platform::ReadShortText(filters[0].FilterName, sizeof filters[0].FilterName),
              "Karto (Windows)");
    EXPECT_EQ(platform::ReadShortText(filters[3].FilterName, sizeof filters[3].FilterName), "Zarvo`s Daten");
    EXPECT_EQ(filters[0].CanExport, 1);
    EXPECT_EQ(filters[1].CanExport, 0);
    EXPECT_EQ(filters[4].FilterName[0], 0xEE); // a fifth entry is never written
}

TEST(Library, MissingLibraryOrExportIsAbsentNotAFailure)
{
    karto::test::TempDir tmp;
    const std::string notALibrary = tmp.file("libfake.so");
    karto::test::WriteFileBytes(notALibrary, "not an ELF file");
    // A missing file, a file that is no library and an empty path all end the same way: the
    // constructor returns normally, LoadError gives a reason and every lookup yields null.
    for (const std::string& path : {tmp.file("libnothere.so"), notALibrary, std::string()}) {
        SCOPED_TRACE(path);
        platform::Library lib(path);
        EXPECT_FALSE(lib.Loaded());
        EXPECT_FALSE(lib.LoadError().empty());
        EXPECT_EQ(lib.Symbol("GETDLLVERSION"), nullptr);
    }
    platform::Library lib(kWandler);
    ASSERT_TRUE(lib.Loaded());
    // A loaded library also answers an unknown name or a null name with null.
    EXPECT_EQ(lib.Symbol("GETNOTHING"), nullptr);
    EXPECT_EQ(lib.Symbol(nullptr), nullptr);
}

TEST(Library, ShortTextsAreCutToTheirBufferAndNeverOverread)
{
    struct Case {
        std::string text;
        size_t capacity;
        std::string stored;
    };
    const Case cases[] = {
        {"", 256, ""},
        {"Abc", 256, "Abc"},
        {"Abcdef", 4, "Abc"},                                // capacity counts the length byte
        {std::string(300, 'x'), 512, std::string(255, 'x')}, // never more than 255
        {"\xe4\xf6\xfc", 256, "\xe4\xf6\xfc"},               // cp1252 bytes pass unchanged
    };
    for (const Case& c : cases) {
        // One byte longer than the capacity told to the function. For "Abcdef" with capacity 4 the
        // length byte and three letters fill bytes 0 to 3, so the check of buffer[1 + 3] looks at
        // the extra byte behind the allowed area.
        std::vector<uint8_t> buffer(c.capacity + 1, 0x55);
        const size_t n = platform::WriteShortText(c.text, buffer.data(), c.capacity);
        EXPECT_EQ(n, c.stored.size());
        EXPECT_EQ(platform::ReadShortText(buffer.data(), c.capacity), c.stored);
        EXPECT_EQ(buffer[1 + n], 0x55) << "a byte behind the text was written";
    }
    // A length byte larger than its buffer is limited to the buffer.
    const uint8_t damaged[4] = {200, 'a', 'b', 'c'};
    // The length byte claims 200, but only 4 - 1 = 3 text bytes exist, so three are read.
    EXPECT_EQ(platform::ReadShortText(damaged, sizeof damaged), "abc");
    // A null buffer takes nothing, whatever capacity is given.
    EXPECT_EQ(platform::WriteShortText("x", nullptr, 10), 0u);
}

} // namespace
