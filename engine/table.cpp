#include "engine/table.h"

#include "engine/dbf_format.h"
#include "engine/error.h"

#include "engine/lock_ranges.h"
#include "engine/pack.h"
#include "engine/table_files.h"
#include <algorithm>
#include <exception>

namespace engine {
namespace {

constexpr size_t kWindowBytes = 64 * 1024;

uint32_t DateBytes(std::string_view header)
{
    return uint32_t{static_cast<uint8_t>(header[1])} | uint32_t{static_cast<uint8_t>(header[2])} << 8 |
           uint32_t{static_cast<uint8_t>(header[3])} << 16;
}

[[noreturn]] void Damaged(const char* what)
{
    throw Error(std::string("Tabelle beschädigt: ") + what);
}

} // namespace

Table::HeaderLock::HeaderLock(Table& table, LockKind kind) : table_(table)
{
    table_.dbf_->Lock(lock_ranges::kHeader, 1, kind);
}

Table::HeaderLock::~HeaderLock()
{
    try {
        table_.dbf_->Unlock(lock_ranges::kHeader, 1);
    } catch (const std::exception&) {
        // Closing the file releases the lock anyway.
    }
}

Table::Table(Env& env, std::string path, ShareMode mode) : env_(env), path_(std::move(path)), mode_(mode) {}

Table::~Table() = default;

std::unique_ptr<Table> Table::Open(Env& env, const std::string& path, ShareMode mode)
{
    RecoverInterruptedPack(env, path);
    std::unique_ptr<Table> table(new Table(env, path, mode));
    table->OpenFiles();
    return table;
}

void Table::OpenFiles()
{
    // The path may be replaced (pack, re-create) between opening it and taking the open lock;
    // then the lock sits on a file nobody else will see, so open again.
    for (int attempt = 0;; ++attempt) {
        try {
            dbf_ = env_.Open(path_, OpenMode::ReadWrite);
            read_only_ = false;
        } catch (const Error&) {
            if (!env_.Exists(path_))
                throw Error("Tabelle nicht gefunden: " + path_);
            dbf_ = env_.Open(path_, OpenMode::ReadOnly);
            read_only_ = true;
        }
        if (read_only_ && mode_ == ShareMode::Exclusive)
            throw Error("Tabelle ist schreibgeschützt");
        bool exclusive = mode_ == ShareMode::Exclusive;
        if (!dbf_->TryLock(lock_ranges::kOpen, 1, exclusive ? LockKind::Exclusive : LockKind::Shared))
            throw Error(exclusive ? "Tabelle ist in Gebrauch" : "Tabelle ist exklusiv geöffnet");
        FileId now;
        if (env_.IdOf(path_, &now) && now == dbf_->Id())
            break;
        if (attempt == 3)
            throw Error("Tabelle wurde während des Öffnens ersetzt");
    }
    LoadHeader();
    if (layout_->has_memo()) {
        std::string dbt = FindCompanion(env_, path_, ".dbt");
        if (dbt.empty())
            throw Error("Memodatei fehlt: " + CompanionPath(path_, ".dbt"));
        dbt_path_ = dbt;
        auto file = env_.Open(dbt, read_only_ ? OpenMode::ReadOnly : OpenMode::ReadWrite);
        memo_ = std::make_unique<MemoFile>(
            std::move(file), version_ == kVersionDbase3Memo ? MemoKind::Dbase3 : MemoKind::Dbase4);
    }
}

std::string Table::ReadFixedHeader()
{
    std::string h(kFixedHeader, '\0');
    if (dbf_->ReadAt(0, h.data(), h.size()) != h.size())
        Damaged("Kopf unvollständig");
    return h;
}

void Table::LoadHeader()
{
    HeaderLock lock(*this, LockKind::Shared);
    std::string fixed_bytes = ReadFixedHeader();
    DbfHeader fixed = ParseFixedHeader(fixed_bytes);
    date_ = DateBytes(fixed_bytes);
    std::string bytes(fixed.header_length, '\0');
    bytes.resize(dbf_->ReadAt(0, bytes.data(), bytes.size()));
    DbfHeader h = ParseDbfHeader(bytes, dbf_->Size());
    layout_ = std::make_shared<const Layout>(h.fields);
    version_ = h.version;
    language_driver_ = h.language_driver;
    production_index_ = h.production_index;
    header_length_ = h.header_length;
    count_ = h.record_count;
    counter_ = h.change_counter;
    header_deleted_ = h.deleted_count;
    DropCaches();
}

std::string Table::SyncHeaderLocked()
{
    std::string bytes = ReadFixedHeader();
    DbfHeader h = ParseFixedHeader(bytes);
    if (h.header_length != header_length_ || h.record_length != layout_->record_length())
        Damaged("Kopf verändert");
    if (uint64_t{h.header_length} + uint64_t{h.record_count} * h.record_length > dbf_->Size())
        Damaged("Datei kürzer als ihre Datensätze");
    production_index_ = h.production_index;
    date_ = DateBytes(bytes);
    if (h.record_count != count_ || h.change_counter != counter_) {
        count_ = h.record_count;
        counter_ = h.change_counter;
        header_deleted_ = h.deleted_count;
        DropCaches();
        if (hook_)
            hook_->Reload();
    } else if (header_deleted_ && !h.deleted_count) {
        // Another writer cleared the count and has not (yet) written the header that counts
        // its marks: the count held here may be wrong now.
        header_deleted_.reset();
        deleted_ = -1;
    }
    return bytes;
}

void Table::DropCaches()
{
    window_count_ = 0;
    deleted_ = header_deleted_ ? int64_t{*header_deleted_} : -1;
}

void Table::RequireWritable()
{
    if (read_only_)
        throw Error("Tabelle ist schreibgeschützt");
}

uint64_t Table::RecordOffset(uint32_t recno) const
{
    return header_length_ + uint64_t{recno - 1} * layout_->record_length();
}

const char* Table::WindowRecord(uint32_t recno)
{
    if (recno == 0 || recno > count_)
        throw Error("Datensatznummer ungültig: " + std::to_string(recno));
    uint32_t length = layout_->record_length();
    if (recno < window_first_ || recno >= window_first_ + window_count_) {
        uint32_t n = std::max<uint32_t>(1, static_cast<uint32_t>(kWindowBytes / length));
        // Reading backwards, the window ends at the record wanted; a jump (index order) reads
        // only the record, reading on from the window's end (or from the start) reads ahead.
        uint32_t first = recno;
        bool backwards = window_count_ != 0 && recno + 1 == window_first_;
        bool onwards = recno == 1 || (window_count_ != 0 && recno == window_first_ + window_count_);
        if (backwards)
            first = recno >= n ? recno - n + 1 : 1;
        else if (!onwards)
            n = 1;
        n = static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t{count_} - first + 1));
        window_count_ = 0;
        window_.resize(size_t{n} * length);
        // From the file's map where it has one (no system call per record: index orders jump
        // from record to record), else read.
        if (!dbf_->ReadMapped(RecordOffset(first), window_.data(), window_.size()) &&
            dbf_->ReadAt(RecordOffset(first), window_.data(), window_.size()) != window_.size())
            Damaged("Datensätze fehlen");
        window_first_ = first;
        window_count_ = n;
    }
    return window_.data() + size_t{recno - window_first_} * length;
}

