#pragma once
// The program's two calls into the library Wandler: the import wizard (main menu "&Stammdatensätze
// importieren ...") and the export wizard (a browse window's "Datensätze &exportieren..."). Each
// loads libwandler.so by its full path, looks up its entry, calls it with length-prefixed cp1252
// texts, frees the library and then, always, re-reads "Datenbanken" so that databases the wizard
// created are known. A missing library or entry makes the call do nothing but the re-read.
#include <QString>

#include <string>

// libraryPath: the library file (by default libwandler.so beside the program file).
// Returns whether the entry was found and called.
bool CallImportWizard(const QString& programDir, const std::string& libraryPath);
// tableName: the shown table's path (an answer table's without ".dbf").
bool CallExportWizard(const QString& tableName, const QString& programDir, const std::string& libraryPath);
