#pragma once
// The generated data the benchmarks share: words of cp1252 syllables from a seeded random source
// (one seed, the same data on every run), and a record given as texts written into an engine
// cursor and into a SQLite table of the same columns.
#include "engine/cursor.h"
#include "engine/layout.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace bench {

// cp1252 syllables: mü ller mei er sch ä ber t stra ße an z ö ko li te ra tur
inline constexpr const char* kSyllables[] = {"m\xFC",
                                             "ller",
                                             "mei",
                                             "er",
                                             "sch",
                                             "\xE4",
                                             "ber",
                                             "t",
                                             "stra",
                                             "\xDF"
                                             "e",
                                             "an",
                                             "z",
                                             "\xF6",
                                             "ko",
                                             "li",
                                             "te",
                                             "ra",
                                             "tur"};
// The same up to ko, then li ne ra du.
inline constexpr const char* kSyllablesNeDu[] = {"m\xFC",
                                                 "ller",
                                                 "mei",
                                                 "er",
                                                 "sch",
                                                 "\xE4",
                                                 "ber",
                                                 "t",
                                                 "stra",
                                                 "\xDF"
                                                 "e",
                                                 "an",
                                                 "z",
                                                 "\xF6",
                                                 "ko",
                                                 "li",
                                                 "ne",
                                                 "ra",
                                                 "du"};

// How words are made: `min_syllables` plus up to `syllable_spread` - 1 more; the first letter
// upper-cased in one of `capital_one_in` words (1: in every word, drawing nothing), ä and ö too
// or only a..z.
struct WordStyle {
    std::span<const char* const> syllables;
    int min_syllables = 2;
    uint32_t syllable_spread = 3;
    uint32_t capital_one_in = 2;
    bool capital_umlauts = true;
};

class Words {
public:
    Words(uint32_t seed, WordStyle style) : rng_(seed), style_(style) {}

    std::string Word()
    {
        std::string w;
        for (int n = style_.min_syllables + static_cast<int>(rng_() % style_.syllable_spread); n > 0; --n)
            w += style_.syllables[rng_() % style_.syllables.size()];
        const bool capital = style_.capital_one_in == 1 || rng_() % style_.capital_one_in == 0;
        const bool letter = style_.capital_umlauts ? w[0] != '\xDF' : (w[0] >= 'a' && w[0] <= 'z');
        if (capital && letter)
            w[0] = static_cast<char>(w[0] - 32);
        return w;
    }
    // `n` words separated by blanks.
    std::string Phrase(int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i) {
            if (i)
                out += ' ';
            out += Word();
        }
        return out;
    }
    // One of `n` phrases of `words` words, made at the first call (journals, publishers recur).
    std::string Pick(std::vector<std::string>& pool, size_t n, int words)
    {
        if (pool.empty())
            for (size_t i = 0; i < n; ++i)
                pool.push_back(Phrase(words));
        return pool[rng_() % pool.size()];
    }
    bool Chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
    uint32_t Number(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

private:
    std::mt19937 rng_;
    WordStyle style_;
};

// One record as texts, a value per field (empty: null); integers in digits, dates as YYYYMMDD.
using Row = std::vector<std::string>;

// Stores the non-empty values of `row` into the cursor's record in Append or Edit state.
inline void SetFields(engine::Cursor& c, const std::vector<engine::FieldDef>& fields, const Row& row)
{
    for (size_t f = 0; f < row.size(); ++f) {
        if (row[f].empty())
            continue;
        if (fields[f].type == engine::FieldType::Numeric)
            c.SetField(f, engine::Value::Integer(std::stoll(row[f])));
        else if (fields[f].type == engine::FieldType::Date)
            c.SetField(f,
                       engine::Value::OfDate({std::stoi(row[f].substr(0, 4)), std::stoi(row[f].substr(4, 2)),
                                              std::stoi(row[f].substr(6, 2))}));
        else
            c.SetField(f, engine::Value::Text(row[f]));
    }
}

// Appends `records` literature records of generated words (author, title, journal, publisher,
// year, two keywords, shelf, date, memo) through the cursor, one post each; the other fields
// stay empty. The same seed gives the same records.
inline void AppendLiteratureRecords(engine::Cursor& c, const std::vector<engine::FieldDef>& fields,
                                    int records, uint32_t seed)
{
    Words words(seed, {kSyllables});
    std::vector<std::string> journals, publishers, keywords, places;
    auto field = [&](const char* name) {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == name)
                return i;
        std::abort();
    };
    for (int i = 0; i < records; ++i) {
        Row row(fields.size());
        row[field("AUTOR")] = words.Phrase(2);
        row[field("TITEL")] = words.Phrase(3 + static_cast<int>(words.Number(4)));
        row[field("ZEITSCHR")] = words.Pick(journals, 300, 2);
        row[field("VERLAG")] = words.Pick(publishers, 100, 1);
        row[field("JAHR")] = std::to_string(1900 + words.Number(120));
        row[field("SCHLAGW")] = words.Pick(keywords, 3000, 1);
        row[field("SCHLAGW0")] = words.Pick(keywords, 3000, 1);
        row[field("STANDORT")] = words.Pick(places, 30, 1);
        row[field("AM")] = "19970124";
        row[field("MEMO1")] = words.Phrase(12);
        c.Append();
        SetFields(c, fields, row);
        c.Post();
    }
}

// Binds `row` to the parameters 2.. of an insert from SqliteInsert (1 is the id): integer fields as
// integers, the others as texts, empty values as null.
inline void BindRow(sqlite3_stmt* st, const std::vector<engine::FieldDef>& fields, const Row& row)
{
    for (size_t f = 0; f < fields.size(); ++f) {
        const std::string& v = row[f];
        const int param = static_cast<int>(f) + 2;
        if (v.empty())
            sqlite3_bind_null(st, param);
        else if (fields[f].type == engine::FieldType::Numeric)
            sqlite3_bind_int64(st, param, std::stoll(v));
        else
            sqlite3_bind_text(st, param, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
}

// CREATE TABLE `table` with the column id INTEGER PRIMARY KEY and a column per field: INTEGER
// for integer fields, TEXT for the others, the text fields under the DBWINUS0 collation if
// `collate` (the database must have it registered: OpenSqlite).
inline std::string SqliteCreate(const std::string& table, const std::vector<engine::FieldDef>& fields,
                                bool collate)
{
    std::string sql = "CREATE TABLE " + table + "(id INTEGER PRIMARY KEY";
    for (const engine::FieldDef& f : fields) {
        sql += ", " + engine::UpperAscii(f.name);
        if (f.type == engine::FieldType::Numeric)
            sql += " INTEGER";
        else if (f.type == engine::FieldType::Character && collate)
            sql += " TEXT COLLATE DBWINUS0";
        else
            sql += " TEXT";
    }
    return sql + ")";
}

// INSERT INTO `table` VALUES with the id and `fields` parameters.
inline std::string SqliteInsert(const std::string& table, size_t fields)
{
    std::string sql = "INSERT INTO " + table + " VALUES(?";
    for (size_t f = 0; f < fields; ++f)
        sql += ",?";
    return sql + ")";
}

} // namespace bench
