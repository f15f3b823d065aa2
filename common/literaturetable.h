#pragma once
// The layout of a literature database (`LiteratureTable`): one dBase table of 32 fields in
// FieldNumber order (common/settings.h: FieldNameByNumber gives their names) and 20 tags of its
// production index, each named like its field and keyed on it. Every table of this layout is
// created through TLDTable with the language driver "DBWINUS0".
//
// Shared by the program and Wandler (which compiles this unit into the library).
#include "engine/layout.h"

#include <vector>

class TLDTable;

inline constexpr char kLiteratureLangDriver[] = "DBWINUS0";
inline constexpr int kLiteratureFieldCount = 32;
inline constexpr int kLiteratureTagCount = 20;

// The 32 fields: texts of their widths, N 11,0 for the integer fields JAHR, SONDERNR and AUFLAGE,
// the date AM and the memo MEMO1. Names in upper case.
std::vector<engine::FieldDef> LiteratureFields();

// The 20 tags in their creation order: AUTOR, TITEL, ZEITSCHR, BAND, JAHR, JAHRGANG, KATALOG,
// VERLAG, SCHLAGW, SCHLAGW0..SCHLAGW8, STANDORT, STATUS; no options.
std::vector<engine::IndexDef> LiteratureTags();

// Fields, tags and language driver together, as a new database is created.
engine::TableDef LiteratureTable();

// Puts the layout into a closed table component: table type dBase, LangDriver "DBWINUS0", the
// field and index definitions replaced. The caller sets the table name and calls CreateTable.
void SetLiteratureLayout(TLDTable& table);

// Whether an open table has the literature layout as the database manager tests it: more than 29
// fields, field 25 named "ISBN" and field 29 named "VON" (counted from 0, names exactly as stored).
bool HasLiteratureLayout(const engine::Layout& layout);