Record Table::ReadRecord(uint32_t recno)
{
    const char* bytes = WindowRecord(recno);
    return Record(layout_, std::string(bytes, layout_->record_length()));
}

Record Table::ReadRecordFresh(uint32_t recno)
{
    window_count_ = 0;
    return ReadRecord(recno);
}

bool Table::IsDeleted(uint32_t recno)
{
    return *WindowRecord(recno) == '*';
}

std::string_view Table::RecordBytes(uint32_t recno)
{
    return {WindowRecord(recno), layout_->record_length()};
}

void Table::ForgetDeletedCount()
{
    if (!read_only_) {
        // Cleared in the file too, so that no other open trusts it either.
        const char unknown[8] = {};
        dbf_->WriteAt(kHdrDeletedCount, unknown, sizeof unknown);
    }
    header_deleted_.reset();
    deleted_ = -1;
}

uint32_t Table::DeletedCount()
{
    if (deleted_ < 0) {
        uint32_t n = 0;
        for (uint32_t r = 1; r <= count_; ++r)
            n += IsDeleted(r) ? 1 : 0;
        deleted_ = n;
    }
    return static_cast<uint32_t>(deleted_);
}

std::string Table::ReadMemo(uint32_t block)
{
    if (!memo_)
        throw Error("Memodatei fehlt: " + CompanionPath(path_, ".dbt"));
    return memo_->Read(block);
}

