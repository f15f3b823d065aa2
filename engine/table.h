#pragma once
// One open of a dBase table: its .dbf, its .dbt when it has memo fields, its locks.
//
// Every open is its own lock holder (its own open file description), so two opens in one process
// conflict like two processes. A Table is used by one thread.
//
// Changes: every change of a record goes through CommitRecord, the one place where its memo
// blocks, the index (IndexHook), the record and the header are written, in that order, under the
// header lock. The record count is re-read from the file under that lock, so appends of several
// processes never collide; the header's change counter tells other opens to reload (Refresh).
// The engine writes through to the file: when CommitRecord returns, everything is in the OS.
// Writers of many new records use AppendRecords (through engine/bulk_append.h), which passes
// the same points once for a whole chunk of records.
//
// Reads: records are read through a small read-ahead window (filled ahead only while records
// are read in order; a jump reads just the record) that holds until the next commit of this open
// or Refresh; the window is filled from the .dbf's memory map where it has one (File::ReadMapped),
// so a jump costs no system call; the record count and deleted count are those of the last look at the header
// (open, own commit, Refresh).
#include "engine/env.h"
#include "engine/index_hook.h"
#include "engine/layout.h"
#include "engine/memo_file.h"
#include "engine/record.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class ShareMode { Shared, Exclusive };

// Records to append together, as a writer that copies records builds them: their bytes back to
// back (record_length() each, deletion mark first) and the memo texts to store for them. The
// pointer bytes of a memo field named here are set to its new block when the chunk is written;
// the pointers of other memo fields are written as they stand.
struct RecordChunk {
    struct Memo {
        uint32_t record; // from 0, within the chunk
        uint32_t field;
        std::string text; // not empty
    };
    std::string bytes;
    std::vector<Memo> memos;
    void Clear()
    {
        bytes.clear();
        memos.clear();
    }
};

// When appended records reach the production index: with each append (Now), or, for a writer
// that holds the table exclusively, once at the end (Later: the index lags behind until
// Table::CatchUpIndex builds every tag from the records; until then it counts as not matching
// the table, so a read through it repairs it first and a crash leaves an index that the next
// open rebuilds).
enum class IndexWork { Now, Later };

class Table {
public:
    // Opens the table file at `path` (exact name; Session resolves names). Finishes a pack that
    // a crash interrupted. Throws engine::Error: "Tabelle ist exklusiv geöffnet" (shared open
    // while another holds it exclusively), "Tabelle ist in Gebrauch" (exclusive open while
    // anyone else has it open), "Memodatei fehlt: ...", or the damage found in the files.
    static std::unique_ptr<Table> Open(Env& env, const std::string& path, ShareMode mode);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    Env& env() { return env_; }
    const std::string& path() const { return path_; }
    ShareMode share_mode() const { return mode_; }
    bool read_only() const { return read_only_; }
    const std::shared_ptr<const Layout>& layout() const { return layout_; }
    uint8_t version() const { return version_; }
    uint8_t language_driver() const { return language_driver_; }
    bool production_index() const { return production_index_; }
    uint32_t change_counter() const { return counter_; }
    // The header's last-update date (bytes 1..3, little-endian) as last read or written.
    uint32_t update_date() const { return date_; }
    // The .dbf's size and modification time now (nanoseconds).
    uint64_t FileSize() { return dbf_->Size(); }
    int64_t FileModified() { return dbf_->ModifiedTime(); }

    // Records in the file, deleted ones included; and how many of them are deleted.
    uint32_t RecordCount() const { return count_; }
    uint32_t DeletedCount();
    // Drops the deleted count the header gives, here and in the file (another program may have
    // changed deletion marks without it): the next DeletedCount reads the marks. Called under
    // the exclusive header lock.
    void ForgetDeletedCount();

    // Record recno (1..RecordCount()). ReadRecordFresh bypasses the read window (for a record
    // just locked). Throw engine::Error for a number out of range or a short file.
    Record ReadRecord(uint32_t recno);
    Record ReadRecordFresh(uint32_t recno);
    bool IsDeleted(uint32_t recno);
    // The bytes of record recno (deletion mark first) without copying them; valid until the
    // next read or change through this open. Throws as ReadRecord.
    std::string_view RecordBytes(uint32_t recno);

    // A field's value, memo fields included (their pending text, else the .dbt's).
    Value FieldValue(const Record& record, size_t field);
    std::string ReadMemo(uint32_t block);

    // The one place every change of a record passes. recno 0 appends (the new number is
    // returned); otherwise record recno is replaced. `before` is the record as it stands in the
    // file (nullptr for an append). Pending memos of `after` are written to new blocks and its
    // pointers set. The caller holds the record's lock for a replace. Throws engine::Error
    // (read-only table, full disk, index refusal); then the .dbf's records and header are as
    // before.
    uint32_t CommitRecord(uint32_t recno, const Record* before, Record& after);

