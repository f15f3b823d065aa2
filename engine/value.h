#pragma once
// Field values as the engine hands them out and takes them in.
//
// A value is null ("empty") or one of text, integer, float, date, logical. Text is a string of
// cp1252 bytes (memo contents are raw bytes and may hold anything). A field that holds only
// blanks reads as null, and a null written to a field leaves it blank, so nulls stay null through
// every copy. Text longer than a field is cut to the field's width by CutToWidth, nowhere else.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// A calendar date (proleptic Gregorian), as dBase stores it: YYYYMMDD.
struct Date {
    int year = 0;
    int month = 0;
    int day = 0;

    // True for a real day of a year 1..9999.
    bool IsValid() const;
    auto operator<=>(const Date&) const = default;
};

class Value {
public:
    enum class Kind { Null, Text, Integer, Float, Date, Logical };

    Value() = default; // null
    static Value Null() { return Value(); }
    static Value Text(std::string text) { return Value(std::move(text)); }
    static Value Integer(int64_t n) { return Value(n); }
    static Value Float(double x) { return Value(x); }
    static Value OfDate(engine::Date d) { return Value(d); }
    static Value Logical(bool b) { return Value(b); }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool IsNull() const { return kind() == Kind::Null; }

    // Typed access; each throws engine::Error when the value is of another kind (null included).
    const std::string& AsText() const;
    int64_t AsInteger() const;
    double AsFloat() const; // an integer is widened
    engine::Date AsDate() const;
    bool AsLogical() const;

    bool operator==(const Value&) const = default;

private:
    using Data = std::variant<std::monostate, std::string, int64_t, double, engine::Date, bool>;
    template <typename T> const T& As() const;
    template <typename T> explicit Value(T v) : data_(std::move(v)) {}
    Data data_;
};

// The one helper that fits text into a field: the first `width` bytes (cp1252: characters).
std::string_view CutToWidth(std::string_view text, size_t width);

} // namespace engine
