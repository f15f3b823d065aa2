#include "engine/batch_copy.h"

#include "engine/bulk_append.h"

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
    // The records go to the target in chunks; on an error the chunk in hand is still written,
    // so the target holds every record copied before it.
    BulkAppend bulk(out->table());
    try {
        for (source.First(); !source.Eof(); source.Next()) {
            Record record = bulk.NewRecord();
            for (size_t i = 0; i < from.size(); ++i)
                if (from[i] >= 0)
                    record.Set(i, source.Field(static_cast<size_t>(from[i])));
            bulk.Add(std::move(record));
        }
        bulk.Flush();
    } catch (const Error&) {
        bulk.Flush();
        throw;
    }
    const uint64_t copied = bulk.written();
    if (back == 0 || !source.GotoRecord(back))
        source.First();
    return copied;
}

} // namespace engine