    // Appends records given as bytes (RecordChunk) together, as one change: their memo blocks,
    // the index changes (in key order), the records in one write and the header once, under one
    // hold of the header lock. Returns the number of the first; their memo pointers are set in
    // chunk.bytes. A crash on the way loses all of them and nothing else; another open sees none
    // of them until the header counts them all. Throws as CommitRecord. With IndexWork::Later on an exclusive
    // open the index is left behind (see IndexWork); on a shared open, or when the index cannot lag, it is
    // changed as with Now.
    uint32_t AppendRecords(RecordChunk& chunk, IndexWork index = IndexWork::Now);
    // Brings an index left behind by AppendRecords level with the table (nothing when none
    // was). Throws engine::Error; the index then still counts as not matching.
    void CatchUpIndex();

    // Sets the deletion mark of records this open holds locked, as one change: under one hold
    // of the header lock the index changes of all of them (IndexHook::OnDeleteRecords), the
    // marks, then the header once. Records already deleted are passed over. Throws as
    // CommitRecord: a refusal of the index leaves the .dbf as it was; a failed mark write
    // leaves the marks before it (the header then counts them). A crash on the way leaves
    // each record whole, deleted or not, and the header's deleted count unknown (counted
    // again), never wrong.
    void DeleteRecords(const std::vector<uint32_t>& recnos);

    // Clears the deletion mark of record recno (locks it for the moment). Throws
    // "Datensatz gesperrt" when another holds it.
    void Undelete(uint32_t recno);

    // Record locks of this open (exclusive, non-blocking).
    bool TryLockRecord(uint32_t recno);
    void UnlockRecord(uint32_t recno);

    // Holds the header lock while alive; exclusive for writing, shared for reading.
    class HeaderLock {
    public:
        HeaderLock(Table& table, LockKind kind);
        ~HeaderLock();
        HeaderLock(const HeaderLock&) = delete;
        HeaderLock& operator=(const HeaderLock&) = delete;

    private:
        Table& table_;
    };

    // Looks at the header again; true when another session changed the table since (its
    // caches are dropped and the index hook reloads).
    bool Refresh();
    // Only reads the header's change counter and record count: true when another session
    // changed the table since this open last looked. Changes nothing here (no cache dropped).
    bool ChangedElsewhere();
    // The same for a caller that already holds the header lock (shared or exclusive).
    bool RefreshLocked();
    // The header's change counter as the file holds it now (one read, no lock).
    uint32_t CounterInFile();
    // Under the exclusive header lock: the header's change counter moved on, so that every other
    // open re-reads the table and its index.
    void CountChangeLocked();
    // Hands everything written to the OS (FlushTable). Sync also waits for the disk.
    void Flush();
    void Sync();

    // Removes deleted records and unused memo blocks; needs an exclusive open. The new files
    // replace the old ones only when complete (engine/FORMAT.md); then the index hook rebuilds.
    void Pack();

    // Sets or clears header byte 28 (a production index exists), under the header lock.
    void SetProductionIndexFlag(bool on);
    void SetIndexHook(std::unique_ptr<IndexHook> hook) { hook_ = std::move(hook); }
    IndexHook* index_hook() { return hook_.get(); }

private:
    friend class Packer;
    Table(Env& env, std::string path, ShareMode mode);
    void OpenFiles();
    void LoadHeader();
    std::string ReadFixedHeader();
    // Under the header lock: takes the header from the file; drops caches when others changed it.
    std::string SyncHeaderLocked();
    // Under the exclusive header lock: the header written with the next change counter, `count`
    // records and `deleted` of them deleted (-1: not known), then this open's view set to match.
    void WriteCountedHeader(std::string& header, uint32_t count, int64_t deleted);
    void DropCaches();
    // CommitRecord's writes once the index holds the change: the record, then its header.
    void WriteCommitted(uint32_t recno, const Record* before, const Record& after, std::string& header);
    void RequireWritable();
    uint64_t RecordOffset(uint32_t recno) const;
    // The bytes of record recno inside the read window (loaded as needed).
    const char* WindowRecord(uint32_t recno);

    Env& env_;
    std::string path_;
    ShareMode mode_;
    bool read_only_ = false;
    std::unique_ptr<File> dbf_;
    std::unique_ptr<MemoFile> memo_;
    std::string dbt_path_;
    std::unique_ptr<IndexHook> hook_;
    std::shared_ptr<const Layout> layout_;
    uint8_t version_ = 0;
    uint8_t language_driver_ = 0;
    bool production_index_ = false;
    uint16_t header_length_ = 0;
    uint32_t count_ = 0;
    uint32_t counter_ = 0;
    uint32_t date_ = 0;
    int64_t deleted_ = -1; // unknown until counted
    // The deleted count the header held when last read or written (DropCaches falls back to it).
    std::optional<uint32_t> header_deleted_;

    std::string window_; // records window_first_ .. window_first_ + window_count_ - 1
    uint32_t window_first_ = 0;
    uint32_t window_count_ = 0;
    bool index_behind_ = false; // AppendRecords left the index behind (IndexWork::Later)
};

} // namespace engine
