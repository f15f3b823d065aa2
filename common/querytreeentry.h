#pragma once
// One box of the query tree, as the query builder fills it and the settings object keeps the
// last tree (12 entries, 3 columns x 4 rows, column after column; memory only).
// Texts are cp1252 bytes, as the tables hold them.
#include <cstddef>
#include <cstdint>
#include <string>

// The operator of a query condition box, as the field palette, the operator palette and the
// query tree carry it (one byte).
enum class TQuerymode : std::uint8_t {
    Qmequal = 0,    // equal
    Qmsmaller = 1,  // smaller than
    qmbigger = 2,   // greater than
    qmbegins = 3,   // begins with
    qmcontains = 4, // contains
};

struct QueryTreeEntry {
    std::string caption;     // the box's header text (field caption and operator); empty = no box
    std::string Dbfieldname; // the record field number as decimal text, "0".."31"
    TQuerymode Querymode = TQuerymode::Qmequal;
    std::string text;             // the comparison value typed into the box
    uint32_t colour = 0x00FFFFFF; // background colour ($00BBGGRR)
    uint32_t fontColour = 0;      // text colour

    static constexpr size_t kCaptionSize = 80, kDbfieldnameSize = 20, kTextSize = 255;

    bool operator==(const QueryTreeEntry&) const = default;
};
