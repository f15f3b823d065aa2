#pragma once
// The sort order of the language driver DBWINUS0 for Windows-1252 byte strings.
//
// One total order, used by every index, nearest search, QBE `<`/`>` and sorted select.
// Strings are compared in four passes; a later pass counts only when all earlier ones tie:
//   1. primary:   the base characters. Letters fold case and accents (a, á, à, â, ä, å, ã, A, Ä
//                 all weigh "a"); ligatures and special letters expand: ß = "ss", æ = "ae",
//                 œ = "oe", þ = "th"; ð is d, ø is o, š is s, ž is z, ÿ/ý is y, ƒ is f.
//                 Class order: control characters < blank < punctuation and symbols (ASCII in
//                 byte order, then the cp1252 symbols in byte order) < digits < letters a..z.
//   2. secondary: the accent, per character from left to right:
//                 none < acute < grave < circumflex < diaeresis < tilde < ring < cedilla <
//                 caron < stroke < ligature < sharp s < thorn < hook < ordinal < superscript
//                 < variant (no-break space, soft hyphen).
//   3. tertiary:  letter case, per character: lower case (and uncased) < upper case.
//   4. bytes:     the byte values, so only identical strings compare equal.
// Within each pass a string that is a prefix of the other sorts first.
// Trailing blanks (0x20) never count: dBase keys are blank-padded to the field width, so
// "Abc" and "Abc   " are the same key. Leading and inner blanks count.
//
// Examples: "" < "1" < "a" < "A" < "á" < "Á" < "ä" < "Ä" < "ab" < "b";
//           "Muller" < "Müller" < "Mullers"; "ss" < "ß" < "st"; "ae" < "æ" < "af".
#include <string>
#include <string_view>

namespace engine {

// Negative, zero or positive as a sorts before, equal to, or after b.
// Zero exactly when a and b are byte-identical once trailing blanks are removed.
int Collate(std::string_view a, std::string_view b);

// A byte string whose plain byte order (memcmp, std::string::compare) is the order of Collate:
// sign(Collate(a, b)) == sign(CollationKey(a).compare(CollationKey(b))). For sorting many
// strings, build the keys once.
std::string CollationKey(std::string_view s);
// The same key appended to `out` (for building many keys in one buffer).
void AppendCollationKey(std::string& out, std::string_view s);
// The first bytes of that key, up to `n`, written to `out`; returns how many (fewer than `n`
// when the whole key is shorter). Sorting by a short start of the key and comparing with
// Collate only where two starts tie spares building whole keys.
size_t CollationKeyPrefix(std::string_view s, char* out, size_t n);

// The prefix test of nearest and quick search: true when `key` begins with `prefix`, byte for
// byte (letter case and accents count); trailing blanks of both are ignored, so every key
// begins with the empty (or all-blank) prefix.
bool CollationStartsWith(std::string_view key, std::string_view prefix);

// `s` without its trailing blanks.
std::string_view TrimTrailingBlanks(std::string_view s);

} // namespace engine
