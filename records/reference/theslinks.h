#pragma once
// The rows of the thesaurus as the thesaurus editor changes them, without widgets.
//
// A row links a keyword (SCHLAGW) to a broader (OBER) and a narrower term (UNTER); a keyword may
// have many rows. The editor adds a row for a keyword with both terms empty and the user fills them
// in. What is written is kept sound:
//  - a row without a keyword is never added or posted;
//  - a row equal to another row (keyword, broader and narrower term) is refused when posted;
//  - rows the editor added or changed whose terms are both empty are removed when it closes
//    (RemoveUnfilled).
#include "platform/ttable.h"

#include <QString>

#include <cstdint>
#include <vector>

class ThesaurusLinks {
public:
    // The thesaurus rows of a keyword, as (broader, narrower) pairs in record order.
    struct Link {
        QString broader;
        QString narrower;
        bool operator==(const Link&) const = default;
    };

    // Appends and posts a row for `keyword` with empty terms and returns its record number; 0 and
    // nothing written when the keyword is empty.
    static uint32_t Add(TTable& thesaurus, const QString& keyword);
    // Deletes the current row; false when the table shows none.
    static bool Remove(TTable& thesaurus);

    // The check before a post of the thesaurus table (its BeforePost): throws engine::Error
    // "Schlagwort fehlt." for a row without a keyword and "Diese Verknüpfung ist bereits
    // vorhanden." for a row with a term that equals another row in all three fields.
    static void CheckRow(TTable& thesaurus);

    // Deletes the rows among `added` that still have both terms empty. The table ends on the row
    // it was on when that row is still there.
    static void RemoveUnfilled(TTable& thesaurus, const std::vector<uint32_t>& added);

    // The links of `keyword` (trailing blanks do not count; letter case does).
    static std::vector<Link> LinksOf(TTable& thesaurus, const QString& keyword);
};
