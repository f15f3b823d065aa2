/*
 * Builds the field and tag definitions of a literature database from two constant tables and
 * recognises an open table by two of its fields. LiteratureFields and LiteratureTags turn the rows
 * into engine definitions. LiteratureTable bundles them for the engine, while SetLiteratureLayout
 * puts the same lists into a table component, so both routes give one layout.
 */
#include "common/literaturetable.h"

#include "platform/ldtable.h"

namespace {

enum class Kind { Text, Integer, Date, Memo };

struct FieldRow {
    const char* name;
    Kind kind;
    // Stays 0 for the other kinds, whose definitions are built from the name alone; the largest
    // width here, 182 for Titel1, fits the byte.
    uint8_t width; // text fields only
};

// In FieldNumber order 0..31.
constexpr FieldRow kFields[kLiteratureFieldCount] = {
    {"Bearb", Kind::Text, 4},       {"STATUS", Kind::Text, 4},     {"Autor", Kind::Text, 72},
    {"Autor1", Kind::Text, 72},     {"Titel", Kind::Text, 72},     {"Titel1", Kind::Text, 182},
    {"Zeitschr", Kind::Text, 72},   {"Zeitschr1", Kind::Text, 68}, {"Verlag", Kind::Text, 30},
    {"Band", Kind::Text, 10},       {"Jahrgang", Kind::Text, 8},   {"Jahr", Kind::Integer, 0},
    {"Ort", Kind::Text, 32},        {"Katalog", Kind::Text, 22},   {"Standort", Kind::Text, 22},
    {"Schlagw", Kind::Text, 30},    {"Schlagw0", Kind::Text, 30},  {"Schlagw1", Kind::Text, 30},
    {"Schlagw2", Kind::Text, 30},   {"Schlagw3", Kind::Text, 30},  {"Schlagw4", Kind::Text, 30},
    {"Schlagw5", Kind::Text, 30},   {"Schlagw6", Kind::Text, 30},  {"Schlagw7", Kind::Text, 30},
    {"Schlagw8", Kind::Text, 30},   {"ISBN", Kind::Text, 14},      {"ISSN", Kind::Text, 10},
    {"Sondernr", Kind::Integer, 0}, {"Am", Kind::Date, 0},         {"von", Kind::Text, 12},
    {"Memo1", Kind::Memo, 0},       {"Auflage", Kind::Integer, 0},
};

// The order is independent of kFields: Autor comes first here but is field 2 there. Each entry
// must also be a field name, because LiteratureTags uses it as the key too.
constexpr const char* kTags[kLiteratureTagCount] = {
    "Autor",    "Titel",    "Zeitschr", "Band",     "Jahr",     "Jahrgang", "Katalog",
    "Verlag",   "Schlagw",  "Schlagw0", "Schlagw1", "Schlagw2", "Schlagw3", "Schlagw4",
    "Schlagw5", "Schlagw6", "Schlagw7", "Schlagw8", "Standort", "Status",
};

} // namespace

std::vector<engine::FieldDef> LiteratureFields()
{
    std::vector<engine::FieldDef> fields;
    // The position in kFields becomes the field number, so moving a row would also break the fixed
    // positions that HasLiteratureLayout tests.
    for (const FieldRow& f : kFields) {
        switch (f.kind) {
        case Kind::Text:
            fields.push_back(engine::FieldDef::Text(f.name, f.width));
            break;
        case Kind::Integer:
            fields.push_back(engine::FieldDef::Integer(f.name));
            break;
        case Kind::Date:
            fields.push_back(engine::FieldDef::OfDate(f.name));
            break;
        case Kind::Memo:
            fields.push_back(engine::FieldDef::Memo(f.name));
            break;
        }
    }
    return fields;
}

std::vector<engine::IndexDef> LiteratureTags()
{
    std::vector<engine::IndexDef> tags;
    for (const char* tag : kTags) {
        // One upper-case string serves as both tag name and key: "Schlagw0" gives the tag SCHLAGW0
        // keyed on SCHLAGW0.
        std::string name = engine::UpperAscii(tag);
        tags.push_back({name, name, 0});
    }
    return tags;
}

engine::TableDef LiteratureTable()
{
    engine::TableDef def;
    def.fields = LiteratureFields();
    def.indexes = LiteratureTags();
    def.language_driver = kLiteratureLangDriver;
    return def;
}

void SetLiteratureLayout(TLDTable& table)
{
    table.SetTableType(TTableType::ttDBase);
    table.SetLangDriver(kLiteratureLangDriver);
    table.FieldDefs() = LiteratureFields();
    table.IndexDefs() = LiteratureTags();
}

bool HasLiteratureLayout(const engine::Layout& layout)
{
    // The size test must come first, since it guards the access to field 29: a table of 29 fields
    // ends at index 28 and is turned down before any name is read.
    return layout.size() > 29 && layout.field(25).name == "ISBN" && layout.field(29).name == "VON";
}
