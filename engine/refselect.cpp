/*
 * Answers two lookups by walking a whole table with a cursor and testing each row on its
 * blank-trimmed text. Matches are gathered as they come, repeats and empty values included;
 * Distinct runs last and settles order and uniqueness. The cursor is opened per call and closed on
 * return.
 */
#include "engine/refselect.h"

#include "engine/collation.h"
#include "engine/error.h"

#include <algorithm>
#include <utility>

namespace engine {
namespace {

// Null becomes an empty string, so callers compare without a null case and Distinct drops it
// later.
std::string TextOf(Cursor& c, size_t field)
{
    Value v = c.Field(field);
    return v.IsNull() ? std::string() : std::string(TrimTrailingBlanks(v.AsText()));
}

// Sorted by collation, each value once, empty values left out.
std::vector<std::string> Distinct(std::vector<std::string> values)
{
    std::erase_if(values, [](const std::string& v) { return v.empty(); });
    // The key is stored beside its value, so sorting compares ready keys instead of building them
    // anew per comparison.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(values.size());
    for (std::string& v : values)
        keyed.emplace_back(CollationKey(v), std::move(v));
    std::sort(keyed.begin(), keyed.end());
    // Equal collation keys mean byte-identical values (the collation's last pass is the bytes).
    keyed.erase(std::unique(keyed.begin(), keyed.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                keyed.end());
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (auto& [key, value] : keyed)
        out.push_back(std::move(value));
    return out;
}

// visit reads the current row through this same cursor, so it must not move it.
template <class Visit> void ScanAll(Cursor& c, Visit visit)
{
    c.SetIndexTag({});
    for (c.First(); c.RecNo() != 0 && !c.Eof(); c.Next())
        visit();
}

} // namespace

std::vector<std::string> SelectContaining(Session& session, const std::string& table, std::string_view field,
                                          std::string_view text)
{
    std::unique_ptr<Cursor> c = session.Open(table);
    size_t f = c->layout().IndexOf(field);
    std::string_view needle = TrimTrailingBlanks(text);
    // Comes after IndexOf, so an unknown field still throws when the text is too long.
    if (needle.size() > c->layout().field(f).width)
        return {};
    std::vector<std::string> found;
    ScanAll(*c, [&] {
        std::string v = TextOf(*c, f);
        if (v.find(needle) != std::string::npos)
            found.push_back(std::move(v));
    });
    return Distinct(std::move(found));
}

std::vector<std::string> SelectRelatedTerms(Session& session, const std::string& thesaurus,
                                            std::string_view term, RelatedTerms direction)
{
    std::string_view x = TrimTrailingBlanks(term);
    // Without this exit, an empty term would equal every blank OBER or UNTER.
    if (x.empty())
        return {};
    std::unique_ptr<Cursor> c = session.Open(thesaurus);
    size_t keyword = c->layout().IndexOf("SCHLAGW");
    size_t broader = c->layout().IndexOf("OBER");
    size_t narrower = c->layout().IndexOf("UNTER");
    // Narrower: OBER = X gives SCHLAGW, else SCHLAGW = X gives UNTER; broader the other way.
    size_t pointing = direction == RelatedTerms::Narrower ? broader : narrower;
    size_t onward = direction == RelatedTerms::Narrower ? narrower : broader;
    std::vector<std::string> found;
    ScanAll(*c, [&] {
        // With SCHLAGW Hund, OBER Tier, UNTER Dackel, Narrower gives Hund for Tier and Dackel for
        // Hund.
        if (TextOf(*c, pointing) == x)
            found.push_back(TextOf(*c, keyword));
        else if (TextOf(*c, keyword) == x)
            found.push_back(TextOf(*c, onward));
    });
    return Distinct(std::move(found));
}

} // namespace engine
