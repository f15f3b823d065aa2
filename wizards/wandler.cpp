#include "wizards/wandler.h"

#include "platform/library.h"

#include <iterator>

namespace {

constexpr const char* kVersionText =
    "Karto/Win Import- und Exportfilter DLL, Version 0.90.002 vom 24.01.1997";

struct FilterEntry {
    const char* name; // cp1252 (the names are plain ASCII)
    uint8_t canImport;
    uint8_t canExport;
};

// The own format's two layouts, the Litu filter and the keyword list; only the first exports.
constexpr FilterEntry kFilters[] = {
    {"Karto (Windows)", 1, 1},
    {"Karto (Open Access 2.x-4.0)", 1, 0},
    {"Litu 2.0 (DOS)", 1, 0},
    {"Zarvo`s Daten", 1, 0},
};

} // namespace

void GETDLLVERSION(uint8_t* result)
{
    platform::WriteShortText(kVersionText, result, platform::kShortTextBuffer);
}

int16_t GETFILTERCOUNT()
{
    return int16_t(std::size(kFilters));
}

void GETFILTERCAPACITIES(FilterInfo* filters)
{
    if (!filters)
        return;
    for (size_t i = 0; i < std::size(kFilters); ++i) {
        // Field by field: the bytes behind a name stay as the caller left them.
        platform::WriteShortText(kFilters[i].name, filters[i].FilterName, sizeof filters[i].FilterName);
        filters[i].CanImport = kFilters[i].canImport;
        filters[i].CanExport = kFilters[i].canExport;
    }
}
