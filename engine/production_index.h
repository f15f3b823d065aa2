#pragma once
// The production index of a table: the .mdx (engine/mdx.h) kept in step with the .dbf through
// the table layer's index seam (engine/index_hook.h), and the tag orders cursors walk.
//
// Rules:
//  - Changes: every record change reaches the index inside Table::CommitRecord, under the
//    exclusive header lock: the index's table stamp is set to the state the change leads to,
//    then the tags whose key changed are updated, then the table writes the record and header.
//    Adding and deleting tags needs an exclusive open; pack regenerates every tag.
//  - Other sessions: under the header lock (before a change, on Refresh) the index re-reads its
//    header and drops its cache when the index's change counter moved, and opens the file anew
//    when another session's rebuild put a new one under the name. Whenever the table's counter
//    or count moved it compares the stamp too: an index that does not match the table (a crash,
//    a foreign write) is repaired under the exclusive header lock before the next read (a
//    read-only table's is checked and, when it disagrees, not used). Reads between refreshes
//    use the cache; a page the cache does not hold is read under the shared header lock, and
//    when the index changed since, the read starts again on a refreshed view (so a reader never
//    mixes two states of the file, and may see other sessions' changes before its Refresh).
//  - Trust: the index is used as it stands when its table stamp equals the table's change
//    counter and record count and the .dbf's date, size and time as the engine last left them.
//    Otherwise (a crash between the two files, a failed change, a
//    foreign tool) it is checked against every live record (Mdx::Verify) and rebuilt when it
//    disagrees; a file that Mdx::Open refuses (damaged, truncated, of another layout) is always
//    rebuilt. A rebuild writes a new file under a private name beside the table, syncs it and
//    renames it over the old one, under the exclusive header lock (so a crash leaves the old
//    file or the new one), with the tag list of the old file where its header and tag table
//    are readable (a tag whose header page is lost keys the field the caller's expected tag
//    names, else the field of the tag's own name), else with the caller's expected tags;
//    without either the table opens without index. An update that finds the index disagreeing
//    with the table rebuilds it and retries. Damage met later (a page found bad while reading
//    or changing) rebuilds the index too, unless another session replaced the file meanwhile.
//    A read-only table is never rewritten: an index it cannot trust is not used ("Index
//    beschädigt: ..." on use).
#include "engine/index_hook.h"
#include "engine/mdx.h"
#include "engine/order.h"
#include "engine/table.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Creates .mdx files for new tables and attaches a ProductionIndex to every opened table.
class ProductionIndexProvider final : public IndexProvider {
public:
    // `cacheBytes`: the page cache budget of every index it attaches.
    explicit ProductionIndexProvider(size_t cacheBytes = Mdx::kDefaultCacheBytes) : cacheBytes_(cacheBytes) {}
    // Tags keyed on one field each (C, N, F or D), without options ("Indexoptionen werden nicht
    // unterstützt" otherwise).
    void Create(Env& env, const std::string& dbf_path, const TableDef& def) override;
    std::unique_ptr<IndexHook> Attach(Table& table, const std::vector<IndexDef>& expected) override;

private:
    size_t cacheBytes_;
};

class ProductionIndex final : public IndexHook {
public:
    explicit ProductionIndex(Table& table, size_t cacheBytes = Mdx::kDefaultCacheBytes);
    ~ProductionIndex() override;

    // Opens (checks, and where needed rebuilds) the index of a table whose header announces
    // one; a table without the flag is left alone (no file is touched).
    void Open(const std::vector<IndexDef>& expected);

    void Reload() override;
    void OnCommit(uint32_t recno, const Record* before, const Record& after) override;
    void OnAppendRecords(uint32_t first, std::string_view bytes,
                         const std::shared_ptr<const Layout>& layout) override;
    // Appends may leave the index behind while it is usable; CatchUp then builds every tag
    // anew in place from the records (the stamp moves last, so a crash on the way leaves an
    // index the next open rebuilds).
    void OnDeleteRecords(const std::vector<std::pair<uint32_t, Record>>& records) override;
    bool DeferAppends() override;
    void CatchUp() override;
    void Committed() override;
    void Rebuild() override;
    // The index keeps its trees and takes the new numbers when it was trusted before the pack;
    // else it is rebuilt from the table.
    void Packed(const std::vector<uint32_t>& renumber) override;
    void Flush() override {}
    std::unique_ptr<Order> OrderFor(const std::string& tag) override;
    std::vector<IndexDef> Tags() override;
    void AddTag(const IndexDef& def) override;
    void DeleteTag(const std::string& tag) override;

