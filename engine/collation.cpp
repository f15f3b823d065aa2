// The DBWINUS0 collation: a per-byte weight table and a one-pass multi-level compare.
#include "engine/collation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace engine {
namespace {

// Accent marks of the secondary pass, in their sort order.
enum Accent : uint8_t {
    kNone,
    kAcute,
    kGrave,
    kCircumflex,
    kDiaeresis,
    kTilde,
    kRing,
    kCedilla,
    kCaron,
    kStroke,
    kLigature,
    kSharp,
    kThorn,
    kHook,
    kOrdinal,
    kSuperscript,
    kVariant
};

// What one byte contributes: one or two primary weights (an expansion such as ß = "ss"),
// each with the same accent and case.
struct Weight {
    uint8_t count = 1;
    uint8_t primary[2] = {0, 0};
    uint8_t accent = kNone;
    uint8_t upper = 0;
};

struct Table {
    std::array<Weight, 256> w{};
    uint8_t letter[26]{}; // primary weight of 'a'..'z'
    uint8_t digit[10]{};

    Table()
    {
        uint8_t next = 1; // 0 stays free as the separator of CollationKey
        auto symbol = [&](int b) { w[b].primary[0] = next++; };
        for (int b = 0; b < 0x20; ++b)
            symbol(b);
        symbol(0x7F);
        symbol(0x20);
        for (int b = 0x21; b < 0x7F; ++b) {
            bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
            if (!alnum)
                symbol(b);
        }
        const std::array<int, 48> symbols = {
            0x80, 0x81, 0x82, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8B, 0x8D, 0x8F, 0x90, 0x91, 0x92, 0x93,
            0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9B, 0x9D, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
            0xA9, 0xAB, 0xAC, 0xAE, 0xAF, 0xB0, 0xB1, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xBB, 0xBC, 0xBD, 0xBE};
        for (int b : symbols)
            symbol(b);
        symbol(0xBF);
        symbol(0xD7);
        symbol(0xF7);
        for (int d = 0; d < 10; ++d) {
            digit[d] = next++;
            w['0' + d].primary[0] = digit[d];
        }
        for (int l = 0; l < 26; ++l) {
            letter[l] = next++;
            w['a' + l].primary[0] = letter[l];
            w['A' + l].primary[0] = letter[l];
            w['A' + l].upper = 1;
        }
        // Variants of characters placed above.
        Variant(0xA0, w[0x20].primary[0], kVariant); // no-break space
        Variant(0xAD, w['-'].primary[0], kVariant);  // soft hyphen
        Variant(0xB9, digit[1], kSuperscript);
        Variant(0xB2, digit[2], kSuperscript);
        Variant(0xB3, digit[3], kSuperscript);
        // Letters with accents: lower-case byte, upper-case byte (0 if none), base, accent.
        struct Accented {
            int lower, upper;
            char base;
            uint8_t accent;
        };
        const Accented accented[] = {
            {0xE0, 0xC0, 'a', kGrave},      {0xE1, 0xC1, 'a', kAcute},      {0xE2, 0xC2, 'a', kCircumflex},
            {0xE3, 0xC3, 'a', kTilde},      {0xE4, 0xC4, 'a', kDiaeresis},  {0xE5, 0xC5, 'a', kRing},
            {0xE7, 0xC7, 'c', kCedilla},    {0xE8, 0xC8, 'e', kGrave},      {0xE9, 0xC9, 'e', kAcute},
            {0xEA, 0xCA, 'e', kCircumflex}, {0xEB, 0xCB, 'e', kDiaeresis},  {0xEC, 0xCC, 'i', kGrave},
            {0xED, 0xCD, 'i', kAcute},      {0xEE, 0xCE, 'i', kCircumflex}, {0xEF, 0xCF, 'i', kDiaeresis},
            {0xF0, 0xD0, 'd', kStroke},     {0xF1, 0xD1, 'n', kTilde},      {0xF2, 0xD2, 'o', kGrave},
            {0xF3, 0xD3, 'o', kAcute},      {0xF4, 0xD4, 'o', kCircumflex}, {0xF5, 0xD5, 'o', kTilde},
            {0xF6, 0xD6, 'o', kDiaeresis},  {0xF8, 0xD8, 'o', kStroke},     {0xF9, 0xD9, 'u', kGrave},
            {0xFA, 0xDA, 'u', kAcute},      {0xFB, 0xDB, 'u', kCircumflex}, {0xFC, 0xDC, 'u', kDiaeresis},
            {0xFD, 0xDD, 'y', kAcute},      {0xFF, 0x9F, 'y', kDiaeresis},  {0x9A, 0x8A, 's', kCaron},
            {0x9E, 0x8E, 'z', kCaron},      {0x83, 0, 'f', kHook},          {0xAA, 0, 'a', kOrdinal},
            {0xBA, 0, 'o', kOrdinal},
        };
        for (const Accented& a : accented) {
            Variant(a.lower, letter[a.base - 'a'], a.accent);
            if (a.upper) {
                Variant(a.upper, letter[a.base - 'a'], a.accent);
                w[a.upper].upper = 1;
            }
        }
        // Expansions.
        struct Expanded {
            int lower, upper;
            char first, second;
            uint8_t accent;
        };
        const Expanded expanded[] = {
            {0xDF, 0, 's', 's', kSharp},
            {0xE6, 0xC6, 'a', 'e', kLigature},
            {0x9C, 0x8C, 'o', 'e', kLigature},
            {0xFE, 0xDE, 't', 'h', kThorn},
        };
        for (const Expanded& e : expanded) {
            for (int b : {e.lower, e.upper}) {
                if (!b)
                    continue;
                w[b].count = 2;
                w[b].primary[0] = letter[e.first - 'a'];
                w[b].primary[1] = letter[e.second - 'a'];
                w[b].accent = e.accent;
                w[b].upper = b == e.upper;
            }
        }
    }