Value Table::FieldValue(const Record& record, size_t field)
{
    if (record.layout().field(field).type != FieldType::Memo)
        return record.Get(field);
    if (const std::string* pending = record.PendingMemo(field))
        return pending->empty() ? Value::Null() : Value::Text(*pending);
    uint32_t block = record.MemoBlock(field);
    if (block == 0)
        return Value::Null();
    std::string text = ReadMemo(block);
    return text.empty() ? Value::Null() : Value::Text(std::move(text));
}

uint32_t Table::CommitRecord(uint32_t recno, const Record* before, Record& after)
{
    RequireWritable();
    if (after.shared_layout() != layout_)
        throw Error("Datensatz gehört zu einer anderen Tabelle");
    HeaderLock lock(*this, LockKind::Exclusive);
    std::string header = SyncHeaderLocked();
    bool append = recno == 0;
    if (append) {
        if (count_ == UINT32_MAX)
            throw Error("Tabelle ist voll");
        recno = count_ + 1;
    } else if (recno > count_) {
        throw Error("Datensatznummer ungültig: " + std::to_string(recno));
    }
    // Memo blocks before the record that points to them.
    for (const auto& [field, text] : after.pending_memos()) {
        if (!text.empty() && !memo_)
            throw Error("Memodatei fehlt: " + CompanionPath(path_, ".dbt"));
        after.SetMemoBlock(field, text.empty() ? 0 : memo_->Append(text));
    }
    after.ClearPendingMemos();
    if (hook_)
        hook_->OnCommit(recno, append ? nullptr : before, after);
    try {
        WriteCommitted(recno, before, after, header);
    } catch (...) {
        // The record or its header did not reach the file: the count is not trusted, and the
        // index, which holds the change, is checked against the table before its next use.
        deleted_ = -1;
        if (hook_)
            hook_->Reload();
        throw;
    }
    return recno;
}

void Table::WriteCommitted(uint32_t recno, const Record* before, const Record& after, std::string& header)
{
    const bool append = recno == count_ + 1;
    // A change of the deletion mark first clears the header's deleted count, so that a crash
    // before the header below is written leaves the count unknown (counted again) rather than
    // wrong.
    const bool was_deleted = !append && before && before->deleted();
    if (after.deleted() != was_deleted && header_deleted_) {
        const char unknown[8] = {};
        dbf_->WriteAt(kHdrDeletedCount, unknown, sizeof unknown);
        header_deleted_.reset();
    }
    // The record before the header that counts it: a crash in between loses only this record.
    std::string bytes = after.bytes();
    if (append)
        bytes.push_back(kFileEnd);
    dbf_->WriteAt(RecordOffset(recno), bytes.data(), bytes.size());
    int64_t deleted = deleted_;
    if (deleted >= 0)
        deleted += (after.deleted() ? 1 : 0) - (was_deleted ? 1 : 0);
    WriteCountedHeader(header, append ? recno : count_, deleted);
    if (hook_)
        hook_->Committed();
    if (recno >= window_first_ && recno < window_first_ + window_count_)
        window_.replace(size_t{recno - window_first_} * layout_->record_length(), layout_->record_length(),
                        after.bytes());
}

