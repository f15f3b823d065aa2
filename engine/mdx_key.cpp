// Stored key forms of the production index (character, BCD numeric, Julian-day date).
#include "engine/mdx_key.h"

#include "engine/collation.h"

#include <cstdio>
#include <cstring>

namespace engine {
namespace {

// Turns field text into the byte strings an index stores as keys, orders such keys and turns
// numeric and date keys back into text. MakeKey picks the form by key type: numbers pass through a
// Decimal on their way to packed digits, dates become a Julian day held in a double. CompareKeys
// and the text functions read those same bytes, so a change to the layout in EncodeBcd must be
// matched in BcdSign, CompareBcd and NumericKeyText.
struct Decimal {
    bool negative = false;
    int exponent = 0;   // digits before the decimal point
    std::string digits; // significant digits, no leading or trailing zeros; empty for zero
};

// Reads a number as dBase stores it in an N field; anything unreadable counts as zero.
Decimal ParseDecimal(std::string_view text)
{
    Decimal d;
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    while (n > i && text[n - 1] == ' ')
        --n;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        d.negative = text[i++] == '-';
    std::string intPart, fracPart;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        intPart.push_back(text[i++]);
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            fracPart.push_back(text[i++]);
    }
    // Any leftover character makes the whole text zero, not just its tail: "12a" gives 0, not 12.
    if (i != n)
        return {};
    size_t lead = intPart.find_first_not_of('0');
    intPart = lead == std::string::npos ? "" : intPart.substr(lead);
    d.exponent = static_cast<int>(intPart.size());
    std::string all = intPart + fracPart;
    if (intPart.empty()) {
        size_t z = fracPart.find_first_not_of('0');
        if (z == std::string::npos)
            return {};
        // Zeros right after the point become a negative exponent: ".005" gives exponent -2 and
        // digits "5", while "120.50" gives exponent 3 and digits "1205".
        d.exponent = -static_cast<int>(z);
        all = fracPart.substr(z);
    }
    size_t last = all.find_last_not_of('0');
    d.digits = all.substr(0, last + 1);
    // Digits past the twentieth are cut without rounding; the exponent is already set, so the
    // magnitude stays.
    if (d.digits.size() > 20)
        d.digits.resize(20);
    return d;
}

std::string EncodeBcd(const Decimal& d)
{
    std::string key(kNumericKeyLength, '\0');
    if (d.digits.empty()) {
        key[0] = 0x34;
        key[1] = 0x05;
        return key;
    }
    key[0] = static_cast<char>(0x34 + d.exponent);
    // Bit 7 holds the sign, bits 2 to 6 the digit count, and bit 0 is always set: -120.5 has four
    // digits and gives 0x91, after an exponent byte of 0x37.
    key[1] = static_cast<char>(0x01 | (d.digits.size() << 2) | (d.negative ? 0x80 : 0));
    for (size_t i = 0; i < d.digits.size(); ++i) {
        int v = d.digits[i] - '0';
        // The first digit of each pair goes into the high half, so 1205 is stored as 0x12 0x05 and
        // bytes compare in digit order.
        key[2 + i / 2] = static_cast<char>(key[2 + i / 2] | (i % 2 ? v : v << 4));
    }
    return key;
}

// -1, 0 or 1 for the sign of a stored numeric key.
int BcdSign(std::string_view k)
{
    bool zero = true;
    for (size_t i = 2; i < k.size(); ++i)
        zero = zero && k[i] == 0;
    if (zero)
        return 0;
    return (static_cast<uint8_t>(k[1]) & 0x80) ? -1 : 1;
}

int CompareBcd(std::string_view a, std::string_view b)
{
    // Signs must be settled before exponents: zero carries exponent byte 0x34, which is above the
    // 0x32 of 0.005.
    int sa = BcdSign(a), sb = BcdSign(b);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    if (sa == 0)
        return 0;
    // Same sign: the magnitude decides, larger exponent first, then the digits.
    int c = static_cast<uint8_t>(a[0]) - static_cast<uint8_t>(b[0]);
    // Plain byte order works because digits are left-aligned and padded with zeros: 1.2 (0x12
    // 0x00) sorts before 1.25 (0x12 0x50). Byte 1 is left out, as it holds only count and sign.
    if (c == 0)
        c = std::memcmp(a.data() + 2, b.data() + 2, kNumericKeyLength - 2);
    c = (c > 0) - (c < 0);
    return sa > 0 ? c : -c;
}

double DateValue(std::string_view k)
{
    double v;
    std::memcpy(&v, k.data(), sizeof v);
    return v;
}

bool ValidDate(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

} // namespace

// Counts years from March, so that a leap day comes last and month lengths follow one formula. For
// 2000-01-01, a is 1, y 6799 and m 10, which gives 2451545.
int64_t JulianDay(int year, int month, int day)
{
    int64_t a = (14 - month) / 12;
    int64_t y = year + 4800 - a;
    int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// Inverse of JulianDay: splits off centuries (b), then years (d), then the day within a year
// starting in March (e). 2451545 gives b 67, d 99, e 306 and so 2000-01-01.
void CivilFromJulianDay(int64_t jd, int* year, int* month, int* day)
{
    int64_t a = jd + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t d = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * d / 4;
    int64_t m = (5 * e + 2) / 153;
    *day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    *month = static_cast<int>(m + 3 - 12 * (m / 10));
    *year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

std::string MakeKey(KeyType type, uint32_t width, std::string_view text)
{
    switch (type) {
    case KeyType::Character: {
        std::string key(text.substr(0, width));
        key.resize(width, ' ');
        return key;
    }
    case KeyType::Numeric:
        return EncodeBcd(ParseDecimal(text));
    case KeyType::Date: {
        // Stays 0.0 for short, blank or impossible dates, which therefore sort before every valid
        // one.
        double v = 0.0;
        if (text.size() >= 8) {
            int parts[3] = {0, 0, 0};
            bool digits = true;
            for (size_t i = 0; i < 8; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    digits = false;
                else
                    parts[i < 4   ? 0
                          : i < 6 ? 1
                                  : 2] = parts[i < 4   ? 0
                                               : i < 6 ? 1
                                                       : 2] *
                                             10 +
                                         (text[i] - '0');
            }
            if (digits && ValidDate(parts[0], parts[1], parts[2]))
                v = static_cast<double>(JulianDay(parts[0], parts[1], parts[2]));
        }
        std::string key(kDateKeyLength, '\0');
        std::memcpy(key.data(), &v, sizeof v);
        return key;
    }
    }
    return {};
}

int CompareKeys(KeyType type, std::string_view a, std::string_view b)
{
    switch (type) {
    case KeyType::Character:
        return Collate(a, b);
    case KeyType::Numeric:
        return CompareBcd(a, b);
    case KeyType::Date: {
        double x = DateValue(a), y = DateValue(b);
        return (x > y) - (x < y);
    }
    }
    return 0;
}

std::string NumericKeyText(std::string_view k)
{
    int sign = BcdSign(k);
    if (sign == 0)
        return "0";
    int exponent = static_cast<uint8_t>(k[0]) - 0x34;
    int count = (static_cast<uint8_t>(k[1]) >> 2) & 0x1F;
    std::string digits;
    for (int i = 0; i < count && i < 20; ++i) {
        uint8_t byte = static_cast<uint8_t>(k[2 + i / 2]);
        digits.push_back(static_cast<char>('0' + (i % 2 ? byte & 0x0F : byte >> 4)));
    }
    std::string out = sign < 0 ? "-" : "";
    // Exponent -2 with digits "5" prints "0.005", 3 with "12" prints "120", and 3 with "1205"
    // prints "120.5".
    if (exponent <= 0) {
        out += "0." + std::string(static_cast<size_t>(-exponent), '0') + digits;
    } else if (static_cast<size_t>(exponent) >= digits.size()) {
        out += digits + std::string(exponent - digits.size(), '0');
    } else {
        out += digits.substr(0, exponent) + "." + digits.substr(exponent);
    }
    return out;
}

std::string DateKeyText(std::string_view k)
{
    double v = DateValue(k);
    // The 0.0 of an empty date becomes eight blanks, which MakeKey turns into 0.0 again.
    if (v <= 0.0)
        return std::string(8, ' ');
    int y, m, d;
    CivilFromJulianDay(static_cast<int64_t>(v), &y, &m, &d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

} // namespace engine