    void Variant(int b, uint8_t primary, uint8_t accent)
    {
        w[b].count = 1;
        w[b].primary[0] = primary;
        w[b].accent = accent;
        w[b].upper = 0;
    }
};

const Table& Weights()
{
    static const Table table;
    return table;
}

// Whether `s` holds blanks only (read from the front, eight bytes at a time).
bool OnlyBlanks(std::string_view s)
{
    constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w != kEightBlanks)
            return false;
    }
    for (; i < s.size(); ++i) {
        if (s[i] != ' ')
            return false;
    }
    return true;
}

// Walks the collation elements of one string (an expansion yields two).
class Elements {
public:
    Elements(std::string_view s, const Table& t) : s_(s), t_(t) {}
    bool Done() const { return pos_ >= s_.size(); }
    // Where the current element's byte stands.
    size_t Pos() const { return pos_; }
    // Only blanks are left (trailing blanks do not count), or nothing.
    bool OnlyPaddingLeft() const
    {
        return Done() || (part_ == 0 && s_[pos_] == ' ' && OnlyBlanks(s_.substr(pos_)));
    }
    // The current element; valid while !Done().
    const Weight& Current() const { return t_.w[static_cast<uint8_t>(s_[pos_])]; }
    uint8_t Primary() const { return Current().primary[part_]; }
    void Advance()
    {
        if (++part_ >= Current().count) {
            part_ = 0;
            ++pos_;
        }
    }

private:
    std::string_view s_;
    const Table& t_;
    size_t pos_ = 0;
    uint8_t part_ = 0;
};

uint64_t LittleEndian(uint64_t v)
{
    if constexpr (std::endian::native == std::endian::big)
        return __builtin_bswap64(v);
    return v;
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

std::string_view TrimTrailingBlanks(std::string_view s)
{
    // Keys are mostly blank padding: skip it eight bytes at a time.
    constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
    size_t n = s.size();
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + n - 8, 8);
        if (w != kEightBlanks)
            break;
        n -= 8;
    }
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return s.substr(0, n);
}

