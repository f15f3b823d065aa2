/*
 * Converts between the fixed-width bytes of a dBase record and typed values. The Layout says where
 * a field lies; Get trims and parses its bytes, and Set checks and formats a value before PutRaw
 * writes it over the same bytes. Memo fields go another way: the bytes hold a block pointer, while
 * Set puts the new text into pending_ and leaves the bytes alone. The caller fetches that text
 * with PendingMemo and enters a block with SetMemoBlock.
 */
#include "engine/record.h"

#include "engine/error.h"
#include "engine/memo_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace engine {
namespace {

bool IsPad(char c)
{
    return c == ' ' || c == '\0';
}

// The field's bytes without blank (or NUL) padding at either end.
std::string_view TrimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (e > b && IsPad(s[e - 1]))
        --e;
    while (b < e && IsPad(s[b]))
        ++b;
    return s.substr(b, e - b);
}

bool IsDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A dBase number: optional sign, digits, optional point and digits. False when it is not one.
bool ParseNumber(std::string_view s, bool want_integer, Value* out)
{
    std::string_view body = s;
    if (!body.empty() && (body[0] == '-' || body[0] == '+'))
        body.remove_prefix(1);
    size_t point = body.find('.');
    std::string_view whole = body.substr(0, point);
    std::string_view frac = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
    // "5." and ".5" are numbers, while ".", a lone sign and an empty text are not. The last case
    // also makes s[0] below valid.
    if ((whole.empty() && frac.empty()) || (!whole.empty() && !IsDigits(whole)) ||
        (!frac.empty() && !IsDigits(frac)))
        return false;
    // std::from_chars takes a minus sign but no plus sign.
    if (s[0] == '+')
        s.remove_prefix(1);
    // Up to 18 digits fit int64_t, so this conversion cannot overflow. Longer numbers and those
    // with a point, such as "12.0", become Float even when an integer is wanted.
    if (want_integer && point == std::string_view::npos && whole.size() <= 18) {
        int64_t n = 0;
        std::from_chars(s.data(), s.data() + s.size(), n);
        *out = Value::Integer(n);
        return true;
    }
    double x = 0;
    if (std::from_chars(s.data(), s.data() + s.size(), x).ec != std::errc())
        return false;
    *out = Value::Float(x);
    return true;
}

std::string FormatNumber(const Value& v, const FieldDef& f)
{
    char buf[64];
    // Printing the integer directly keeps all its digits; a double is exact only up to 2^53.
    if (v.kind() == Value::Kind::Integer && f.decimals == 0)
        return std::to_string(v.AsInteger());
    double x = v.AsFloat();
    // Infinity and NaN would be printed as words, which ParseNumber could not read back.
    if (!std::isfinite(x))
        throw Error("Ungültige Zahl für Feld " + f.name);
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(f.decimals), x);
    return buf;
}

} // namespace

// The parameter has been moved from by the time the length is needed, so it is taken from layout_.
// This requires layout_ to be declared before bytes_ in the class.
Record::Record(std::shared_ptr<const Layout> layout)
    : layout_(std::move(layout)), bytes_(layout_->record_length(), ' ')
{
}

Record::Record(std::shared_ptr<const Layout> layout, std::string bytes)
    : layout_(std::move(layout)), bytes_(std::move(bytes))
{
    if (bytes_.size() != layout_->record_length())
        throw Error("Datensatz unvollständig");
}

void Record::Assign(const std::shared_ptr<const Layout>& layout, std::string_view bytes)
{
    // Checked before anything changes, so a wrong length leaves the record as it was.
    if (bytes.size() != layout->record_length())
        throw Error("Datensatz unvollständig");
    if (layout_ != layout)
        layout_ = layout;
    bytes_.assign(bytes);
    // Memo texts set for the previous contents must not pass over to the new record.
    pending_.clear();
}

std::string_view Record::Raw(size_t field) const
{
    // The view points into bytes_, so it must not be kept across a later change of the record.
    return std::string_view(bytes_).substr(layout_->offset(field), layout_->field(field).width);
}

void Record::PutRaw(size_t field, std::string_view text, bool right_align)
{
    const FieldDef& f = layout_->field(field);
    std::string cell(f.width, ' ');
    // The subtraction below relies on cut being no longer than the field. "42" right-aligned in
    // width 5 starts at 3, after three blanks.
    std::string_view cut = CutToWidth(text, f.width);
    cell.replace(right_align ? f.width - cut.size() : 0, cut.size(), cut);
    // The cell has exactly the field's width, so the record keeps its length and the fields behind
    // it keep their offsets.
    bytes_.replace(layout_->offset(field), f.width, cell);
}

