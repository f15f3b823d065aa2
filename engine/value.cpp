#include "engine/value.h"

#include "engine/error.h"

#include <algorithm>

namespace engine {
namespace {

bool IsLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

[[noreturn]] void WrongKind()
{
    throw Error("Typkonflikt beim Feldzugriff");
}

} // namespace

bool Date::IsValid() const
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= last;
}

const std::string& Value::AsText() const
{
    if (auto* s = std::get_if<std::string>(&data_))
        return *s;
    WrongKind();
}

int64_t Value::AsInteger() const
{
    if (auto* n = std::get_if<int64_t>(&data_))
        return *n;
    WrongKind();
}

double Value::AsFloat() const
{
    if (auto* x = std::get_if<double>(&data_))
        return *x;
    if (auto* n = std::get_if<int64_t>(&data_))
        return static_cast<double>(*n);
    WrongKind();
}

engine::Date Value::AsDate() const
{
    if (auto* d = std::get_if<engine::Date>(&data_))
        return *d;
    WrongKind();
}

bool Value::AsLogical() const
{
    if (auto* b = std::get_if<bool>(&data_))
        return *b;
    WrongKind();
}

std::string_view CutToWidth(std::string_view text, size_t width)
{
    return text.substr(0, std::min(text.size(), width));
}

} // namespace engine
