#pragma once
// Index keys of the production index: how a field's bytes become a stored key, and how two
// stored keys compare. Stored forms (the bytes in the .mdx):
//   'C' character: the field's bytes, blank-padded (or cut) to the field width;
//                  compared with engine::Collate (trailing blanks do not count).
//   'N' numeric:   12 bytes of dBase IV BCD: byte 0 = 0x34 + position of the decimal point
//                  (digits before it; negative for 0.00x), byte 1 = 0x01 | (significant
//                  digits << 2) | 0x80 when negative, bytes 2..11 = the significant digits,
//                  two per byte, high nibble first, zero-filled. Zero (and a blank or
//                  unreadable field) is 34 05 00...; compared by value.
//   'D' date:      8 bytes, a little-endian IEEE double holding the Julian day number of the
//                  YYYYMMDD field (2451545 for 20000101); a blank or invalid date is 0.0.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D' };

inline constexpr uint32_t kNumericKeyLength = 12;
inline constexpr uint32_t kDateKeyLength = 8;

// The stored key of a field value given as the field's own bytes (or as search text):
// character values are padded with blanks or cut to `width`; numbers are read as dBase
// writes them (blanks, optional sign, digits, optional decimal point); dates as YYYYMMDD.
std::string MakeKey(KeyType type, uint32_t width, std::string_view fieldText);

// Negative, zero or positive as stored key a sorts before, equal to, or after b.
int CompareKeys(KeyType type, std::string_view a, std::string_view b);

// The value of a stored numeric key as text ("-12.5", "0") and of a date key as YYYYMMDD
// (blank for 0.0), for messages and tests.
std::string NumericKeyText(std::string_view key);
std::string DateKeyText(std::string_view key);

// Julian day number of a Gregorian date, and back.
int64_t JulianDay(int year, int month, int day);
void CivilFromJulianDay(int64_t jd, int* year, int* month, int* day);

} // namespace engine
