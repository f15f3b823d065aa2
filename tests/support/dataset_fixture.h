#pragma once
// A small table for the data-access tests: NAME text 20, JAHR integer, AM date, MEMO1 memo,
// with tags NAME and JAHR, filled with numbered rows.
#include "engine/session.h"
#include "platform/dataset.h"
#include "platform/ttable.h"
#include "support/temp_dir.h"

#include <QString>

#include <memory>
#include <string>

namespace karto::test {

inline std::string CreateSampleTable(const TempDir& dir, const std::string& name = "probe.dbf")
{
    TTable t;
    t.SetTableName(dir.file(name));
    t.FieldDefs() = {engine::FieldDef::Text("Name", 20), engine::FieldDef::Integer("Jahr"),
                     engine::FieldDef::OfDate("Am"), engine::FieldDef::Memo("Memo1")};
    t.IndexDefs() = {{"NAME", "NAME", 0}, {"JAHR", "JAHR", 0}};
    t.CreateTable();
    return t.TableName();
}

// Appends rows "Name <i>" (i = from..to) with JAHR 1000 + i, through the data set.
inline void AppendNumbered(TTable& t, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        t.Append();
        t.FieldByName("NAME")->SetAsString(QStringLiteral("Name %1").arg(i, 6, 10, QLatin1Char('0')));
        t.FieldByName("JAHR")->SetAsInteger(1000 + i);
        t.Post();
    }
}

inline std::unique_ptr<TTable> OpenTable(const std::string& path, const QString& tag = {})
{
    auto t = std::make_unique<TTable>();
    t->SetTableName(path);
    t->SetIndexName(tag);
    t->Open();
    return t;
}

} // namespace karto::test
