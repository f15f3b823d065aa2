#include "engine/batch_copy.h"

#include "engine/bulk_append.h"

#include <optional>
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
    // Fields alike in name, type and size, in the same order: the records are copied as they
    // stand in the file (deletion mark aside), their memos as texts.
    const bool same_layout = source.layout().fields() == out->layout().fields();
    std::optional<RecordCopier> copier;
    if (same_layout)
        copier.emplace(source.layout(), out->layout(), from);

    source.Post();
    uint32_t back = source.RecNo();
    // The target is new and held here alone: its records go in chunks and its tags are built
    // once at the end. On an error the chunk in hand is still written (and the tags built), so
    // the target holds every record copied before it.
    BulkAppend bulk(out->table(), size_t{4} << 20, IndexWork::Later);
    try {
        for (source.First(); !source.Eof(); source.Next()) {
            if (copier) {
                copier->Append(source.table().RecordBytes(source.RecNo()), source.table(), bulk);
                continue;
            }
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
