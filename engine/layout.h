#pragma once
// What a table is made of: its fields (with their places in a record) and, for creation, its
// index tags and language driver.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// dBase field types by their type letter. We create C, N, D, M (and L/F when a copied layout
// has them); F and L also come from foreign tables.
enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Date = 'D',
    Logical = 'L',
    Memo = 'M',
};

// The width of the system's "integer" fields: N 11,0 holds every 32-bit value with its sign.
constexpr uint8_t kIntegerWidth = 11;
constexpr size_t kMaxFieldName = 10;
// The longest record of a table we create (dBase IV's limit; we read up to 65535).
constexpr uint32_t kMaxCreatedRecord = 4000;
// The tags one production index holds.
constexpr size_t kMaxIndexTags = 47;

struct FieldDef {
    std::string name; // as stored: upper-case for tables we create
    FieldType type = FieldType::Character;
    uint8_t width = 1;
    uint8_t decimals = 0;

    // The four kinds the system creates. Names are upper-cased here.
    static FieldDef Text(std::string_view name, uint8_t width);
    static FieldDef Integer(std::string_view name);
    static FieldDef OfDate(std::string_view name);
    static FieldDef Memo(std::string_view name);

    bool operator==(const FieldDef&) const = default;
};

// Index tag options (bit set), kept for the production index.
enum IndexOption : unsigned {
    kIndexPrimary = 1,
    kIndexUnique = 2,
    kIndexDescending = 4,
    kIndexCaseInsensitive = 8,
};

struct IndexDef {
    std::string name;       // tag name, compared case-blind
    std::string expression; // the key: a field name
    unsigned options = 0;   // IndexOption bits

    bool operator==(const IndexDef&) const = default;
};

// Everything a new table is created from.
struct TableDef {
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
    std::string language_driver; // e.g. "DBWINUS0"; empty: the engine's default (also DBWINUS0)
};

// The fields of an open table with their byte offsets in a record (offset 0 is the deletion
// mark). Immutable once built; shared by the records of a table.
class Layout {
public:
    // Throws engine::Error when the fields do not fit a dBase record (no fields, more than 255,
    // or a record longer than 65535 bytes).
    explicit Layout(std::vector<FieldDef> fields);

    size_t size() const { return fields_.size(); }
    const FieldDef& field(size_t i) const { return fields_[i]; }
    const std::vector<FieldDef>& fields() const { return fields_; }
    uint32_t offset(size_t i) const { return offsets_[i]; }
    uint32_t record_length() const { return record_length_; }
    bool has_memo() const;

    // Case-blind lookup; Find gives -1 when missing, IndexOf throws "Feld nicht gefunden: NAME".
    int Find(std::string_view name) const;
    size_t IndexOf(std::string_view name) const;

private:
    std::vector<FieldDef> fields_;
    std::vector<uint32_t> offsets_;
    uint32_t record_length_ = 1;
};

// Checks a definition before anything is written: field names of 1..10 letters, digits or "_"
// starting with a letter, unique (case-blind); widths valid for their types; at most
// kMaxIndexTags tags, named with 1..10 characters, each keyed on an existing text, number or
// date field, without options (the production index keeps ascending tags that allow equal
// keys); a record of at most kMaxCreatedRecord bytes; a known language driver. Throws
// engine::Error.
void ValidateTableDef(const TableDef& def);

// The language-driver byte of a driver name (case-blind); "" gives the engine's default.
// Throws engine::Error for a name the engine does not know.
uint8_t LanguageDriverByte(std::string_view name);
constexpr uint8_t kDbWinUs0 = 0x57;

// ASCII upper-case (field and tag names are ASCII; other bytes stay).
std::string UpperAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace engine
