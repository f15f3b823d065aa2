#include "records/reference/referencekeys.h"

#include "engine/collation.h"
#include "engine/value.h"

std::unique_ptr<engine::Cursor> ReferenceKeys::Open(engine::Session& session, const std::string& path,
                                                    const std::string& tag)
{
    // A reference table's one tag keys the field of its name; expected, so that an index whose
    // tag list was lost is rebuilt with it.
    return session.Open(path, engine::ShareMode::Shared, tag, {{tag, tag, 0}});
}

std::string ReferenceKeys::Text(engine::Cursor& cursor, size_t field)
{
    engine::Value v = cursor.Field(field);
    return v.IsNull() ? std::string() : v.AsText();
}

std::string ReferenceKeys::Fit(const engine::Cursor& cursor, size_t field, std::string_view text)
{
    return std::string(
        engine::TrimTrailingBlanks(engine::CutToWidth(text, cursor.layout().field(field).width)));
}

bool ReferenceKeys::Same(std::string_view a, std::string_view b)
{
    return engine::Collate(a, b) == 0;
}
