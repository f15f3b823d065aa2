#pragma once
// The eight reference tables ("Referenztabellen", "Hilfsindex"): dBase tables beside the
// literature databases that hold the distinct values of the main record fields for the pick lists.
//
// Slots 0..5 and 7 are ReferenceTables: one text key field with an index tag of the same name
// (options none, so keys need not be unique); the journal (2) and publisher (7) tables carry four
// lines of extended information more. Slot 6 is the ThesaurusTable, which links a keyword to a
// broader and a narrower term.
//
// Two callers create reference tables, each in its own directory: the first-start completion
// (all eight) and the reference-table rebuild in its re-create mode (all but the thesaurus). Both
// go through CreateReferenceTable. The publisher key is 30 characters wide when the first start
// creates it and 72 when the rebuild does; every reader accepts both.
//
// No forms here: the library Wandler uses the same layouts.
#include "platform/ldtable.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>

// The fixed number of a reference table; Settings->RefTablePaths[slot] holds its path.
enum ReferenceSlot : int {
    kAuthorSlot = 0,    // Autor.dbf     AUTOR
    kTitleSlot = 1,     // Btitel.dbf    TITEL
    kJournalSlot = 2,   // Btitelei.dbf  ZEITSCHR, TITELEI1..4
    kCatalogSlot = 3,   // Katalog.dbf   KATALOG
    kLocationSlot = 4,  // Standort.dbf  STANDORT
    kKeywordSlot = 5,   // Schlagw.dbf   SCHLAGW (values of SCHLAGW and SCHLAGW0..8)
    kThesaurusSlot = 6, // Thes.dbf      SCHLAGW, OBER, UNTER
    kPublisherSlot = 7, // Verlag.dbf    VERLAG, VERLAG1..4
};

inline constexpr std::array<ReferenceSlot, 8> kAllReferenceSlots = {
    kAuthorSlot,   kTitleSlot,   kJournalSlot,   kCatalogSlot,
    kLocationSlot, kKeywordSlot, kThesaurusSlot, kPublisherSlot,
};

// Who creates the table: the spelling of file, field and tag names and the publisher key width
// differ (names compare without regard to case, so both spellings name the same files and tags).
enum class ReferenceCreation { FirstStart, Rebuild };

// Layout constants of the seven key tables.
struct ReferenceTable {
    static constexpr int kInfoFields = 4; // TITELEI1..4, VERLAG1..4
    static constexpr uint8_t kInfoWidth = 72;
    static constexpr uint8_t kPublisherKeyFirstStart = 30;
    static constexpr uint8_t kPublisherKeyRebuild = 72;
};

// Layout constants of the thesaurus: a keyword, one broader and one narrower term per row (either
// may be empty); a keyword may have many rows. Tags OBER, SCHLAGW, UNTER on the fields of that name.
struct ThesaurusTable {
    static constexpr const char* kKeyword = "SCHLAGW";
    static constexpr const char* kBroader = "OBER";
    static constexpr const char* kNarrower = "UNTER";
    static constexpr uint8_t kWidth = 32;
};

// The language driver every reference table is created with.
inline constexpr const char* kReferenceLangDriver = "DBWINUS0";

// The file name as the settings build RefTablePaths: "Autor.dbf", "Btitel.dbf", "Btitelei.dbf",
// "Katalog.dbf", "Standort.dbf", "Schlagw.dbf", "Thes.dbf", "Verlag.dbf".
QString ReferenceFileName(ReferenceSlot slot);
// The spelling the creating caller writes: the first start writes "BTITEL.dbf" and "standort.dbf",
// the rebuild the names above.
QString ReferenceFileName(ReferenceSlot slot, ReferenceCreation mode);
// dir + "/" + the file name (no doubled "/").
QString ReferenceTablePath(const QString& dir, ReferenceSlot slot,
                           ReferenceCreation mode = ReferenceCreation::Rebuild);

// The key field (upper case, as stored) and the tag the readers open the table by: "AUTOR",
// "TITEL", "ZEITSCHR", "KATALOG", "STANDORT", "SCHLAGW", "Verlag"; the thesaurus gives its
// keyword field and tag "SCHLAGW".
std::string ReferenceKeyField(ReferenceSlot slot);
std::string ReferenceIndexTag(ReferenceSlot slot);
// Width of the key field; for the publisher table the width the given creator uses.
uint8_t ReferenceKeyWidth(ReferenceSlot slot, ReferenceCreation mode);

// The tags of the slot's table, as its openers expect them.
std::vector<engine::IndexDef> ReferenceTags(ReferenceSlot slot);

// Fields, tags and language driver of the slot's new table.
engine::TableDef ReferenceTableDef(ReferenceSlot slot, ReferenceCreation mode);

// Creates one reference table in dir through `table`:
//  1. closes `table` and gives it the path, type dBase, language driver DBWINUS0 and the slot's
//     field and index definitions;
//  2. creates the table; an existing table of that name is replaced with its companions, but only
//     when nobody (this program included) has it open: otherwise the engine refuses it and the
//     old table stays as it was;
//  3. opens it, appends the one record with an empty key (every field empty), posts, closes;
//  4. sets Settings->RefTablePaths[slot] to the path (when the settings unit is initialised).
// Returns the path. Throws engine::Error from any step: `table` is then closed, the path is not
// set, and the caller reports the failure for that table (the file may exist without its record).
QString CreateReferenceTable(TLDTable& table, ReferenceSlot slot, const QString& dir, ReferenceCreation mode);