int Collate(std::string_view a, std::string_view b)
{
    // Bytes both strings share at the start weigh alike in every pass (a byte's elements end
    // with it), so the compare starts at the first byte that differs, found eight at a time.
    const size_t n = std::min(a.size(), b.size());
    size_t p = 0;
    for (; p + 8 <= n; p += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + p, 8);
        std::memcpy(&y, b.data() + p, 8);
        if (x != y) {
            p += static_cast<size_t>(std::countr_zero(LittleEndian(x) ^ LittleEndian(y))) / 8;
            break;
        }
    }
    while (p < n && a[p] == b[p])
        ++p;
    a.remove_prefix(p);
    b.remove_prefix(p);
    const Table& t = Weights();
    // Mostly the first differing bytes decide at once: their first primary weights differ, or
    // one is a blank that starts the other's trailing padding (that string ends first). Only
    // the string with the blank is read further, so a key's padding is seldom read at all.
    if (!a.empty() && !b.empty()) {
        if (a[0] == ' ' && OnlyBlanks(a))
            return -1;
        if (b[0] == ' ' && OnlyBlanks(b))
            return 1;
        if (a[0] != ' ' && b[0] != ' ') {
            uint8_t pa = t.w[static_cast<uint8_t>(a[0])].primary[0];
            uint8_t pb = t.w[static_cast<uint8_t>(b[0])].primary[0];
            if (pa != pb)
                return pa < pb ? -1 : 1;
        }
    }
    // Trailing blanks are found on the way (a string ends where only blanks are left), so that
    // the padding is read only when the compare gets there.
    Elements ea(a, t), eb(b, t);
    int secondary = 0, tertiary = 0;
    while (!ea.OnlyPaddingLeft() && !eb.OnlyPaddingLeft()) {
        if (ea.Primary() != eb.Primary())
            return ea.Primary() < eb.Primary() ? -1 : 1;
        // While the primaries agree the elements pair up, so the first accent and the first
        // case difference can be noted on the way.
        if (!secondary)
            secondary = Sign(ea.Current().accent - eb.Current().accent);
        if (!tertiary)
            tertiary = Sign(ea.Current().upper - eb.Current().upper);
        ea.Advance();
        eb.Advance();
    }
    const bool aEnded = ea.OnlyPaddingLeft(), bEnded = eb.OnlyPaddingLeft();
    if (!aEnded || !bEnded)
        return aEnded ? -1 : 1;
    if (secondary)
        return secondary;
    if (tertiary)
        return tertiary;
    return Sign(a.substr(0, ea.Pos()).compare(b.substr(0, eb.Pos())));
}

std::string CollationKey(std::string_view s)
{
    std::string key;
    AppendCollationKey(key, s);
    return key;
}

void AppendCollationKey(std::string& key, std::string_view s)
{
    s = TrimTrailingBlanks(s);
    const Table& t = Weights();
    key.reserve(key.size() + s.size() * 4 + 3);
    for (Elements e(s, t); !e.Done(); e.Advance())
        key.push_back(static_cast<char>(e.Primary()));
    key.push_back('\0');
    for (Elements e(s, t); !e.Done(); e.Advance())
        key.push_back(static_cast<char>(e.Current().accent + 1));
    key.push_back('\0');
    for (Elements e(s, t); !e.Done(); e.Advance())
        key.push_back(static_cast<char>(e.Current().upper + 1));
    key.push_back('\0');
    key.append(s);
}

size_t CollationKeyPrefix(std::string_view s, char* out, size_t n)
{
    // The same bytes as AppendCollationKey, stopped once `n` are written.
    s = TrimTrailingBlanks(s);
    const Table& t = Weights();
    size_t k = 0;
    for (Elements e(s, t); !e.Done() && k < n; e.Advance())
        out[k++] = static_cast<char>(e.Primary());
    if (k < n)
        out[k++] = '\0';
    for (Elements e(s, t); !e.Done() && k < n; e.Advance())
        out[k++] = static_cast<char>(e.Current().accent + 1);
    if (k < n)
        out[k++] = '\0';
    for (Elements e(s, t); !e.Done() && k < n; e.Advance())
        out[k++] = static_cast<char>(e.Current().upper + 1);
    if (k < n)
        out[k++] = '\0';
    for (size_t i = 0; i < s.size() && k < n; ++i)
        out[k++] = s[i];
    return k;
}

bool CollationStartsWith(std::string_view key, std::string_view prefix)
{
    key = TrimTrailingBlanks(key);
    prefix = TrimTrailingBlanks(prefix);
    return key.substr(0, prefix.size()) == prefix;
}

} // namespace engine
