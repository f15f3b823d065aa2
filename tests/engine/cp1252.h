/*
 * Decodes UTF-8 one character at a time and emits one cp1252 byte for each, straight from the code
 * point where the two agree and through a table otherwise. A character that cp1252 lacks throws,
 * so a mistyped literal fails its test.
 */
#pragma once
// Test helper: writes cp1252 byte strings as readable UTF-8 literals.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace karto::test {

inline std::string Cp1252(std::string_view utf8)
{
    static const struct {
        uint32_t cp;
        uint8_t byte;
    } specials[] = {{0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
                    {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
                    {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
                    {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
                    {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
                    {0x017E, 0x9E}, {0x0178, 0x9F}};
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        uint8_t c = static_cast<uint8_t>(utf8[i]);
        uint32_t cp;
        // The lead byte alone sets the length, so the input must be well-formed UTF-8. The euro
        // sign E2 82 AC has length 3 and decodes to 0x20AC, which the table maps to 0x80.
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        i += len;
        // Code points 0x80 to 0x9F are control characters and must not pass as bytes, since cp1252
        // uses that range for the specials.
        if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        bool found = false;
        for (const auto& s : specials) {
            if (s.cp == cp) {
                out.push_back(static_cast<char>(s.byte));
                found = true;
            }
        }
        if (!found)
            throw std::runtime_error("not in cp1252");
    }
    return out;
}

} // namespace karto::test
