/*
 * Creates, fills and reads back a small table of four fields, and moves whole files in and out of
 * memory. AppendRow and ReadRow mirror each other through Row, where an empty string and a null
 * text count as the same, so a test cannot tell the two apart with Row. ReadRow takes the record
 * the caller's cursor stands on, while AllRows opens a cursor of its own. The helpers spell the
 * field names in different cases and so depend on a lookup that ignores case.
 */
#pragma once
// Shared vocabulary of the engine's table tests: a small table with every kind of field the
// system creates, and rows to put into it.
#include "engine/session.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace karto::test {

// NAME text 20, JAHR integer, AM date, MEMO1 memo.
inline engine::TableDef SampleDef()
{
    engine::TableDef def;
    def.fields = {engine::FieldDef::Text("Name", 20), engine::FieldDef::Integer("Jahr"),
                  engine::FieldDef::OfDate("Am"), engine::FieldDef::Memo("Memo1")};
    def.language_driver = "DBWINUS0";
    return def;
}

struct Row {
    std::string name = {}; // cp1252; "" is null
    std::optional<int64_t> jahr = std::nullopt;
    std::optional<engine::Date> am = std::nullopt;
    std::string memo = {}; // "" is null
};

inline engine::Value TextOrNull(const std::string& s)
{
    return s.empty() ? engine::Value::Null() : engine::Value::Text(s);
}

inline void AppendRow(engine::Cursor& c, const Row& row)
{
    c.Append();
    c.SetField("NAME", TextOrNull(row.name));
    c.SetField("JAHR", row.jahr ? engine::Value::Integer(*row.jahr) : engine::Value::Null());
    c.SetField("AM", row.am ? engine::Value::OfDate(*row.am) : engine::Value::Null());
    c.SetField("MEMO1", TextOrNull(row.memo));
    c.Post();
}

inline Row ReadRow(engine::Cursor& c)
{
    Row row;
    engine::Value name = c.Field("name");
    row.name = name.IsNull() ? "" : name.AsText();
    engine::Value jahr = c.Field("jahr");
    if (!jahr.IsNull())
        row.jahr = jahr.AsInteger();
    engine::Value am = c.Field("am");
    if (!am.IsNull())
        row.am = am.AsDate();
    engine::Value memo = c.Field("memo1");
    row.memo = memo.IsNull() ? "" : memo.AsText();
    return row;
}

// Must stay in Row's namespace: gtest's comparisons find it there, also for vectors of Row.
inline bool operator==(const Row& a, const Row& b)
{
    return a.name == b.name && a.jahr == b.jahr && a.am == b.am && a.memo == b.memo;
}

// gtest finds this by name and namespace to show a Row when a check fails. The memo appears by
// size alone, so different memos of equal length print alike.
inline void PrintTo(const Row& r, std::ostream* os)
{
    *os << "{" << r.name << ", " << (r.jahr ? std::to_string(*r.jahr) : "null") << ", "
        << (r.am ? std::to_string(r.am->year) + "-" + std::to_string(r.am->month) + "-" +
                       std::to_string(r.am->day)
                 : "null")
        << ", memo " << r.memo.size() << " bytes}";
}

// Every visible row of a table, in record order.
inline std::vector<Row> AllRows(engine::Session& session, const std::string& path)
{
    auto c = session.Open(path);
    std::vector<Row> rows;
    for (c->First(); !c->Eof(); c->Next())
        rows.push_back(ReadRow(*c));
    return rows;
}

inline std::string ReadFileBytes(const std::string& path)
{
    auto f = engine::Env::Default().Open(path, engine::OpenMode::ReadOnly);
    // ReadAt's count sets the final length, so a short read gives a shorter string, not one padded
    // with zero bytes.
    std::string bytes(f->Size(), '\0');
    bytes.resize(f->ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    auto f = engine::Env::Default().Open(path, engine::OpenMode::Create);
    // Emptying the file first keeps the tail of longer old content from surviving behind shorter
    // new bytes.
    f->Truncate(0);
    f->WriteAt(0, bytes.data(), bytes.size());
}

} // namespace karto::test
