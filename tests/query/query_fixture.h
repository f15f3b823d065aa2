#pragma once
// Vocabulary of the query tests: boxes of a tree and the record fields by number.
#include "engine/session.h"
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

// The literature table's 32 fields, without tags.
inline engine::TableDef LiteratureDef()
{
    static const uint8_t kWidths[32] = {4,  4,  72, 72, 72, 182, 72, 68, 30, 10, 8,  0, 32, 22, 22, 30,
                                        30, 30, 30, 30, 30, 30,  30, 30, 30, 14, 10, 0, 0,  12, 0,  0};
    engine::TableDef def;
    for (int f = 0; f < 32; ++f)
        def.fields.push_back(f == JAHR || f == SONDERNR || f == AUFLAGE ? engine::FieldDef::Integer(kNames[f])
                             : f == AM                                  ? engine::FieldDef::OfDate(kNames[f])
                             : f == MEMO1                               ? engine::FieldDef::Memo(kNames[f])
                                          : engine::FieldDef::Text(kNames[f], kWidths[f]));
    def.language_driver = "DBWINUS0";
    return def;
}

} // namespace query_test
