/*
 * Packs records end to end into one byte buffer and hands it to the table a chunk at a time. Memo
 * texts wait in a separate list, tied to their record by its number in the chunk, which is its
 * byte position divided by the record length. Records come in through Add, AddBytes or AddBlank;
 * SetMemo then works on the last one, and a closing Flush writes the rest. RecordCopier sits on
 * top and feeds records of another table through AddBytes or AddBlank.
 */
#include "engine/bulk_append.h"

#include "engine/error.h"

#include <algorithm>
#include <cstring>

namespace engine {

// The chunk size is rounded down to whole records: 4 MiB with 100-byte records gives 41943 of
// them. A record longer than chunk_bytes still gets a chunk of its own.
BulkAppend::BulkAppend(Table& table, size_t chunk_bytes, IndexWork index)
    : table_(table), index_(index), length_(table.layout()->record_length()),
      chunk_records_(std::max<size_t>(1, chunk_bytes / length_)), blank_(Record(table.layout()).bytes())
{
    const Layout& layout = *table.layout();
    for (size_t f = 0; f < layout.size(); ++f)
        if (layout.field(f).type == FieldType::Memo)
            memo_fields_.push_back(f);
    // One buffer for the whole run (its pages are touched once, not once per chunk); the file
    // end mark goes behind the records.
    chunk_.bytes.reserve(std::min(chunk_records_ * length_, size_t{64} << 20) + 1);
}

BulkAppend::~BulkAppend()
{
    // Records still in the chunk are not written here; only the index is brought up to the chunks
    // already in the table. An exception must not leave a destructor, least of all while another
    // one is unwinding.
    if (index_ == IndexWork::Later) {
        try {
            table_.CatchUpIndex();
        } catch (const std::exception&) {
        }
    }
}

void BulkAppend::MakeRoom()
{
    if (chunk_.bytes.size() >= chunk_records_ * length_)
        WriteChunk();
}

void BulkAppend::Add(Record record)
{
    // Compares the layout objects themselves, not their fields: a record from NewRecord passes,
    // one with an equal but separate layout does not.
    if (record.shared_layout() != table_.layout())
        throw Error("Datensatz gehört zu einer anderen Tabelle");
    // Taken before the bytes are appended, so it is the new record's start: at 300 with length 100
    // the record has number 3.
    const size_t at = chunk_.bytes.size();
    const uint32_t index = static_cast<uint32_t>(at / length_);
    chunk_.bytes += record.bytes();
    const Layout& layout = *table_.layout();
    for (const auto& [field, text] : record.pending_memos()) {
        if (text.empty())
            std::fill_n(chunk_.bytes.begin() + static_cast<long>(at + layout.offset(field)),
                        layout.field(field).width, ' ');
        else
            chunk_.memos.push_back({index, static_cast<uint32_t>(field), text});
    }
    // Written with this record in it, so that callers which track the records not yet written
    // may take a moved written() as "everything handed over is in the table".
    MakeRoom();
}

char* BulkAppend::AddBytes(std::string_view bytes)
{
    // Positions are computed as multiples of length_, so a piece of another length would shift the
    // records after it.
    if (bytes.size() != length_)
        throw Error("Datensatz unvollständig");
    MakeRoom();
    const size_t at = chunk_.bytes.size();
    chunk_.bytes += bytes;
    const Layout& layout = *table_.layout();
    // The copied pointers name memo blocks of the table the bytes came from, so they are blanked
    // until SetMemo supplies texts.
    for (size_t f : memo_fields_)
        std::fill_n(chunk_.bytes.begin() + static_cast<long>(at + layout.offset(f)), layout.field(f).width,
                    ' ');
    return chunk_.bytes.data() + at;
}

char* BulkAppend::AddBlank()
{
    MakeRoom();
    const size_t at = chunk_.bytes.size();
    chunk_.bytes += blank_;
    return chunk_.bytes.data() + at;
}

void BulkAppend::SetMemo(size_t field, std::string text)
{
    // Also the case after an Add that filled the chunk: that record is already written and can
    // take no memo here.
    if (chunk_.bytes.empty())
        throw Error("Kein Datensatz für das Memo");
    if (field >= table_.layout()->size() || table_.layout()->field(field).type != FieldType::Memo)
        throw Error("Feld ist kein Memofeld");
    // The last record's number: 400 bytes at length 100 give 3.
    const uint32_t index = static_cast<uint32_t>(chunk_.bytes.size() / length_ - 1);
    const Layout& layout = *table_.layout();
    std::fill_n(chunk_.bytes.begin() + static_cast<long>(index * length_ + layout.offset(field)),
                layout.field(field).width, ' ');
    // The last record's memos are the last ones in the list.
    for (auto it = chunk_.memos.end(); it != chunk_.memos.begin() && (it - 1)->record == index;) {
        --it;
        if (it->field == field) {
            // A second call for the same field replaces the first text. The erase makes the
            // iterator invalid, so the loop ends at once.
            chunk_.memos.erase(it);
            break;
        }
    }
    // An empty text adds no entry; with the pointer blanked above, the record has no memo.
    if (!text.empty())
        chunk_.memos.push_back({index, static_cast<uint32_t>(field), std::move(text)});
}

void BulkAppend::WriteChunk()
{
    if (chunk_.bytes.empty())
        return;
    const uint64_t n = chunk_.bytes.size() / length_;
    try {
        table_.AppendRecords(chunk_, index_);
    } catch (...) {
        // A failed chunk is dropped and not counted, so a Flush after the error, as BatchCopy
        // makes it, does not write it a second time.
        chunk_.Clear();
        throw;
    }
    chunk_.Clear();
    written_ += n;
}

void BulkAppend::Flush()
{
    WriteChunk();
    if (index_ == IndexWork::Later)
        table_.CatchUpIndex();
}

RecordCopier::RecordCopier(const Layout& source, const Layout& target, const std::vector<int>& from)
    : whole_(source.fields() == target.fields())
{
    if (from.size() != target.size())
        throw Error("Felder passen nicht zur Tabelle");
    for (size_t i = 0; i < from.size(); ++i) {
        const size_t f = static_cast<size_t>(from[i]);
        // An entry of -1, a source field that is missing, is refused here; BatchCopy passes its
        // list only for equal layouts.
        if (from[i] < 0 || f >= source.size() || source.field(f).type != target.field(i).type ||
            source.field(f).width != target.field(i).width)
            throw Error("Felder passen nicht zur Tabelle");
        if (target.field(i).type == FieldType::Memo) {
            // Memo fields stay out of the runs because their pointers hold only in the source's
            // memo file.
            memos_.push_back({i, source.offset(f), source.field(f).width});
            continue;
        }
        // A field extends the last run only if it follows directly on both sides. Widths 10, 5 and
        // 8 at target offsets 1, 11, 16 and source offsets 1, 11, 30 give two runs: 15 bytes from
        // 1 to 1, and 8 bytes from 30 to 16.
        const size_t to = target.offset(i), at = source.offset(f), width = target.field(i).width;
        if (!runs_.empty() && runs_.back().to + runs_.back().length == to &&
            runs_.back().from + runs_.back().length == at)
            runs_.back().length += width;
        else
            runs_.push_back({to, at, width});
    }
    blocks_.resize(memos_.size());
    texts_.resize(memos_.size());
}

void RecordCopier::Append(std::string_view bytes, Table& source, BulkAppend& out)
{
    // The memo pointers before anything else is read through the source; the memos before the
    // record is added, so that a memo that cannot be read leaves no copy without it.
    for (size_t m = 0; m < memos_.size(); ++m)
        blocks_[m] = ParseMemoPointer(bytes.substr(memos_[m].offset, memos_[m].width));
    // Block 0 means no memo.
    for (size_t m = 0; m < memos_.size(); ++m)
        texts_[m] = blocks_[m] != 0 ? source.ReadMemo(blocks_[m]) : std::string();
    if (whole_) {
        // Byte 0 is the deletion mark; a blank makes the copy a live record even if the source
        // record was deleted.
        out.AddBytes(bytes)[0] = ' ';
    } else {
        // The blank record is already marked as not deleted, and the runs cover field bytes only.
        char* record = out.AddBlank();
        for (const Run& r : runs_)
            std::memcpy(record + r.to, bytes.data() + r.from, r.length);
    }
    // Comes last because SetMemo acts on the newest record. AddBytes and AddBlank write a full
    // chunk before they add, so that record is still in the buffer.
    for (size_t m = 0; m < memos_.size(); ++m)
        if (blocks_[m] != 0)
            out.SetMemo(memos_[m].to, std::move(texts_[m]));
}

} // namespace engine
