/*
 * Checks the conversions between UTF-8, cp1252 and the DOS code pages 850 and 437, and the upper
 * and lower case rules for cp1252 letters. Most tests walk a table of cases, with characters
 * written as UTF-8 literals and encoded bytes as numbers or escapes. Exact pairs are tested in
 * both directions, substitutions in one only, because they lose information. One test takes its
 * expected values from Python's codecs and so needs /usr/bin/python3.
 */
#include "platform/codepage.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using platform::OemCodePage;

std::string Byte(int b)
{
    return std::string(1, static_cast<char>(b));
}

TEST(Cp1252, EveryByteRoundTripsThroughUnicode)
{
    std::string all;
    // Includes the zero byte, so the conversions must go by the string's length and not stop at a
    // terminator.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string text = platform::Cp1252ToUtf8(all);
    EXPECT_TRUE(platform::FitsCp1252(text));
    EXPECT_EQ(all, platform::Utf8ToCp1252(text));
}

TEST(Cp1252, MapsKnownCharacters)
{
    struct Case {
        int byte;
        char32_t ch;
    };
    // The last five bytes have no character assigned in cp1252. They map to the code point of the
    // same number, which is what lets the round trip above cover all 256 bytes.
    const Case cases[] = {
        {0x41, U'A'},   {0x80, U'€'},   {0x84, U'„'},   {0x8A, U'Š'},   {0x93, U'“'},   {0x96, U'–'},
        {0x9F, U'Ÿ'},   {0xA0, 0x00A0}, {0xC4, U'Ä'},   {0xDF, U'ß'},   {0xE4, U'ä'},   {0xFF, U'ÿ'},
        {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(c.ch, platform::Cp1252ToUnicode(static_cast<uint8_t>(c.byte)));
        EXPECT_EQ(static_cast<uint8_t>(c.byte), platform::UnicodeToCp1252(c.ch));
    }
}

TEST(Cp1252, RefusesWhatItCannotHold)
{
    struct Case {
        std::string text;
        bool fits;
        std::string bytes;
    };
    const Case cases[] = {
        {"Müller, „Kafka“ – 5 €", true, "M\xFCller, \x84Kafka\x93 \x96 5 \x80"},
        {"Łódź", false,
         "?\xF3"
         "d?"},
        {"日本", false, "??"},
        {"\xC2\x80", false, "?"}, // U+0080 is no cp1252 character (0x80 is the euro)
        {"a\xFF"
         "b",
         false, "a?b"},            // invalid UTF-8
        {"\xE2\x82", false, "??"}, // truncated sequence: one substitute per byte
        {"\xC0\xAF", false, "??"}, // overlong encoding
        {"😀", false, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Utf8ToCp1252 gives a result even when the text does not fit, and its '?' looks like a
        // typed one; only FitsCp1252 tells the two apart.
        EXPECT_EQ(c.fits, platform::FitsCp1252(c.text));
        EXPECT_EQ(c.bytes, platform::Utf8ToCp1252(c.text));
    }
}

TEST(OemCodePages, ConvertKnownCharactersBothWays)
{
    struct Case {
        OemCodePage page;
        int oem;
        int ansi;
    };
    // Byte 0x9D shows why the page must be passed: it is 0xD8 under 850 but 0xA5 under 437.
    const Case cases[] = {
        {OemCodePage::Cp850, 0x84, 0xE4}, // ä
        {OemCodePage::Cp850, 0x94, 0xF6}, // ö
        {OemCodePage::Cp850, 0x81, 0xFC}, // ü
        {OemCodePage::Cp850, 0x8E, 0xC4}, // Ä
        {OemCodePage::Cp850, 0x99, 0xD6}, // Ö
        {OemCodePage::Cp850, 0x9A, 0xDC}, // Ü
        {OemCodePage::Cp850, 0xE1, 0xDF}, // ß
        {OemCodePage::Cp850, 0x9D, 0xD8}, // Ø: only in 850
        {OemCodePage::Cp850, 0xB7, 0xC0}, // À: only in 850
        {OemCodePage::Cp850, 0xFF, 0xA0}, // no-break space
        {OemCodePage::Cp437, 0x84, 0xE4}, {OemCodePage::Cp437, 0xE1, 0xDF},
        {OemCodePage::Cp437, 0x9D, 0xA5}, // ¥ where 850 has Ø
        {OemCodePage::Cp437, 0xE6, 0xB5}, // µ
        {OemCodePage::Cp437, 0x9B, 0xA2}, // ¢
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oem);
        EXPECT_EQ(Byte(c.ansi), platform::OemToAnsi(Byte(c.oem), c.page));
        EXPECT_EQ(Byte(c.oem), platform::AnsiToOem(Byte(c.ansi), c.page));
    }
    // Called without a page, so this also covers the default argument.
    EXPECT_EQ("Gr\x94\xE1"
              "e",
              platform::AnsiToOem("Gr\xF6\xDF"
                                  "e"));
}

TEST(OemCodePages, SubstituteWhatTheOtherSideLacks)
{
    struct Case {
        OemCodePage page;
        // Decides how `from` is read: 0x84 is a low quotation mark as a cp1252 byte, but ä as a
        // DOS byte.
        bool toAnsi;
        int from;
        char to;
    };
    // Line-drawing characters and typographic quotes or dashes get an ASCII look-alike; what has
    // none becomes '?'.
    const Case cases[] = {
        {OemCodePage::Cp850, true, 0xC4, '-'},   // ─
        {OemCodePage::Cp850, true, 0xB3, '|'},   // │
        {OemCodePage::Cp850, true, 0xDA, '+'},   // ┌
        {OemCodePage::Cp850, true, 0xB0, '?'},   // ░
        {OemCodePage::Cp437, true, 0xE0, '?'},   // α
        {OemCodePage::Cp850, false, 0x84, '"'},  // „
        {OemCodePage::Cp850, false, 0x93, '"'},  // “
        {OemCodePage::Cp850, false, 0x92, '\''}, // ’
        {OemCodePage::Cp850, false, 0x96, '-'},  // –
        {OemCodePage::Cp850, false, 0x80, '?'},  // €
        {OemCodePage::Cp437, false, 0xC0, '?'},  // À
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        std::string in = Byte(c.from);
        EXPECT_EQ(std::string(1, c.to),
                  c.toAnsi ? platform::OemToAnsi(in, c.page) : platform::AnsiToOem(in, c.page));
    }
    EXPECT_EQ("plain ASCII", platform::OemToAnsi("plain ASCII"));
}

// The tables against the public code page definitions as Debian's Python carries them: every
// DOS character that cp1252 holds must map to it, and back.
TEST(OemCodePages, AgreeWithThePublishedDefinitions)
{
    for (auto [page, name] :
         {std::pair{OemCodePage::Cp850, "cp850"}, std::pair{OemCodePage::Cp437, "cp437"}}) {
        SCOPED_TRACE(name);
        std::string out;
        // Prints one line per byte from 128 to 255: the DOS byte, then its cp1252 byte or -1 if
        // there is none. The script uses only single quotes because the shell command wraps it in
        // double quotes.
        std::string script = "import sys\nfor b in range(128,256):\n"
                             "  u=bytes([b]).decode('" +
                             std::string(name) +
                             "')\n"
                             "  try: print(b, u.encode('cp1252')[0])\n"
                             "  except UnicodeEncodeError: print(b, -1)\n";
        ASSERT_EQ(0, karto::test::RunCommand("/usr/bin/python3 -c \"" + script + "\"", &out)) << out;
        std::istringstream lines(out);
        int oem, ansi, checked = 0;
        while (lines >> oem >> ansi) {
            // A character that cp1252 lacks has no exact partner to compare; the substitution test
            // covers such cases.
            if (ansi < 0)
                continue;
            EXPECT_EQ(Byte(ansi), platform::OemToAnsi(Byte(oem), page)) << oem;
            EXPECT_EQ(Byte(oem), platform::AnsiToOem(Byte(ansi), page)) << oem;
            ++checked;
        }
        // Reading stops at the first text that is not a number, so without this count an empty or
        // garbled output would pass unnoticed.
        EXPECT_GT(checked, 40);
    }
}

TEST(AnsiCase, FollowsTheWindowsRulesForCp1252)
{
    struct Case {
        const char* lower;
        const char* upper;
    };
    // No fixed distance joins the two cases: ä and Ä are 0xE4 and 0xC4, 0x20 apart, but ÿ and Ÿ
    // are 0xFF and 0x9F, and š and Š are 0x9A and 0x8A.
    const Case pairs[] = {
        {"a", "A"}, {"z", "Z"}, {"ä", "Ä"}, {"ö", "Ö"}, {"ü", "Ü"}, {"é", "É"}, {"ø", "Ø"},
        {"þ", "Þ"}, {"ÿ", "Ÿ"}, {"š", "Š"}, {"œ", "Œ"}, {"ž", "Ž"}, {"à", "À"},
    };
    for (const Case& c : pairs) {
        SCOPED_TRACE(c.lower);
        EXPECT_EQ(c.upper, platform::AnsiUpper(c.lower));
        EXPECT_EQ(c.lower, platform::AnsiLower(c.upper));
    }
    // These have no partner within cp1252 or lie outside it, and must come back unharmed. × and ÷
    // are 0xD7 and 0xF7, 0x20 apart like a letter pair, so a plain offset rule would wrongly swap
    // them.
    for (const char* unchanged : {"ß", "µ", "÷", "×", "ª", "º", "1", "€", "ğ", "Ğ", "д"}) {
        SCOPED_TRACE(unchanged);
        EXPECT_EQ(unchanged, platform::AnsiUpper(unchanged));
        EXPECT_EQ(unchanged, platform::AnsiLower(unchanged));
    }
    EXPECT_EQ("STRASSE ÜBER MÜNCHEN ß", platform::AnsiUpper("STRASSE über München ß"));
    EXPECT_TRUE(platform::EqualsCaseBlind("Btitel.dbf", "BTITEL.DBF"));
    EXPECT_TRUE(platform::EqualsCaseBlind("Müller", "MÜLLER"));
    // Comparison folds case only; ß is not expanded to "ss".
    EXPECT_FALSE(platform::EqualsCaseBlind("Strasse", "Straße"));
}

} // namespace
