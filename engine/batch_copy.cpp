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
    // Fields alike in name, type and size, in the same order: the records are copied as they
    // stand in the file (deletion mark aside), their memos as texts.
    const bool same_layout = source.layout().fields() == out->layout().fields();
    const Layout& in = source.layout();
    std::vector<size_t> memo_fields;
    for (size_t f = 0; f < in.size(); ++f)
        if (in.field(f).type == FieldType::Memo)
            memo_fields.push_back(f);

    source.Post();
    uint32_t back = source.RecNo();
    // The target is new and held here alone: its records go in chunks and its tags are built
    // once at the end. On an error the chunk in hand is still written (and the tags built), so
    // the target holds every record copied before it.
    BulkAppend bulk(out->table(), size_t{4} << 20, IndexWork::Later);
    std::vector<uint32_t> blocks(memo_fields.size());
    try {
        for (source.First(); !source.Eof(); source.Next()) {
            if (same_layout) {
                const std::string_view bytes = source.table().RecordBytes(source.RecNo());
                for (size_t m = 0; m < memo_fields.size(); ++m)
                    blocks[m] = ParseMemoPointer(
                        bytes.substr(in.offset(memo_fields[m]), in.field(memo_fields[m]).width));
                bulk.AddBytes(bytes)[0] = ' ';
                for (size_t m = 0; m < memo_fields.size(); ++m)
                    if (blocks[m] != 0)
                        bulk.SetMemo(memo_fields[m], source.table().ReadMemo(blocks[m]));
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
