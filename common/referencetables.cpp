/*
 * Describes the eight reference tables in one constant table and creates them from it. The small
 * lookup functions pick a slot's names and widths, and ReferenceTableDef combines them into a
 * layout that depends on who creates the table. CreateReferenceTable applies that layout to a
 * table component, creates the file, adds the empty first record and publishes the path in the
 * settings.
 */
#include "common/referencetables.h"

#include "common/settings.h"
#include "engine/error.h"
#include "engine/value.h"
#include "platform/paths.h"

#include <stdexcept>

using engine::FieldDef;
using engine::IndexDef;

namespace {

// One slot's names in the two spellings. Fields after the key are extended information.
struct SlotNames {
    const char* file;
    const char* firstStartFile;
    const char* key;           // key field and its tag at the rebuild
    const char* firstStartKey; // the first start's spelling of the key field
    const char* firstStartTag; // and of its tag
    // Kept apart from the creation spellings: the publisher's is "Verlag" while the others are
    // upper case.
    const char* readerTag;     // the tag name the readers use
    uint8_t keyWidth;
    const char* infoPrefix; // "Titelei" / "Verlag" + 1..4; nullptr when none
};

// Rows stand in ReferenceSlot order, because Names uses the slot number directly as the index.
constexpr SlotNames kSlots[] = {
    {"Autor.dbf", "Autor.dbf", "Autor", "Autor", "Autor", "AUTOR", 72, nullptr},
    {"Btitel.dbf", "BTITEL.dbf", "Titel", "TITEL", "TITEL", "TITEL", 72, nullptr},
    {"Btitelei.dbf", "Btitelei.dbf", "Zeitschr", "Zeitschr", "ZEITSCHR", "ZEITSCHR", 72, "Titelei"},
    {"Katalog.dbf", "Katalog.dbf", "Katalog", "Katalog", "KATALOG", "KATALOG", 22, nullptr},
    {"Standort.dbf", "standort.dbf", "Standort", "Standort", "standort", "STANDORT", 22, nullptr},
    {"Schlagw.dbf", "Schlagw.dbf", "Schlagw", "Schlagw", "Schlagw", "SCHLAGW", 30, nullptr},
    {"Thes.dbf", "Thes.dbf", "Schlagw", "Schlagw", "Schlagw", "SCHLAGW", ThesaurusTable::kWidth, nullptr},
    {"Verlag.dbf", "Verlag.dbf", "Verlag", "Verlag", "Verlag", "Verlag", ReferenceTable::kPublisherKeyRebuild,
     "Verlag"},
};

const SlotNames& Names(ReferenceSlot slot)
{
    // The enum is a plain int underneath, so a cast value such as -1 or 8 can arrive here; it
    // throws instead of reading outside the array.
    if (slot < 0 || slot >= static_cast<int>(std::size(kSlots)))
        throw std::out_of_range("reference slot");
    return kSlots[slot];
}

bool FirstStart(ReferenceCreation mode)
{
    return mode == ReferenceCreation::FirstStart;
}

} // namespace

QString ReferenceFileName(ReferenceSlot slot)
{
    return QString::fromLatin1(Names(slot).file);
}

QString ReferenceFileName(ReferenceSlot slot, ReferenceCreation mode)
{
    const SlotNames& n = Names(slot);
    return QString::fromLatin1(FirstStart(mode) ? n.firstStartFile : n.file);
}

QString ReferenceTablePath(const QString& dir, ReferenceSlot slot, ReferenceCreation mode)
{
    return QString::fromStdString(
        platform::JoinPath(dir.toStdString(), ReferenceFileName(slot, mode).toStdString()));
}

std::string ReferenceKeyField(ReferenceSlot slot)
{
    return engine::UpperAscii(Names(slot).key);
}

std::string ReferenceIndexTag(ReferenceSlot slot)
{
    return Names(slot).readerTag;
}

uint8_t ReferenceKeyWidth(ReferenceSlot slot, ReferenceCreation mode)
{
    // Only the publisher's width depends on the creator: 30 at the first start, otherwise the 72
    // from its row. The other slots ignore the mode.
    if (slot == kPublisherSlot && FirstStart(mode))
        return ReferenceTable::kPublisherKeyFirstStart;
    return Names(slot).keyWidth;
}

engine::TableDef ReferenceTableDef(ReferenceSlot slot, ReferenceCreation mode)
{
    const SlotNames& n = Names(slot);
    engine::TableDef def;
    def.language_driver = kReferenceLangDriver;
    // The thesaurus has three fields and three tags, which a SlotNames row cannot express, so it
    // is built here and is the same in both modes.
    if (slot == kThesaurusSlot) {
        for (const char* name : {"Schlagw", "Ober", "Unter"})
            def.fields.push_back(FieldDef::Text(name, ThesaurusTable::kWidth));
        for (const char* tag : {"Ober", "Schlagw", "Unter"})
            def.indexes.push_back(IndexDef{tag, tag, 0});
        return def;
    }
    const char* key = FirstStart(mode) ? n.firstStartKey : n.key;
    def.fields.push_back(FieldDef::Text(key, ReferenceKeyWidth(slot, mode)));
    if (n.infoPrefix) {
        // Numbers the extra fields from 1: the prefix "Titelei" gives Titelei1 to Titelei4, placed
        // after the key field.
        for (int i = 1; i <= ReferenceTable::kInfoFields; ++i)
            def.fields.push_back(
                FieldDef::Text(std::string(n.infoPrefix) + std::to_string(i), ReferenceTable::kInfoWidth));
    }
    // Tag name and key may differ in spelling: the location table at the first start gets the tag
    // "standort" keyed on the field "Standort".
    def.indexes.push_back(IndexDef{FirstStart(mode) ? n.firstStartTag : n.key, key, 0});
    return def;
}

std::vector<engine::IndexDef> ReferenceTags(ReferenceSlot slot)
{
    return ReferenceTableDef(slot, ReferenceCreation::Rebuild).indexes;
}

QString CreateReferenceTable(TLDTable& table, ReferenceSlot slot, const QString& dir, ReferenceCreation mode)
{
    // Path and layout are worked out before the table is touched, so a slot out of range throws
    // while the table is still as the caller left it.
    const QString path = ReferenceTablePath(dir, slot, mode);
    const engine::TableDef def = ReferenceTableDef(slot, mode);
    table.Close();
    table.SetTableName(path.toStdString());
    table.SetTableType(TTableType::ttDBase);
    table.SetLangDriver(def.language_driver);
    table.FieldDefs() = def.fields;
    table.IndexDefs() = def.indexes;
    try {
        table.CreateTable();
        table.Open();
        engine::Cursor& cursor = table.Cursor();
        cursor.Append();
        // Field 0 is the key in every layout built above, the thesaurus keyword included.
        cursor.SetField(0, engine::Value::Text(""));
        cursor.Post();
        table.Close();
    } catch (...) {
        // Creation, opening and posting share this handler, so the caller gets the component back
        // closed whichever step failed.
        table.Close();
        throw;
    }
    // Reached only once the record is posted and the table closed, so a failed creation leaves the
    // earlier path in place.
    if (Settings)
        Settings->RefTablePaths[slot] = path;
    return path;
}
