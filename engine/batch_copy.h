#pragma once
// Batch copy: the records a cursor shows, in its order, into a new table.
#include "engine/cursor.h"
#include "engine/layout.h"
#include "engine/session.h"

#include <cstdint>
#include <string>

namespace engine {

// Creates the table `target` with `layout` (nullptr: the source's fields, no tags, the engine's
// language driver) and copies every visible record of `source` into it. Fields are matched by
// name (case-blind); a target field without a source field stays null; values go through the
// usual field rules (text cut to width, nulls stay null); memos are copied byte for byte.
// `replace` as Session::CreateTable. The source is left on the record it was on (posting a
// pending edit first). Returns the number of records copied. On an error the target holds the
// records copied so far.
uint64_t BatchCopy(Session& session, Cursor& source, const std::string& target,
                   const TableDef* layout = nullptr, bool replace = false);

} // namespace engine