uint32_t Table::AppendRecords(RecordChunk& chunk, IndexWork index)
{
    RequireWritable();
    const size_t length = layout_->record_length();
    if (chunk.bytes.size() % length != 0)
        throw Error("Datensatz unvollständig");
    const size_t n = chunk.bytes.size() / length;
    for (const RecordChunk::Memo& m : chunk.memos)
        if (m.record >= n || m.field >= layout_->size() || layout_->field(m.field).type != FieldType::Memo ||
            m.text.empty())
            throw Error("Memo passt nicht zum Datensatz");
    HeaderLock lock(*this, LockKind::Exclusive);
    std::string header = SyncHeaderLocked();
    if (uint64_t{count_} + n > UINT32_MAX)
        throw Error("Tabelle ist voll");
    const uint32_t first = count_ + 1;
    if (n == 0)
        return first;
    // Memo blocks before the records that point to them, in one write.
    if (!chunk.memos.empty()) {
        if (!memo_)
            throw Error("Memodatei fehlt: " + CompanionPath(path_, ".dbt"));
        std::vector<std::string_view> texts;
        texts.reserve(chunk.memos.size());
        for (const RecordChunk::Memo& m : chunk.memos)
            texts.push_back(m.text);
        const std::vector<uint32_t> blocks = memo_->AppendMany(texts);
        for (size_t i = 0; i < blocks.size(); ++i) {
            const RecordChunk::Memo& m = chunk.memos[i];
            const std::string pointer = FormatMemoPointer(blocks[i]);
            chunk.bytes.replace(m.record * length + layout_->offset(m.field), pointer.size(), pointer);
        }
    }
    const bool defer =
        index == IndexWork::Later && mode_ == ShareMode::Exclusive && hook_ && hook_->DeferAppends();
    if (defer)
        index_behind_ = true;
    else if (hook_)
        hook_->OnAppendRecords(first, chunk.bytes, layout_);
    uint32_t deleted = 0;
    for (size_t at = 0; at < chunk.bytes.size(); at += length)
        deleted += chunk.bytes[at] == '*' ? 1 : 0;
    // The records before the header that counts them: a crash in between loses only them.
    chunk.bytes.push_back(kFileEnd);
    try {
        dbf_->WriteAt(RecordOffset(first), chunk.bytes.data(), chunk.bytes.size());
    } catch (...) {
        chunk.bytes.pop_back();
        throw;
    }
    chunk.bytes.pop_back();
    WriteCountedHeader(header, first + static_cast<uint32_t>(n) - 1, deleted_ >= 0 ? deleted_ + deleted : -1);
    if (hook_ && !defer)
        hook_->Committed();
    return first;
}

void Table::CatchUpIndex()
{
    if (!index_behind_)
        return;
    HeaderLock lock(*this, LockKind::Exclusive);
    SyncHeaderLocked();
    if (hook_)
        hook_->CatchUp();
    index_behind_ = false;
}

