#pragma once
// The two selects of the reference list, as typed calls with parameters (no query text):
// the substring search over one reference table and the related terms of a keyword in the
// thesaurus.
//
// Both read the table once through a cursor in record order and hand back values, not rows:
// cp1252 byte strings without trailing blanks, never empty, each value once, sorted by the
// collation of DBWINUS0 (engine/collation.h). The parameters are plain text: no character of
// them has a meaning of its own ("%", "_", quotes and backslashes are matched as themselves).
// Letter case and accents count, as in every comparison of the system.
//
// Errors (missing table, unknown field) throw engine::Error; nothing is returned then.
#include "engine/session.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The values of `field` in `table` that contain `text` anywhere (byte for byte). An empty text
// is contained in every value. A text longer than the field, once its trailing blanks are
// removed, matches nothing.
std::vector<std::string> SelectContaining(Session& session, const std::string& table, std::string_view field,
                                          std::string_view text);

enum class RelatedTerms { Narrower, Broader };

// The terms the thesaurus relates to `term` (fields SCHLAGW, OBER, UNTER; equality ignores
// trailing blanks only). Narrower: the keyword of every row whose OBER is the term, and the
// UNTER of every row whose keyword is the term. Broader: the keyword of every row whose UNTER
// is the term, and the OBER of every row whose keyword is the term. A row that names the term in
// both ways gives only its first kind, as the list shows it. An empty term has no relations.
std::vector<std::string> SelectRelatedTerms(Session& session, const std::string& thesaurus,
                                            std::string_view term, RelatedTerms direction);

} // namespace engine