    // For tag orders: the index, usable (throws the reason otherwise); a number that moves
    // whenever tags may have been renumbered or the cache was dropped.
    Mdx& Index();
    Table& table() { return table_; }
    uint64_t generation() const { return generation_; }
    // Runs a read of the index with the guard described above; `read` may run twice.
    template <class Read> auto Guarded(Read read) -> decltype(read());

private:
    class Holding;
    std::vector<IndexField> Fields() const;
    std::string StemName() const;
    Mdx::TableStamp TableState() const;
    bool Current() const; // the index's stamp is the table's state
    // Under the header lock: the file under the index's name re-read (reopened when another
    // session replaced it); whether anything changed.
    bool RefreshIndex();
    // Under the header lock: an index that does not match the table is marked for repair (a
    // read-only table's is checked, and dropped when it disagrees).
    void CheckStamp();
    bool NeedsRepair() const;
    // The index written anew under a private name beside the table, then renamed over the old.
    std::unique_ptr<Mdx> CreateReplacing(const std::vector<TagSpec>& specs, uint32_t counter);
    void Install(std::unique_ptr<Mdx> mdx);
    std::optional<std::string_view> LiveRecord(uint32_t recno);
    bool AgreesWithTable(); // Mdx::Verify against the live records
    // Under the exclusive header lock: the index made to agree with the table.
    void RepairLocked();
    void RebuildLocked(const std::vector<TagSpec>& specs);
    // Fills the tags from first_tag on from the live records, `budget` bytes of keys per pass.
    void FillTags(Mdx& mdx, size_t first_tag, uint64_t budget);
    std::vector<TagSpec> CurrentSpecs() const;
    std::vector<TagSpec> RecoverSpecs(const std::vector<IndexDef>& expected) const;
    // Under the exclusive header lock: `change` made to the index with the stamp of the table
    // change it belongs to (the table then holding `records` records); an index that refuses it
    // is rebuilt from the table as it stands and the change made once more.
    template <class Change> void ApplyChange(uint32_t records, Change change);
    void OnMiss(Mdx::PageRead read);
    void Resync();
    // Damage met while reading: under the exclusive header lock the index is re-read (another
    // session may have replaced it) or, when that does not help or `rebuild`, rebuilt.
    void RepairDamaged(bool rebuild);
    // A stale or unreadable index marked by a refresh: repaired under the exclusive header lock.
    void RepairStale();
    void EndRead();

    Table& table_;
    std::string path_; // the .mdx (may not exist yet)
    std::unique_ptr<Mdx> mdx_;
    std::vector<TagSpec> specs_; // the tags the table has (also while the file is unusable)
    std::string broken_;         // why the index cannot be used now; "" when it can
    int holding_ = 0;            // > 0 while the header lock is held around index work
    bool stale_ = false;         // a refresh found the index not matching the table
    bool deferred_ = false;      // appends were written without the index (DeferAppends)
    std::optional<Table::HeaderLock> read_lock_;
    uint64_t generation_ = 0;
    size_t cache_bytes_;
};

// Thrown (inside a guarded read only) when another session changed the index since the cache
// was filled; the read is repeated on a refreshed view.
struct IndexChanged {};

template <class Read> auto ProductionIndex::Guarded(Read read) -> decltype(read())
{
    bool resync = false;
    int repaired = 0, stale_repairs = 0;
    for (;;) {
        try {
            if (resync)
                Resync(); // leaves the shared header lock held: this attempt cannot be overtaken
            if (NeedsRepair()) {
                // Repaired under the exclusive lock, which this attempt then no longer holds:
                // the read starts afresh.
                EndRead();
                if (++stale_repairs > 3)
                    throw Error("Index beschädigt: " + path_);
                RepairStale();
                resync = false;
            }
            auto result = read();
            EndRead();
            return result;
        } catch (const IndexChanged&) {
            EndRead();
            if (resync)
                throw Error("Index ändert sich während des Lesens: " + path_);
            resync = true;
        } catch (const IndexDamaged&) {
            EndRead();
            if (repaired == 2 || table_.read_only())
                throw;
            RepairDamaged(repaired == 1);
            ++repaired;
        } catch (...) {
            EndRead();
            throw;
        }
    }
}

// A tag's key order: records by key, equal keys by record number; only live records.
class TagOrder final : public Order {
public:
    TagOrder(ProductionIndex& index, std::string tag);

    uint32_t First() override;
    uint32_t Last() override;
    uint32_t Next(uint32_t recno) override;
    uint32_t Prior(uint32_t recno) override;
    uint64_t Count() override;
    uint64_t PositionOf(uint32_t recno) override;
    uint32_t AtPosition(uint64_t position) override;
    bool PreparePositions(uint64_t pages) override;
    void Invalidate() override { last_.reset(); }
    std::string Name() const override { return tag_; }
    uint32_t Nearest(std::string_view text, bool* equal) override;

private:
    size_t TagNumber();
    // The place of record recno in the tag: (its key, recno); kept as the entry last landed on.
    const IndexEntry& PlaceOf(uint32_t recno);
    bool Visible(uint32_t recno);
    // The first visible entry from `e` on in the given direction; remembers it.
    uint32_t Land(std::optional<IndexEntry> e, bool forward);

    ProductionIndex& index_;
    std::string tag_;
    uint64_t generation_ = ~uint64_t{0};
    size_t tag_number_ = 0;
    std::optional<IndexEntry> last_; // the entry last landed on (valid for generation_)
    Mdx::Walk walk_;
};

} // namespace engine