void Table::DeleteRecords(const std::vector<uint32_t>& recnos)
{
    RequireWritable();
    if (recnos.empty())
        return;
    HeaderLock lock(*this, LockKind::Exclusive);
    std::string header = SyncHeaderLocked();
    // Each record once: a number given twice would be counted twice.
    std::vector<uint32_t> numbers = recnos;
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<std::pair<uint32_t, Record>> live;
    for (uint32_t recno : numbers) {
        if (recno == 0 || recno > count_)
            throw Error("Datensatznummer ungültig: " + std::to_string(recno));
        Record before = ReadRecordFresh(recno);
        if (!before.deleted())
            live.emplace_back(recno, std::move(before));
    }
    if (live.empty())
        return;
    // The index first (a refusal leaves the .dbf as it was); then the header's deleted count
    // is cleared before the first mark changes, so that a crash before the header below leaves
    // it unknown rather than wrong.
    if (hook_)
        hook_->OnDeleteRecords(live);
    const size_t length = layout_->record_length();
    uint32_t marked = 0;
    std::exception_ptr failure;
    try {
        if (header_deleted_) {
            const char unknown[8] = {};
            dbf_->WriteAt(kHdrDeletedCount, unknown, sizeof unknown);
            header_deleted_.reset();
        }
        for (const auto& [recno, before] : live) {
            const char mark = '*';
            dbf_->WriteAt(RecordOffset(recno), &mark, 1);
            ++marked;
            if (recno >= window_first_ && recno < window_first_ + window_count_)
                window_[size_t{recno - window_first_} * length] = mark;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (marked > 0) {
        // The marks written so far are the change: the header counts them (a failure here
        // leaves the count unknown, as after a crash). After a failure the index is not told
        // the change is complete (below).
        try {
            WriteCountedHeader(header, count_, deleted_ >= 0 ? deleted_ + marked : -1);
            if (hook_ && !failure)
                hook_->Committed();
        } catch (...) {
            deleted_ = -1; // the marks are written, the header's count is not
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure) {
        // The index holds the deletes of records whose marks may not be written: it is checked
        // against the table before its next use.
        if (hook_)
            hook_->Reload();
        std::rethrow_exception(failure);
    }
}

void Table::Undelete(uint32_t recno)
{
    if (!TryLockRecord(recno))
        throw Error("Datensatz gesperrt");
    try {
        Record before = ReadRecordFresh(recno);
        if (before.deleted()) {
            Record after = before;
            after.set_deleted(false);
            CommitRecord(recno, &before, after);
        }
    } catch (...) {
        UnlockRecord(recno);
        throw;
    }
    UnlockRecord(recno);
}

bool Table::TryLockRecord(uint32_t recno)
{
    RequireWritable();
    return dbf_->TryLock(lock_ranges::Record(recno), 1, LockKind::Exclusive);
}

void Table::UnlockRecord(uint32_t recno)
{
    dbf_->Unlock(lock_ranges::Record(recno), 1);
}

bool Table::Refresh()
{
    HeaderLock lock(*this, LockKind::Shared);
    return RefreshLocked();
}

bool Table::ChangedElsewhere()
{
    HeaderLock lock(*this, LockKind::Shared);
    DbfHeader h = ParseFixedHeader(ReadFixedHeader());
    return h.record_count != count_ || h.change_counter != counter_;
}

uint32_t Table::CounterInFile()
{
    char c[4];
    if (!dbf_->ReadMapped(kHdrChangeCounter, c, sizeof c) &&
        dbf_->ReadAt(kHdrChangeCounter, c, sizeof c) != sizeof c)
        Damaged("Kopf unvollständig");
    return GetLE32(std::string_view(c, sizeof c), 0);
}

bool Table::RefreshLocked()
{
    uint32_t counter = counter_;
    uint32_t count = count_;
    SyncHeaderLocked();
    DropCaches(); // tools that do not count changes may have rewritten records in place
    return counter != counter_ || count != count_;
}

void Table::Flush()
{
    if (hook_)
        hook_->Flush();
}

void Table::Sync()
{
    Flush();
    if (read_only_)
        return;
    dbf_->Sync();
    if (memo_)
        memo_->file().Sync();
}

void Table::SetProductionIndexFlag(bool on)
{
    RequireWritable();
    HeaderLock lock(*this, LockKind::Exclusive);
    std::string header = SyncHeaderLocked();
    header[kHdrProductionIndex] = on ? 1 : 0;
    WriteCountedHeader(header, count_, deleted_);
    production_index_ = on;
}

void Table::CountChangeLocked()
{
    RequireWritable();
    std::string header = ReadFixedHeader(); // the caller has this open's view up to date
    WriteCountedHeader(header, count_, deleted_);
}

void Table::WriteCountedHeader(std::string& header, uint32_t count, int64_t deleted)
{
    const std::optional<uint32_t> known =
        deleted >= 0 ? std::optional<uint32_t>(static_cast<uint32_t>(deleted)) : std::nullopt;
    StampFixedHeader(header, count, counter_ + 1, Today(), known);
    dbf_->WriteAt(0, header.data(), header.size());
    // This open's view follows only once the header is in the file.
    count_ = count;
    ++counter_;
    deleted_ = deleted;
    header_deleted_ = known;
    date_ = DateBytes(header);
}

void Table::Pack()
{
    if (mode_ != ShareMode::Exclusive)
        throw Error("Packen nur bei exklusiv geöffneter Tabelle");
    RequireWritable();
    Packer(*this).Run();
}

} // namespace engine