Value Record::Get(size_t field) const
{
    const FieldDef& f = layout_->field(field);
    std::string_view raw = Raw(field);
    std::string_view t = TrimBlanks(raw);
    // Declared to return a Value so that "return bad()" fits the switch, though it leaves by the
    // exception.
    auto bad = [&]() -> Value { throw Error("Ungültiger Wert in Feld " + f.name); };
    switch (f.type) {
    case FieldType::Character: {
        if (t.empty())
            return Value::Null();
        // Cuts the padding at the end but keeps leading blanks, which belong to the text. With two
        // blanks, "ab" and three blanks, t starts at 2 and is 2 long, so the first 4 bytes are
        // returned.
        return Value::Text(std::string(raw.substr(0, static_cast<size_t>(t.data() - raw.data()) + t.size())));
    }
    case FieldType::Numeric:
    case FieldType::Float: {
        Value v;
        if (t.empty())
            return v;
        // Integers come only from Numeric fields without decimals; a Float field gives a Float
        // value even for whole numbers.
        if (!ParseNumber(t, f.type == FieldType::Numeric && f.decimals == 0, &v))
            return bad();
        return v;
    }
    case FieldType::Date: {
        // A date of eight zeros counts as empty, like a blank one, instead of failing as invalid.
        if (t.empty() || t == "00000000")
            return Value::Null();
        if (t.size() != 8 || !IsDigits(t))
            return bad();
        auto num = [&](size_t at, size_t n) {
            int v = 0;
            for (size_t i = at; i < at + n; ++i)
                v = v * 10 + (t[i] - '0');
            return v;
        };
        // "20240131" splits into 2024, 1 and 31. IsValid then decides about the date itself, as
        // the digits alone would let month 13 through.
        Date d{num(0, 4), num(4, 2), num(6, 2)};
        if (!d.IsValid())
            return bad();
        return Value::OfDate(d);
    }
    case FieldType::Logical:
        // Looks at the first byte alone and at the untrimmed field, since blank and NUL are
        // meaningful here.
        switch (raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return Value::Logical(true);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return Value::Logical(false);
        case ' ':
        case '?':
        case '\0':
            return Value::Null();
        default:
            return bad();
        }
    case FieldType::Memo:
        break;
    }
    throw Error("Memofeld ohne Memodatei gelesen: " + f.name);
}

void Record::Set(size_t field, const Value& v)
{
    const FieldDef& f = layout_->field(field);
    auto mismatch = [&] { throw Error("Typkonflikt in Feld " + f.name); };
    if (f.type == FieldType::Memo) {
        // operator[] creates the entry, so null is recorded as an empty pending text. That differs
        // from having no entry, which means the memo was not set.
        if (v.IsNull())
            pending_[field].clear();
        else if (v.kind() == Value::Kind::Text)
            pending_[field] = v.AsText();
        else
            mismatch();
        return;
    }
    // Blanks stand for null in the remaining types, and Get reads them back as null.
    if (v.IsNull()) {
        PutRaw(field, {}, false);
        return;
    }
    switch (f.type) {
    case FieldType::Character:
        if (v.kind() == Value::Kind::Text)
            PutRaw(field, v.AsText(), false);
        else if (v.kind() == Value::Kind::Integer)
            PutRaw(field, std::to_string(v.AsInteger()), false);
        else
            mismatch();
        return;
    case FieldType::Numeric:
    case FieldType::Float: {
        Value n = v;
        if (v.kind() == Value::Kind::Text) {
            std::string_view t = TrimBlanks(v.AsText());
            // Blank text counts as null for a number, not as an error.
            if (t.empty()) {
                PutRaw(field, {}, false);
                return;
            }
            if (!ParseNumber(t, f.decimals == 0, &n))
                throw Error("Ungültige Zahl für Feld " + f.name);
        } else if (v.kind() != Value::Kind::Integer && v.kind() != Value::Kind::Float) {
            mismatch();
        }
        std::string s = FormatNumber(n, f);
        // A number that does not fit is refused, because cutting it would store another value:
        // 12345 in width 4 must not become 1234.
        if (s.size() > f.width)
            throw Error("Zahl zu groß für Feld " + f.name);
        PutRaw(field, s, true);
        return;
    }
    case FieldType::Date: {
        if (v.kind() != Value::Kind::Date)
            mismatch();
        Date d = v.AsDate();
        // Refused here because Get would fail on such a date later. The zeros in the format keep
        // the positions fixed that Get reads: 5 January 2024 is "20240105".
        if (!d.IsValid())
            throw Error("Ungültiges Datum für Feld " + f.name);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
        PutRaw(field, buf, false);
        return;
    }
    case FieldType::Logical:
        if (v.kind() != Value::Kind::Logical)
            mismatch();
        PutRaw(field, v.AsLogical() ? "T" : "F", false);
        return;
    // Memo fields have returned above; the case completes the switch.
    case FieldType::Memo:
        break;
    }
}

// Reads the pointer in the bytes and takes no notice of a pending text, which has no block until
// SetMemoBlock is called.
uint32_t Record::MemoBlock(size_t field) const
{
    return ParseMemoPointer(Raw(field));
}

void Record::SetMemoBlock(size_t field, uint32_t block)
{
    // Leaves the pending text in place, so PendingMemo still returns it afterwards.
    PutRaw(field, FormatMemoPointer(block), false);
}

const std::string* Record::PendingMemo(size_t field) const
{
    auto it = pending_.find(field);
    // nullptr means no new text since the record was built or last assigned; an empty string means
    // the memo was emptied. The pointer leads into pending_ and ends with the next Assign.
    return it == pending_.end() ? nullptr : &it->second;
}

} // namespace engine
