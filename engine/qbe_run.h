#pragma once
// Runs a QBE text (qbe_parser.h) on the table it names and copies the answer into a new table:
// the engine's query service behind the query builder's data set.
#include "engine/session.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct QbeRunOptions {
    bool blank_as_zero = false; // an empty integer field counts as 0 in comparisons
};

struct QbeAnswer {
    std::string source;           // the table the query ran on, as its file was found
    std::vector<uint32_t> recnos; // the source records in the answer, in record order
};

// In this order:
//  1. Reads the text, opens its table shared and binds the query to the table's fields; `<`
//     and `>` on text compare by the DBWINUS0 collation (engine/collation.h). A failure here
//     (a text outside the subset, a missing table or field) changes nothing on disk.
//  2. Only when `answer` is not empty: deletes the table of that name with its companion files
//     (none is fine; one that anybody has open is an error, and nothing is changed).
//  3. Scans the table in record order; every record that is not deleted and meets one example
//     row is taken once.
//  4. With an `answer`: writes the records taken into a new table beside it, then renames that
//     table to `answer` (".dbf" added when the name has no extension). Its fields are the
//     checked fields with the source's definitions in the query's order, its language driver
//     DBWINUS0, without index tags; every field keeps its bytes (nulls stay null), memos are
//     copied byte for byte. An empty answer gives an empty table.
// Throws engine::Error. A failure in 3 or 4 removes the new table, so no answer table is left
// (the old one is gone since step 2). On return and on failure no table is left open.
QbeAnswer RunQbe(Session& session, std::string_view text, const std::string& answer,
                 const QbeRunOptions& options = {});

} // namespace engine
