#pragma once
// The operator of a query condition box, as the field palette, the operator palette and the
// query tree carry it (one byte).
#include <cstdint>

enum class TQuerymode : std::uint8_t {
    Qmequal = 0,    // equal
    Qmsmaller = 1,  // smaller than
    qmbigger = 2,   // greater than
    qmbegins = 3,   // begins with
    qmcontains = 4, // contains
};
