#pragma once
// Vocabulary of the query tests: boxes of a tree and the record fields by number.
#include "query/q_util.h"

#include <initializer_list>
#include <string>

namespace query_test {

// clang-format off
enum Field {
    BEARB, STATUS, AUTOR, AUTOR1, TITEL, TITEL1, ZEITSCHR, ZEITSCHR1, VERLAG, BAND, JAHRGANG, JAHR, ORT,
    KATALOG, STANDORT, SCHLAGW, SCHLAGW0, SCHLAGW1, SCHLAGW2, SCHLAGW3, SCHLAGW4, SCHLAGW5, SCHLAGW6,
    SCHLAGW7, SCHLAGW8, ISBN, ISSN, SONDERNR, AM, VON, MEMO1, AUFLAGE
};
// clang-format on

inline const char* const kNames[32] = {
    "BEARB",    "STATUS",   "AUTOR",    "AUTOR1",   "TITEL",    "TITEL1",   "ZEITSCHR", "ZEITSCHR1",
    "VERLAG",   "BAND",     "JAHRGANG", "JAHR",     "ORT",      "KATALOG",  "STANDORT", "SCHLAGW",
    "SCHLAGW0", "SCHLAGW1", "SCHLAGW2", "SCHLAGW3", "SCHLAGW4", "SCHLAGW5", "SCHLAGW6", "SCHLAGW7",
    "SCHLAGW8", "ISBN",     "ISSN",     "SONDERNR", "AM",       "VON",      "MEMO1",    "AUFLAGE"};

// A box as the tree window fills it: header = field name and operator, the field's number.
struct Box {
    int column, row;
    int field;
    TQuerymode mode;
    std::string text;
};

inline QueryTree Tree(std::initializer_list<Box> boxes)
{
    QueryTree tree;
    for (const Box& b : boxes) {
        QueryTreeEntry& e = tree.at(b.column, b.row);
        e.caption = std::string(kNames[b.field]) + " " + std::to_string(static_cast<int>(b.mode));
        e.Dbfieldname = std::to_string(b.field);
        e.Querymode = b.mode;
        e.text = b.text;
    }
    return tree;
}

constexpr TQuerymode kEqual = TQuerymode::Qmequal, kSmaller = TQuerymode::Qmsmaller,
                     kBigger = TQuerymode::qmbigger, kBegins = TQuerymode::qmbegins,
                     kContains = TQuerymode::qmcontains;

// Column 1: author (given mode) "Mey" and year greater than 1990; column 2: title "Faust" and
// place "Berlin".
inline QueryTree WorkedExample(TQuerymode authorMode = kBegins)
{
    return Tree({{1, 1, AUTOR, authorMode, "Mey"},
                 {1, 2, JAHR, kBigger, "1990"},
                 {2, 1, TITEL, kEqual, "Faust"},
                 {2, 2, ORT, kEqual, "Berlin"}});
}

} // namespace query_test
