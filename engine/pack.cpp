/*
 * Rewrites a table and its memos into temporary files without the deleted records, then renames
 * them into place, and cleans up or finishes such a run after a crash. Packer::Run creates the
 * memo file before the table and renames it first, and RecoverInterruptedPack reads the state of a
 * crashed pack from which of the two temporary files still exist. The exclusive lock on the
 * temporary table tells a running pack from a dead one.
 */
#include "engine/pack.h"

#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/lock_ranges.h"
#include "engine/table.h"
#include "engine/table_files.h"

namespace engine {
namespace {

constexpr size_t kWriteChunk = 64 * 1024;

// Removes the temporary files, the table's first: a lone new memo file means "not committed".
void RemoveTemps(Env& env, const std::string& tmp_dbf, const std::string& tmp_dbt)
{
    env.Remove(tmp_dbf);
    if (!tmp_dbt.empty())
        env.Remove(tmp_dbt);
}

bool HeaderHasMemo(File& file)
{
    std::string bytes(64 * 1024, '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    DbfHeader h = ParseDbfHeader(bytes, file.Size());
    return Layout(h.fields).has_memo();
}

} // namespace

void Packer::Run()
{
    Table& t = table_;
    Env& env = t.env_;
    const std::string dbt_path = t.memo_ ? t.dbt_path_ : std::string();
    const std::string tmp_dbf = PackTempPath(t.path_);
    const std::string tmp_dbt = t.memo_ ? PackTempPath(dbt_path) : std::string();
    // Also clears a lone new memo file, which RecoverInterruptedPack passes over because it looks
    // for the table's file first.
    RemoveTemps(env, tmp_dbf, tmp_dbt);

    std::unique_ptr<MemoFile> memo;
    std::unique_ptr<File> dbf;
    uint32_t written = 0;
    std::vector<uint32_t> renumber;
    try {
        if (t.memo_) {
            auto file = env.Open(tmp_dbt, OpenMode::CreateNew);
            MemoFile::WriteNewHeader(*file, t.memo_->kind(), UpperAscii(StemOf(t.path_)));
            memo = std::make_unique<MemoFile>(std::move(file), t.memo_->kind());
        }
        dbf = env.Open(tmp_dbf, OpenMode::CreateNew);
        if (!dbf->TryLock(lock_ranges::kOpen, 1, LockKind::Exclusive))
            throw Error("Tabelle ist in Gebrauch");
        std::string header(t.header_length_, '\0');
        if (t.dbf_->ReadAt(0, header.data(), header.size()) != header.size())
            throw Error("Tabelle beschädigt: Kopf unvollständig");
        dbf->WriteAt(0, header.data(), header.size());

        const Layout& layout = *t.layout_;
        // Indexed by old record number, 0 for a dropped record: with record 2 of 4 deleted it ends
        // as 0, 1, 0, 2, 3, entry 0 being unused.
        renumber.assign(size_t{t.count_} + 1, 0);
        std::string chunk;
        uint64_t at = t.header_length_;
        for (uint32_t r = 1; r <= t.count_; ++r) {
            Record rec = t.ReadRecord(r);
            if (rec.deleted())
                continue;
            for (size_t i = 0; i < layout.size(); ++i) {
                if (layout.field(i).type != FieldType::Memo)
                    continue;
                uint32_t block = rec.MemoBlock(i);
                std::string text = block ? t.ReadMemo(block) : std::string();
                // Append takes no empty memo, so an empty text becomes a blank pointer.
                rec.SetMemoBlock(i, text.empty() ? 0 : memo->Append(text));
            }
            chunk += rec.bytes();
            renumber[r] = ++written;
            if (chunk.size() >= kWriteChunk) {
                dbf->WriteAt(at, chunk.data(), chunk.size());
                at += chunk.size();
                chunk.clear();
            }
        }
        // The end mark also keeps the last chunk from being empty, even when no record is left.
        chunk.push_back(kFileEnd);
        dbf->WriteAt(at, chunk.data(), chunk.size());
        std::string fixed = header.substr(0, kFixedHeader);
        // The copied header still holds the old record count; it is stamped only now that the
        // number written is known. The counter must match the one set in memory after the renames.
        StampFixedHeader(fixed, written, t.counter_ + 1, Today(), 0);
        dbf->WriteAt(0, fixed.data(), fixed.size());
        dbf->Sync();
        if (memo)
            memo->file().Sync();
    } catch (...) {
        // Closed before removal, as some systems refuse to delete an open file.
        dbf.reset();
        memo.reset();
        RemoveTemps(env, tmp_dbf, tmp_dbt);
        throw;
    }
    // Outside the try block on purpose: once the memo file is in place, the temporary table must
    // survive a failure so that RecoverInterruptedPack can finish.
    if (memo)
        env.Rename(tmp_dbt, dbt_path);
    env.Rename(tmp_dbf, t.path_);

    // The new files become this open's; the old ones (and their locks) go.
    t.dbf_ = std::move(dbf);
    if (memo)
        t.memo_ = std::move(memo);
    t.count_ = written;
    ++t.counter_;
    t.header_deleted_ = 0;
    t.DropCaches();
    // Called last because ProductionIndex::Packed compares its stamp with the new counter less one
    // and with the size of renumber.
    if (t.hook_)
        t.hook_->Packed(renumber);
}

void RecoverInterruptedPack(Env& env, const std::string& dbf_path)
{
    const std::string tmp_dbf = PackTempPath(dbf_path);
    if (env.IsLink(tmp_dbf)) {
        env.Remove(tmp_dbf); // never the packer's: planted by someone else
        return;
    }
    if (!env.Exists(tmp_dbf))
        return;
    std::unique_ptr<File> tmp;
    try {
        tmp = env.Open(tmp_dbf, OpenMode::ReadWrite);
    } catch (const Error&) {
        return; // the packer has just renamed it
    }
    if (!tmp->TryLock(lock_ranges::kOpen, 1, LockKind::Exclusive))
        throw Error("Tabelle ist exklusiv geöffnet");
    FileId id;
    // The name may have passed to another file between opening and locking; go on only if it still
    // means the locked one.
    if (!env.IdOf(tmp_dbf, &id) || !(id == tmp->Id()))
        return;
    std::string dbt = FindCompanion(env, dbf_path, ".dbt");
    std::string tmp_dbt = dbt.empty() ? std::string() : PackTempPath(dbt);
    bool memo_table = false;
    try {
        memo_table = HeaderHasMemo(*tmp);
    } catch (const Error&) {
        memo_table = false; // an unfinished header: never committed
    }
    // The new memo file is created before the new table, so a table with memos whose temporary
    // memo file is gone was past the commit point. With both present, or without memos, the old
    // table is still whole and the temporaries go.
    if (memo_table && !tmp_dbt.empty() && !env.Exists(tmp_dbt))
        env.Rename(tmp_dbf, dbf_path); // the memo file was replaced: finish the pack
    else
        RemoveTemps(env, tmp_dbf, tmp_dbt);
}

} // namespace engine
