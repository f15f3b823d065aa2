#include "engine/collation.h"
#include "tests/engine/cp1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using engine::Collate;
using engine::CollationKey;
using karto::test::Cp1252;

namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// Each row is one ascending chain: every string sorts strictly before the next.
const std::vector<std::vector<const char*>> kChains = {
    // empty and blanks first, then symbols, digits, letters
    {"", " a", "!", "-", "1", "9", "a"},
    // case: lower before upper, then the accent outweighs case
    {"a", "A", "á", "Á", "ä", "Ä", "ab", "b"},
    // the accents of one base letter in their order, all before the next letter
    {"a", "á", "à", "â", "ä", "ã", "å", "b"},
    {"e", "é", "è", "ê", "ë", "f"},
    {"o", "ó", "ò", "ô", "ö", "õ", "ø", "p"},
    {"u", "ú", "ù", "û", "ü", "v"},
    // umlauts beside their base letters, not after z
    {"Muller", "Müller", "Mullers", "Mz"},
    {"Bar", "Bär", "Bart", "Baz"},
    {"Zucker", "Zürich", "Zz"},
    // letter case decides only after the letters and accents
    {"müller", "Müller", "mullerx"},
    {"abc", "aBc", "Abc", "ABC"},
    // expansions: ß as "ss", ligatures as two letters, each after its spelled-out form
    {"Strasse", "Straße", "Strassen", "Strast"},
    {"ae", "æ", "Æ", "af"},
    {"oe", "œ", "Œ", "of"},
    {"th", "þ", "Þ", "ti"},
    {"d", "ð", "Ð", "e"},
    {"c", "ç", "Ç", "d"},
    {"n", "ñ", "Ñ", "o"},
    {"s", "š", "Š", "t"},
    {"y", "ý", "ÿ", "Ÿ", "z"},
    // digits: superscripts beside their digit; numbers as text
    {"1", "¹", "10", "2", "²", "3", "³"},
    // inner blanks count; a longer string with the same start follows
    {"Ab", "Ab c", "Abc"},
};

// Pairs that are one key: trailing blanks never count.
const std::vector<std::pair<const char*, const char*>> kEqual = {
    {"", "     "},
    {"Abc", "Abc   "},
    {"Müller ", "Müller"},
    {"a b", "a b "},
};

} // namespace

TEST(Collation, ChainsSortInOrderInBothCompareAndKeys)
{
    for (const auto& chain : kChains) {
        for (size_t i = 0; i < chain.size(); ++i) {
            for (size_t j = 0; j < chain.size(); ++j) {
                std::string a = Cp1252(chain[i]), b = Cp1252(chain[j]);
                int expected = Sign(static_cast<int>(i) - static_cast<int>(j));
                EXPECT_EQ(expected, Sign(Collate(a, b))) << chain[i] << " vs " << chain[j];
                EXPECT_EQ(expected, Sign(CollationKey(a).compare(CollationKey(b))))
                    << chain[i] << " vs " << chain[j];
            }
        }
    }
}

TEST(Collation, TrailingBlanksDoNotCountButLeadingOnesDo)
{
    for (const auto& [a, b] : kEqual) {
        EXPECT_EQ(0, Collate(Cp1252(a), Cp1252(b))) << '"' << a << "\" vs \"" << b << '"';
        EXPECT_EQ(CollationKey(Cp1252(a)), CollationKey(Cp1252(b)));
    }
    EXPECT_NE(0, Collate(" Abc", "Abc"));
}

