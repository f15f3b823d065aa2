#pragma once
// Code pages: Windows-1252 (the ANSI character set of every file Karto writes), the DOS code pages
// 850 and 437 (text exchanged with DOS programs), and the ANSI letter-case rules.
//
// In memory all text is Unicode in UTF-8 std::strings; on disk it is cp1252 bytes. The conversions
// never fail and never throw:
// - cp1252 -> Unicode maps every byte. The five bytes cp1252 leaves undefined (0x81 0x8D 0x8F 0x90
//   0x9D) become the C1 control characters of the same value (U+0081 ...), as Windows maps them,
//   so decoding and encoding again gives the original bytes back, whatever they were.
// - Unicode -> cp1252 writes '?' for a character cp1252 cannot hold and for each byte of invalid
//   UTF-8. Input fields refuse such characters beforehand (FitsCp1252, IsCp1252Char), so the
//   substitute only shows up for text that came from outside the program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The byte written for a character that the target code page cannot hold.
inline constexpr char kSubstituteChar = '?';

// One character: the Unicode code point of a cp1252 byte, and the cp1252 byte of a code point
// (nothing when cp1252 has no such character).
char32_t Cp1252ToUnicode(uint8_t byte);
std::optional<uint8_t> UnicodeToCp1252(char32_t ch);
bool IsCp1252Char(char32_t ch);

std::string Cp1252ToUtf8(std::string_view bytes);
std::string Utf8ToCp1252(std::string_view text);
// True when every character of the UTF-8 text has a cp1252 byte (and the text is valid UTF-8).
bool FitsCp1252(std::string_view text);

// DOS code pages. The conversions work on bytes: the lower half (0x00..0x7F) is the same in all
// three code pages and passes unchanged; the upper half goes through a 128-entry table per
// direction. A character without a counterpart becomes kSubstituteChar, with these best fits:
// DOS box-drawing lines become '-', '|' or '+' in cp1252; cp1252's typographic quotes and dashes
// become '\'', '"' and '-' in DOS text, its single angle quotes '<' and '>'.
enum class OemCodePage { Cp850, Cp437 };

std::string OemToAnsi(std::string_view oem, OemCodePage page = OemCodePage::Cp850);
std::string AnsiToOem(std::string_view ansi, OemCodePage page = OemCodePage::Cp850);

// ANSI upper and lower case as Windows does it for cp1252: a-z, the accented letters 0xE0..0xFE
// (not the division sign 0xF7), š œ ž and ÿ/Ÿ map to their capitals and back; ß, µ, ª and º have
// no capital and stay as they are.
uint8_t AnsiUpperByte(uint8_t byte);
uint8_t AnsiLowerByte(uint8_t byte);
// The same rules on cp1252 bytes and on UTF-8 text (characters outside cp1252 stay unchanged).
std::string AnsiUpperBytes(std::string_view bytes);
std::string AnsiUpper(std::string_view text);
std::string AnsiLower(std::string_view text);
// Equal after AnsiUpper: how Windows compares names without regard to case.
bool EqualsCaseBlind(std::string_view a, std::string_view b);

} // namespace platform
