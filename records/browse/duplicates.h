#pragma once
// The search for two records with the same title (TITEL and TITEL1, compared exactly): it walks
// the TITEL order from the current record on. Equal keys stand together in an index, but records
// of one TITEL stand in record-number order whatever their TITEL1, so within each run of equal
// TITEL every TITEL1 is compared with every earlier one, not only with its neighbour.
#include "platform/ttable.h"

#include <functional>

class TitleDuplicateSearch {
public:
    static constexpr int kProgressEvery = 25; // records between two progress calls

    enum class Result { Found, NotFound, Aborted };

    // Called after every kProgressEvery records with the number of calls so far (1, 2, ...);
    // returning false ends the search at once (nothing of the table is touched afterwards).
    using Progress = std::function<bool(int calls)>;

    // Orders `table` by TITEL and searches. Found: the table stands on the later record of the
    // first pair found. NotFound: at the end of the table. Aborted: where the search stopped.
    static Result Run(TTable& table, const Progress& progress);
};
