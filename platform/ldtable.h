#pragma once
// TLDTable: the table component every table of the system is created through. It is the
// platform's table (TTable) with one addition, a language driver given at creation.
//
// Callers set the table name (full path; ".dbf" is added when missing), the table type, the
// field and index definitions and LangDriver ("DBWINUS0"), then call CreateTable, which
// replaces a table of that name. Everything else (open, fields, tags) is TTable's.
#include "platform/ttable.h"

#include <string>

class TLDTable : public TTable {
    Q_OBJECT
public:
    // The session must outlive the component.
    explicit TLDTable(engine::Session& session = platform::DefaultSession(), QObject* parent = nullptr);

    // At most 255 characters (longer text is cut); stored only when it differs.
    const std::string& LangDriver() const { return lang_driver_; }
    void SetLangDriver(const std::string& value);

    // Creates the table from the field and index definitions, replacing an existing table of
    // that name (all its records are lost). An empty LangDriver gives the engine's default
    // driver. Throws engine::Error when the component is open, when there are no field
    // definitions, for a table type other than dBase, or with the engine's message (invalid
    // definition or path, existing table in use). Nothing is left open.
    void CreateTable();

private:
    std::string lang_driver_;
};
