/*
 * Checks calendar dates and gives typed access to the variant inside a Value. The accessors all go
 * through As, which turns a wrong alternative into an engine::Error; AsFloat alone accepts a
 * second kind.
 */
#include "engine/value.h"

#include "engine/error.h"

#include <algorithm>

namespace engine {
namespace {

bool IsLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

bool Date::IsValid() const
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    // February 2000 gives 28 + 1 = 29 days, February 1900 gives 28. The month was checked above,
    // so the index stays within the table.
    int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= last;
}

template <typename T> const T& Value::As() const
{
    if (auto* v = std::get_if<T>(&data_))
        return *v;
    throw Error("Typkonflikt beim Feldzugriff");
}

const std::string& Value::AsText() const
{
    return As<std::string>();
}

int64_t Value::AsInteger() const
{
    return As<int64_t>();
}

double Value::AsFloat() const
{
    if (kind() == Kind::Integer)
        return static_cast<double>(As<int64_t>());
    return As<double>();
}

engine::Date Value::AsDate() const
{
    return As<engine::Date>();
}

bool Value::AsLogical() const
{
    return As<bool>();
}

std::string_view CutToWidth(std::string_view text, size_t width)
{
    return text.substr(0, std::min(text.size(), width));
}

} // namespace engine
