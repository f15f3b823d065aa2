#pragma once
// One saved box of the query tree. The settings object keeps the last tree as 12 of these
// (3 columns x 4 rows, column after column: column c, row r at position (c - 1) * 4 + r, numbered
// 1..12), in memory only; the query builder saves and restores them.
#include "core/shortstring.h"

#include <cstdint>

// The operator of a query box.
enum TQuerymode : uint8_t {
    Qmequal = 0,     // equal
    Qmsmaller = 1,   // smaller than
    qmbigger = 2,    // greater than
    qmbegins = 3,    // begins with
    qmcontains = 4,  // contains
};

struct QueryTreeEntry {
    ShortString<80> Caption;      // the box's header text (field caption and operator); empty = no box
    ShortString<20> Dbfieldname;  // record field number as decimal text ("0".."31")
    TQuerymode Querymode = Qmequal;
    ShortString<255> Text;        // the comparison value typed into the box
    uint32_t Color = 0x00FFFFFF;  // background colour, as 0x00BBGGRR
    uint32_t FontColor = 0;       // text colour, as 0x00BBGGRR

    bool operator==(const QueryTreeEntry&) const = default;
};
