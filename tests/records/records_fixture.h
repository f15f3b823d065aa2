#pragma once
// Vocabulary of the rebuild and extended-information tests: a program directory with the
// reference tables of the first start, literature databases made of a few field values,
// side tables, and readers of what a table holds afterwards.
#include "common/literaturetable.h"
#include "common/referencetables.h"
#include "common/settings.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "engine/value.h"
#include "platform/ldtable.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace records_test {

// Field name (any case) -> text (cp1252 bytes).
using Row = std::map<std::string, std::string>;

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSettingsUnit();
        AllocSettingsBuffers();
        Settings->ProgramDir = Dir();
        Settings->ReferenceDir = Dir();
        Settings->TempDir = Dir();
        TLDTable table(session);
        for (ReferenceSlot slot : kAllReferenceSlots)
            CreateReferenceTable(table, slot, Dir(), ReferenceCreation::FirstStart);
    }
    void TearDown() override { DoneSettingsUnit(); }

    QString Dir() const { return QString::fromStdString(dir.path().string()); }
    std::string File(const std::string& name) const { return dir.file(name); }
    std::string Slot(ReferenceSlot slot) const { return Settings->RefTablePaths[slot].toStdString(); }

    // Appends rows to a table (fields by name; values as text).
    void Append(const std::string& path, const std::vector<Row>& rows)
    {
        auto cursor = session.Open(path);
        for (const Row& row : rows) {
            cursor->Append();
            for (const auto& [field, value] : row)
                cursor->SetField(field, engine::Value::Text(value));
            cursor->Post();
        }
    }

    // A new literature database with these records, registered as the next database.
    std::string AddDatabase(const std::string& name, const std::vector<Row>& records)
    {
        const std::string path = File(name);
        engine::TableDef def;
        def.fields = ::LiteratureFields();
        def.language_driver = "DBWINUS0";
        session.CreateTable(path, def, true);
        Append(path, records);
        Settings->AddDatabase(QString::fromStdString(path), QString::fromStdString(name));
        return path;
    }

    // A side table of extended information: key field and four lines, 72 each.
    std::string SideTable(const std::string& name, const std::string& key, const std::string& linePrefix,
                          const std::vector<Row>& rows, uint8_t keyWidth = 72)
    {
        engine::TableDef def;
        def.fields.push_back(engine::FieldDef::Text(key, keyWidth));
        for (int i = 1; i <= 4; ++i)
            def.fields.push_back(engine::FieldDef::Text(linePrefix + std::to_string(i), 72));
        return Table(name, def, rows);
    }

    std::string Table(const std::string& name, engine::TableDef def, const std::vector<Row>& rows)
    {
        const std::string path = File(name);
        def.language_driver = "DBWINUS0";
        session.CreateTable(path, def, true);
        Append(path, rows);
        return path;
    }

    // Every record of a table in record order, with the named fields ("" for empty ones).
    std::vector<Row> Rows(const std::string& path, const std::vector<std::string>& fields)
    {
        std::vector<Row> rows;
        auto cursor = session.Open(path);
        for (cursor->First(); !cursor->Eof(); cursor->Next()) {
            Row row;
            for (const std::string& f : fields) {
                engine::Value v = cursor->Field(f);
                row[f] = v.IsNull() ? std::string() : v.AsText();
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The values of one field, sorted: a table's keys as a multiset.
    std::vector<std::string> Keys(const std::string& path, const std::string& field)
    {
        std::vector<std::string> keys;
        for (const Row& row : Rows(path, {field}))
            keys.push_back(row.at(field));
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    engine::Session session;
    karto::test::TempDir dir;
};

} // namespace records_test
