#pragma once
// TLDTable: the table component every table of the system is created through. It is the
// platform's dBase table with one addition, a language driver given at creation.
//
// Callers set the table name (full path; ".dbf" is added when missing), the table type, the
// field and index definitions and LangDriver ("DBWINUS0"), then call CreateTable, which
// replaces a table of that name. Open/Close give a cursor over the table.
#include "engine/cursor.h"
#include "engine/layout.h"
#include "engine/session.h"

#include <memory>
#include <string>
#include <vector>

enum class TTableType { ttDefault, ttParadox, ttDBase, ttASCII };

class TLDTable {
public:
    // The session must outlive the component.
    explicit TLDTable(engine::Session& session);
    virtual ~TLDTable();
    TLDTable(const TLDTable&) = delete;
    TLDTable& operator=(const TLDTable&) = delete;

    const std::string& TableName() const { return table_name_; }
    void SetTableName(const std::string& name) { table_name_ = name; }
    TTableType TableType() const { return table_type_; }
    void SetTableType(TTableType type) { table_type_ = type; }
    std::vector<engine::FieldDef>& FieldDefs() { return field_defs_; }
    std::vector<engine::IndexDef>& IndexDefs() { return index_defs_; }

    // At most 255 characters (longer text is cut); stored only when it differs.
    const std::string& LangDriver() const { return lang_driver_; }
    void SetLangDriver(const std::string& value);

    // Creates the table from the field and index definitions, replacing an existing table of
    // that name (all its records are lost). An empty LangDriver gives the engine's default
    // driver. Throws engine::Error when the component is open, when there are no field
    // definitions, for a table type other than dBase, or with the engine's message (invalid
    // definition or path, existing table in use). Nothing is left open.
    void CreateTable();

    // Opens the table shared; Close releases it. Cursor() throws while closed.
    void Open();
    void Close();
    bool Active() const { return cursor_ != nullptr; }
    engine::Cursor& Cursor();

private:
    engine::Session& session_;
    std::string table_name_;
    TTableType table_type_ = TTableType::ttDefault;
    std::vector<engine::FieldDef> field_defs_;
    std::vector<engine::IndexDef> index_defs_;
    std::string lang_driver_;
    std::unique_ptr<engine::Cursor> cursor_;
};
