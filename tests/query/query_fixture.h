#pragma once
// Vocabulary of the query tests: boxes of a tree and the record fields by number.
#include "query/q_util.h"

#include <initializer_list>
#include <string>

namespace query_test {

enum Field {
    BEARB, STATUS, AUTOR, AUTOR1, TITEL, TITEL1, ZEITSCHR, ZEITSCHR1, VERLAG, BAND, JAHRGANG, JAHR, ORT,
    KATALOG, STANDORT, SCHLAGW, SCHLAGW0, SCHLAGW1, SCHLAGW2, SCHLAGW3, SCHLAGW4, SCHLAGW5, SCHLAGW6,
    SCHLAGW7, SCHLAGW8, ISBN, ISSN, SONDERNR, AM, VON, MEMO1, AUFLAGE
};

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

}  // namespace query_test
