#pragma once
// FilterInfo: one entry of the filter list that Wandler reports to the program's system
// information, laid out byte for byte as it crosses the library boundary (43 bytes, packed).
// Both sides include this header; it depends on nothing.
#include <cstdint>

#pragma pack(push, 1)
struct FilterInfo {
    static constexpr int kNameLength = 40;
    // Length byte, then at most 40 cp1252 characters; bytes behind the text are not written.
    uint8_t FilterName[1 + kNameLength];
    uint8_t CanImport; // 1: the filter imports, 0: it does not
    uint8_t CanExport; // 1: the filter exports, 0: it does not
};
#pragma pack(pop)

static_assert(sizeof(FilterInfo) == 43, "FilterInfo is the 43-byte record of the library boundary");
static_assert(alignof(FilterInfo) == 1);

// The exports behind the filter list and the version, as the program looks them up by name.
extern "C" {
// Writes the version text as a length-prefixed string into the caller's 256-byte buffer.
using GetDllVersionFn = void(uint8_t* result);
// The number of filters GETFILTERCAPACITIES writes.
using GetFilterCountFn = int16_t();
// Writes that many entries into `filters`, which must have room for at least that many.
using GetFilterCapacitiesFn = void(FilterInfo* filters);
}

// The two wizard entries as the program looks them up: length-prefixed cp1252 texts.
extern "C" {
using ShowImportWizardFn = void(const uint8_t* progDir);
using ShowExportWizardFn = void(const uint8_t* tableName, const uint8_t* progDir);
}
