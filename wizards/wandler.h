#pragma once
// The exported entries of the library Wandler, looked up by name by the program (extern "C",
// original names). Texts are length-prefixed cp1252 strings in buffers the caller provides.
// Loading the library runs nothing of these; each call is complete in itself.
#include "common/filterinfo.h"

#include <cstdint>

// A function declared "WANDLER_EXPORT <type> NAME(" at the start of a line in a header of this
// folder is an entry: the build puts its name on the library's export list; nothing else is
// visible from outside the library.
#define WANDLER_EXPORT extern "C" __attribute__((visibility("default")))

// The version text "Karto/Win Import- und Exportfilter DLL, Version 0.90.002 vom 24.01.1997"
// (71 characters), written into `result` (256 bytes: length byte and text; bytes behind the
// text are not written).
WANDLER_EXPORT void GETDLLVERSION(uint8_t* result);

// 4: the number of entries in the filter list.
WANDLER_EXPORT int16_t GETFILTERCOUNT();

// The import wizard, shown modally over the application's active window; returns when it has
// closed. progDir: the program directory (its KARTO.INI names the databases); an empty one is
// refused with a message.
WANDLER_EXPORT void SHOWIMPORTWIZARD(const uint8_t* progDir);

// The export wizard over the table tableName (a database's path, or an answer table's path with or
// without ".dbf"), modal; progDir as for the import. An empty name or directory is refused.
WANDLER_EXPORT void SHOWEXPORTWIZARD(const uint8_t* tableName, const uint8_t* progDir);

// Writes the four entries of the filter list into filters[0..3] (172 bytes), whatever room the
// caller's array has beyond them: name (cut to 40 characters), import flag, export flag.
WANDLER_EXPORT void GETFILTERCAPACITIES(FilterInfo* filters);
