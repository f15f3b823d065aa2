/*
 * Checks table definitions before creation and works out where each field lies in a record.
 * ValidateTableDef() tests the fields one by one, builds a Layout from them for the count and
 * record length, then uses that Layout to look up the field each index tag is keyed on. The first
 * rule broken throws an Error, so a caller learns of one problem at a time. Names are compared
 * through UpperAscii(), which makes every lookup and duplicate test here blind to ASCII case only.
 */
#include "engine/layout.h"

#include "engine/error.h"

namespace engine {
namespace {

// Plain ranges instead of the C library's test, so the locale has no say and an umlaut byte is not
// a letter.
bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

void ValidateName(const std::string& name, const char* what)
{
    // The empty test comes first, so name[0] is read only when there is a character.
    bool ok = !name.empty() && name.size() <= kMaxFieldName && IsAsciiLetter(name[0]);
    for (char c : name)
        ok = ok && (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_');
    if (!ok)
        throw Error(std::string("Ungültiger ") + what + ": " + name);
}

void ValidateWidth(const FieldDef& f)
{
    // Stays false for a type letter that no case lists, so such a field is refused as well.
    bool ok = false;
    switch (f.type) {
    case FieldType::Character:
        ok = f.width >= 1 && f.width <= 254 && f.decimals == 0;
        break;
    case FieldType::Numeric:
    case FieldType::Float:
        // Decimals must stay below the width: N 6 with 5 decimals passes, with 6 it is refused.
        ok = f.width >= 1 && f.width <= 20 && f.decimals < f.width;
        break;
    case FieldType::Date:
        ok = f.width == 8 && f.decimals == 0;
        break;
    case FieldType::Logical:
        ok = f.width == 1 && f.decimals == 0;
        break;
    case FieldType::Memo:
        ok = f.width == 10 && f.decimals == 0;
        break;
    }
    if (!ok)
        throw Error("Ungültige Feldlänge: " + f.name);
}

} // namespace

std::string UpperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

FieldDef FieldDef::Text(std::string_view name, uint8_t width)
{
    // Only the name is changed here; a width of 0 or 255 is not caught until ValidateTableDef().
    return FieldDef{UpperAscii(name), FieldType::Character, width, 0};
}

FieldDef FieldDef::Integer(std::string_view name)
{
    return FieldDef{UpperAscii(name), FieldType::Numeric, kIntegerWidth, 0};
}

FieldDef FieldDef::OfDate(std::string_view name)
{
    return FieldDef{UpperAscii(name), FieldType::Date, 8, 0};
}

FieldDef FieldDef::Memo(std::string_view name)
{
    return FieldDef{UpperAscii(name), FieldType::Memo, 10, 0};
}

Layout::Layout(std::vector<FieldDef> fields) : fields_(std::move(fields))
{
    if (fields_.empty() || fields_.size() > 255)
        throw Error("Ungültige Feldanzahl");
    // Starts at 1, past the deletion mark. Widths 12, 6 and 8 give offsets 1, 13 and 19, and the
    // final value, 27, is the record length.
    uint32_t offset = 1;
    for (const FieldDef& f : fields_) {
        offsets_.push_back(offset);
        offset += f.width;
    }
    if (offset > 65535)
        throw Error("Datensatz zu lang");
    record_length_ = offset;
}

bool Layout::has_memo() const
{
    for (const FieldDef& f : fields_)
        if (f.type == FieldType::Memo)
            return true;
    return false;
}

int Layout::Find(std::string_view name) const
{
    // The constructor does not refuse duplicate names; if two fields share one, the first is
    // found.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (EqualsNoCase(fields_[i].name, name))
            return static_cast<int>(i);
    return -1;
}

size_t Layout::IndexOf(std::string_view name) const
{
    int i = Find(name);
    if (i < 0)
        throw Error("Feld nicht gefunden: " + std::string(name));
    return static_cast<size_t>(i);
}

void ValidateTableDef(const TableDef& def)
{
    for (size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        ValidateName(f.name, "Feldname");
        ValidateWidth(f);
        // Comparing with the earlier fields alone is enough, since each pair is met once, when its
        // later field is reached.
        for (size_t j = 0; j < i; ++j)
            if (EqualsNoCase(def.fields[j].name, f.name))
                throw Error("Doppelter Feldname: " + f.name);
    }
    // Also needed by the tag loop below, which finds key fields through it. An empty field list
    // passes the loop above and is refused here.
    Layout layout(def.fields); // field count
    if (layout.record_length() > kMaxCreatedRecord)
        throw Error("Datensatz zu lang");
    for (size_t i = 0; i < def.indexes.size(); ++i) {
        const IndexDef& x = def.indexes[i];
        ValidateName(x.name, "Indexname");
        // The whole expression is taken as one field name, so a computed key such as "A+B" finds
        // nothing and is refused.
        int field = layout.Find(x.expression);
        if (field < 0)
            throw Error("Indexfeld nicht gefunden: " + x.expression);
        FieldType type = layout.field(static_cast<size_t>(field)).type;
        if (type == FieldType::Memo || type == FieldType::Logical)
            throw Error("Feldtyp nicht indizierbar: " + x.expression);
        if (x.options != 0)
            throw Error("Indexoptionen werden nicht unterstützt: " + x.name);
        for (size_t j = 0; j < i; ++j)
            if (EqualsNoCase(def.indexes[j].name, x.name))
                throw Error("Doppelter Indexname: " + x.name);
    }
    // Tested after the loop, so a faulty tag in an overlong list is reported before the count.
    if (def.indexes.size() > kMaxIndexTags)
        throw Error("Zu viele Indizes (höchstens 47)");
    // Called only for its throw on an unknown driver name; the byte is not used.
    LanguageDriverByte(def.language_driver);
}

uint8_t LanguageDriverByte(std::string_view name)
{
    // The engine keeps text as cp1252 bytes, so it offers exactly the ANSI driver.
    if (name.empty() || EqualsNoCase(name, "DBWINUS0"))
        return kDbWinUs0;
    throw Error("Unbekannter Sprachtreiber: " + std::string(name));
}

} // namespace engine
