#pragma once
// The program's two calls into the library Wandler: the import wizard (main menu "&Stammdatensätze
// importieren ...") and the export wizard (a browse window's "Datensätze &exportieren..."). Each
// loads libwandler.so by its full path, looks up its entry, calls it with length-prefixed cp1252
// texts, frees the library and then, always, re-reads "Datenbanken" so that databases the wizard
// created are known. A missing library or entry makes the call do nothing but the re-read.
#include "platform/tempfile.h"

#include <QString>

#include <string>

// libraryPath: the library file (by default libwandler.so beside the program file).
// Returns whether the entry was found and called.
bool CallImportWizard(const QString& programDir, const std::string& libraryPath);
// tableName: the shown table's path (an answer table's without ".dbf").
bool CallExportWizard(const QString& tableName, const QString& programDir, const std::string& libraryPath);

// A copy of a table's .dbf and .dbt under a new name in dir, removed when the object goes: how an
// answer table that its window holds exclusively is handed to the export wizard, which opens the
// table itself. Throws engine::Error when the table cannot be copied.
class TableSnapshot {
public:
    TableSnapshot(const QString& tablePath, const QString& dir);
    // The copy's path without ".dbf", as the export wizard takes a table name.
    QString TableName() const { return name_; }

private:
    QString name_;
    platform::TempFile dbf_;
    platform::TempFile dbt_;
};
