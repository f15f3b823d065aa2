#pragma once
// Exact key look-ups in the reference tables and the thesaurus, shared by the rebuild and the
// extended-information import.
//
// A value "is" a key of a reference table when the key search on the table's index
// (Cursor::FindKey) finds it: the collation's equality, which is byte identity once trailing
// blanks are removed (letter case and accents count). Values are cut to the key field's width
// (Fit) before they are searched, compared or stored, so a value longer than the field finds the
// row it was stored as and is not added again.
#include "engine/cursor.h"
#include "engine/session.h"

#include <memory>
#include <string>
#include <string_view>

class ReferenceKeys {
public:
    // Opens a reference table shared, ordered by its key tag (tag names compare case-blind).
    // Throws engine::Error when the table cannot be opened or has no such tag.
    static std::unique_ptr<engine::Cursor> Open(engine::Session& session, const std::string& path,
                                                const std::string& tag);

    // A text field's value as text; "" for an empty (null) field.
    static std::string Text(engine::Cursor& cursor, size_t field);

    // `text` as field `field` of the cursor's table would store it: cut to the field's width,
    // trailing blanks dropped.
    static std::string Fit(const engine::Cursor& cursor, size_t field, std::string_view text);

    // The collation's equality of two keys.
    static bool Same(std::string_view a, std::string_view b);
};