TEST(Collation, IsATotalOrderWhereOnlyIdenticalStringsAreEqual)
{
    // Random strings over a small alphabet that is rich in near-equal characters.
    const std::string alphabet = Cp1252("aAáÁäÄbBsSßæÆ1¹ -");
    std::mt19937 rng(7);
    std::vector<std::string> strings;
    for (int i = 0; i < 600; ++i) {
        std::string s;
        int len = static_cast<int>(rng() % 5);
        for (int k = 0; k < len; ++k)
            s.push_back(alphabet[rng() % alphabet.size()]);
        strings.push_back(s);
    }
    for (size_t i = 0; i < strings.size(); ++i) {
        for (size_t j = 0; j < strings.size(); j += 7) {
            const std::string &a = strings[i], &b = strings[j];
            int c = Collate(a, b);
            ASSERT_EQ(-c > 0, Collate(b, a) > 0);
            ASSERT_EQ(c == 0, engine::TrimTrailingBlanks(a) == engine::TrimTrailingBlanks(b))
                << a << "|" << b;
            ASSERT_EQ(Sign(c), Sign(CollationKey(a).compare(CollationKey(b))));
        }
    }
    // Transitivity: sorting with Collate gives a sequence that is ordered pairwise.
    std::sort(strings.begin(), strings.end(),
              [](const std::string& a, const std::string& b) { return Collate(a, b) < 0; });
    for (size_t i = 0; i + 1 < strings.size(); ++i)
        for (size_t j = i + 1; j < std::min(strings.size(), i + 40); ++j)
            ASSERT_LE(Collate(strings[i], strings[j]), 0);
}

TEST(Collation, KeysPaddedToOneWidthCompareAsTheirCollationKeys)
{
    // Index keys: blank-padded to the field's width, often alike for many bytes, differing
    // anywhere (inside or past the first eight bytes, in a blank, an accent or an expansion).
    const std::string alphabet = Cp1252("aAäbsSß -");
    const std::vector<std::string> starts = {"", "Meier, Hans", Cp1252("Müller-Lüdenscheidt, Kar"),
                                             "Schmidt ", "Schmidt, Anna-Lena Maria"};
    std::mt19937 rng(11);
    std::vector<std::string> keys;
    for (int i = 0; i < 400; ++i) {
        std::string s = starts[rng() % starts.size()];
        s.resize(s.size() - std::min<size_t>(s.size(), rng() % 3));
        for (int k = static_cast<int>(rng() % 4); k > 0; --k)
            s.push_back(alphabet[rng() % alphabet.size()]);
        s.resize(32, ' ');
        keys.push_back(s);
    }
    for (const std::string& a : keys) {
        for (const std::string& b : keys) {
            ASSERT_EQ(Sign(Collate(a, b)), Sign(CollationKey(a).compare(CollationKey(b)))) << a << "|" << b;
            ASSERT_EQ(Sign(Collate(a, b)), -Sign(Collate(b, a)));
        }
    }
}

TEST(Collation, KeyPrefixIsTheStartOfTheWholeKey)
{
    // Cut inside each pass, at its separators and inside the bytes at the end; expansions (ß,
    // æ) give two primaries for one byte; trailing blanks never count.
    const std::vector<std::string> strings = {
        "",       " ",    "a", Cp1252("Müller-Lüdenscheidt, Karl   "), Cp1252("Straße"), Cp1252("æsop"),
        "ab  c ", "Zz9-!"};
    for (const std::string& s : strings) {
        const std::string whole = CollationKey(s);
        for (size_t n : {0, 1, 2, 5, 6, 7, 13, 16, 40, 200}) {
            std::string start(n, '\x7f');
            start.resize(engine::CollationKeyPrefix(s, start.data(), n));
            EXPECT_EQ(whole.substr(0, n), start) << s << " cut at " << n;
        }
    }
}

TEST(Collation, EveryByteHasAPlaceAndEqualBytesCompareEqual)
{
    for (int b = 0; b < 256; ++b) {
        std::string s(1, static_cast<char>(b));
        EXPECT_NE('\0', CollationKey(s + "x")[0]) << b;
        EXPECT_EQ(0, Collate(s + "x", s + "x"));
        for (int c = 0; c < 256; c += 17) {
            if (c != b) {
                EXPECT_NE(0, Collate(s + "x", std::string(1, static_cast<char>(c)) + "x"));
            }
        }
    }
}

TEST(Collation, StartsWithComparesExactBytesWithoutTrailingBlanks)
{
    struct Case {
        const char* key;
        const char* prefix;
        bool expected;
    } cases[] = {
        {"Müller   ", "Mü", true}, {"Müller", "Mu", false}, {"Müller", "mü", false}, {"Müller", "", true},
        {"Müller", "   ", true},   {"Mü", "Müller", false}, {"Ab  ", "Ab ", true},   {"Ab c", "Ab ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, engine::CollationStartsWith(Cp1252(c.key), Cp1252(c.prefix)))
            << c.key << "|" << c.prefix;
}
