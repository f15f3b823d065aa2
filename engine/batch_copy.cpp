#include "engine/batch_copy.h"

#include <vector>

namespace engine {

uint64_t BatchCopy(Session& session, Cursor& source, const std::string& target, const TableDef* layout,
                   bool replace)
{
    TableDef def;
    if (layout)
        def = *layout;
    else
        def.fields = source.layout().fields();
    session.CreateTable(target, def, replace);
    std::unique_ptr<Cursor> out = session.Open(target, ShareMode::Exclusive);

    std::vector<int> from;
    for (const FieldDef& f : out->layout().fields())
        from.push_back(source.layout().Find(f.name));

    source.Post();
    uint32_t back = source.RecNo();
    uint64_t copied = 0;
    for (source.First(); !source.Eof(); source.Next()) {
        out->Append();
        for (size_t i = 0; i < from.size(); ++i)
            if (from[i] >= 0)
                out->SetField(i, source.Field(static_cast<size_t>(from[i])));
        out->Post();
        ++copied;
    }
    if (back == 0 || !source.GotoRecord(back))
        source.First();
    return copied;
}

} // namespace engine
