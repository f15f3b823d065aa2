#pragma once
// The production index of a dBase table: one .mdx file holding up to 47 named tags, each a
// B-tree over one field's key in dBase IV layout (engine/FORMAT.md). Entries are ordered by
// key (engine/mdx_key.h: collation for character keys) and then by record number, so equal
// keys stay in record order. The index holds the live records only: deleting a record erases
// its keys (pack and rebuild use BuildTag).
//
// Pages: every read goes through an in-memory page cache of up to 64 MiB (SetCacheBytes),
// found by page number, which drops one page at a time by a clock over recent use, branches
// kept longer than leaves (they keep the last record numbers of their children, which decide
// between equal keys); every change writes the file header (with the incremented change
// counter), then the changed pages (and the header again when pages were allocated or freed)
// to the file, handed to the operating system before the call returns; Sync() makes them
// durable (fdatasync).
//
// Several sessions: the caller (the table layer) makes every change under the table's header
// lock and, after taking that lock and before reading or changing, calls Refresh(): a change
// counter in the header tells whether another session wrote the file since; if so the cache
// is dropped. Readers without the lock may see a stale but self-consistent cache.
//
// Reads outside a change may be guarded (SetMissHandler): the handler runs before and after a
// page is read from the file rather than served by the cache (before many pages are read at
// once, only before), so a caller can abandon a read when another session changed the file
// since. Every change writes the header with its new counter before any page, so a page read
// while the counter stood still before and after belongs to the state the cache holds.
//
// Table stamp: the header also records which state of the table (its change counter and
// record count) the index agrees with; the table layer sets it with every change it makes and
// compares it on open, so a crash or a foreign tool that changed one file and not the other
// is noticed without reading the whole index.
//
// Errors: every failure throws engine::Error. A damaged or truncated file is refused by Open;
// damage met later (a bad page) throws "Index beschädigt: <path> (...)"; a change that fails
// drops the cache, so memory never runs ahead of the file.
// After a failed change the file may disagree with the table; Verify detects it.
// Not thread-safe; one owner per open file.
#include "engine/env.h"
#include "engine/error.h"
#include "engine/large_memory.h"
#include "engine/mdx_key.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The error for damage found in an index file ("Index beschädigt: <path> (...)"), so that the
// table layer can tell it from other failures and rebuild the index.
class IndexDamaged : public Error {
public:
    using Error::Error;
};

// A field of the table as the index needs it.
struct IndexField {
    std::string name;    // compared without regard to case
    char type = 'C';     // 'C', 'N' (also 'F', keyed as N), 'D'; other types cannot be keyed
    uint32_t offset = 0; // byte offset in the record buffer (byte 0 is the deletion flag)
    uint32_t width = 0;
};

// A tag to create: its name (1..10 characters, letters, digits, '_'; case-blind, stored in
// upper case) and the field it keys.
struct TagSpec {
    std::string name;
    std::string field;
};

// One entry of a tag: the stored key (its tag's key length) and the record number (from 1).
struct IndexEntry {
    std::string key;
    uint32_t recno = 0;
    bool operator==(const IndexEntry&) const = default;
};

struct TagInfo {
    std::string name;  // as stored (upper case)
    std::string field; // the keyed field's name, as the table gives it
    KeyType type = KeyType::Character;
    uint32_t keyLength = 0;
};

class Mdx {
public:
    // Creates an index with the given tags, all empty. A file of that name is rewritten in
    // place (same file, so other sessions that have it open see the new contents); its change
    // counter continues from `counter`, which a re-created file must take from the old one so
    // that no other session mistakes the new contents for what it has cached.
    // `tableName` is the table file name without extension, kept in the header. Throws on an
    // invalid or duplicate tag name, an unknown or unkeyable field, or more than 47 tags
    // (before the file is touched).
    // `mode` CreateNew makes a file that must not exist yet (a private name before a rename).
    static std::unique_ptr<Mdx> Create(Env& env, const std::string& path, std::string_view tableName,
                                       std::vector<IndexField> fields, const std::vector<TagSpec>& tags,
                                       uint32_t counter = 0, OpenMode mode = OpenMode::Create);
    // Opens an existing index of a table with these fields. Validates the header, the tag
    // table and every tag header against the file size and the fields (a tag keys one field
    // by name, of matching type and width); any disagreement throws.
    static std::unique_ptr<Mdx> Open(Env& env, const std::string& path, std::vector<IndexField> fields,
                                     bool readOnly = false);
    // What can still be read of a file's tag list, for rebuilding an index that Open refuses:
    // the tags of a readable header and tag table, each with the field its tag header names
    // ("" when that header is unreadable or names no field of `fields`). Empty when even the
    // header cannot be read. Never throws for damage.
    static std::vector<TagSpec> ReadTagList(Env& env, const std::string& path,
                                            const std::vector<IndexField>& fields);
    // The change counter a file's header holds, or nullopt when it cannot be read.
    static std::optional<uint32_t> ReadCounter(Env& env, const std::string& path);
    // Moves the change counter of the file at `path` on by one and returns the new value, before
    // another file is renamed over it: sessions that still have it open notice on their next read
    // that it is no longer current (they do not look up the path for every read). nullopt, and
    // nothing written, when no index file stands there that this session may write (no file, a
    // link, a file it may not write, a header no index has); throws when the write fails.
    static std::optional<uint32_t> AnnounceReplacement(Env& env, const std::string& path);
    // Puts another table name into a file's header (after a rename; nobody has it open).
    static void WriteTableName(Env& env, const std::string& path, std::string_view tableName);
    ~Mdx();
    Mdx(const Mdx&) = delete;
    Mdx& operator=(const Mdx&) = delete;

    // --- Tags (numbered 0..TagCount()-1 in the order of the tag table) ---
    size_t TagCount() const;
    const TagInfo& Tag(size_t tag) const;
    std::optional<size_t> FindTag(std::string_view name) const; // case-blind
    size_t TagIndex(std::string_view name) const;               // throws "Indexname nicht gefunden: <name>"
    // Adds an empty tag at the end and returns its number; fill it with BuildTag.
    size_t AddTag(const TagSpec& given);
    // Removes a tag and frees its pages; later tags move down by one.
    void DeleteTag(size_t tag);

    // --- Keys ---
    // The stored key of a field value or search text for this tag (MakeKey; character text
    // longer than the field is cut to its width, as a stored value would be).
    std::string SearchKey(size_t tag, std::string_view text) const;
    // The stored keys of a raw record buffer, one per tag in tag order.
    std::vector<std::string> ExtractKeys(std::string_view record) const;
    std::string ExtractKey(size_t tag, std::string_view record) const;
    // Appends the tag's key of a raw record buffer to `out`.
    void AppendKey(size_t tag, std::string_view record, std::string& out) const;
    // The tag's order of entries: by key, then by record number.
    int Compare(size_t tag, const IndexEntry& a, const IndexEntry& b) const;

    // --- Changes ---
    // The one call per record change: oldKeys are the record's keys before (null for an
    // append), newKeys after (null for a delete), both as ExtractKeys gives them. Tags whose
    // key is unchanged are not touched. Throws when an old entry is missing or a new one is
    // already there (the index disagrees with the table).
    void Update(uint32_t recno, const std::vector<std::string>* oldKeys,
                const std::vector<std::string>* newKeys);
    // Adds many appended records in one change (one header write, each changed page written
    // once): per record its number and its keys as ExtractKeys gives them. Each tag takes its
    // new entries in key order. Throws as Update.
    void InsertMany(const std::vector<std::pair<uint32_t, std::vector<std::string>>>& records);
    // Removes the entries of many records in one change (one header write, each changed page
    // written once): per record its number and its keys as ExtractKeys gave them. Throws as
    // Update.
    void EraseMany(const std::vector<std::pair<uint32_t, std::vector<std::string>>>& records);
    void Insert(size_t tag, std::string_view key, uint32_t recno);
    void Erase(size_t tag, std::string_view key, uint32_t recno);
    // Replaces the tag's whole tree with these entries (any order; sorted here once unless
    // already in order), packed into full pages. Used by adding a tag to a full table and by
    // pack and rebuild. The second form takes the keys back to back (each of the tag's key
    // length) and their record numbers.
    void BuildTag(size_t tag, std::vector<IndexEntry> entries);
    void BuildTag(size_t tag, std::string_view keys, const std::vector<uint32_t>& recnos);

    // Gives every entry its record's new number after a pack: renumber[r] is record r's new
    // number (0: removed). The numbers must only close up (keep their order), so every tree
    // keeps its shape and only its leaves are rewritten, in file order. Throws when an entry's
    // record was removed or lies beyond `renumber`; the file may then hold a mix of old and new
    // numbers (the caller rebuilds).
    void Renumber(const std::vector<uint32_t>& renumber);

    // --- Search (nullopt: no such entry) ---
    // Key search: the first entry whose key equals the text (trailing blanks do not count).
    std::optional<IndexEntry> Find(size_t tag, std::string_view text);
    // Nearest search: the first entry whose key is not below the text.
    std::optional<IndexEntry> FindNearest(size_t tag, std::string_view text);
    // The first entry not below (key, recno) in the tag's order.
    std::optional<IndexEntry> Seek(size_t tag, std::string_view key, uint32_t recno);
    std::optional<IndexEntry> First(size_t tag);
    std::optional<IndexEntry> Last(size_t tag);
    // The entry after / before a position; the position need not be in the tag.
    std::optional<IndexEntry> Next(size_t tag, const IndexEntry& position);
    std::optional<IndexEntry> Prev(size_t tag, const IndexEntry& position);
    // Where a walk through a tag stands, so that stepping on from the entry it last returned
    // needs no descent from the root. Any change of the index (own or seen by a refresh) makes
    // the next step descend again.
    class Walk;
    // The entry after / before `from`, as Next / Prev; `walk` keeps the place for the next step.
    std::optional<IndexEntry> Step(size_t tag, const IndexEntry& from, bool forward, Walk& walk);
    // Visits entries in order from `from` (forward: the first entry not below it; backward:
    // the last entry not above it; null: from the first / last entry) until `visit` returns
    // false. `visit` must not change the index.
    void Scan(size_t tag, const IndexEntry* from, bool forward,
              const std::function<bool(const IndexEntry&)>& visit);

    // --- Positions for a browse grid ---
    // Entry counts per page are kept in memory, each page counted once after opening (or after
    // a refresh that dropped the cache): the branches loaded, of the leaves only their key
    // counts read, in large reads (mdx_count.cpp). Count counts the whole tag; Rank and AtRank
    // only the subtrees before the place. Once counted, Count is O(1) and Rank/AtRank cost one
    // descent (O(depth * keys per page)); every change keeps the counts up to date.
    // FillCounts does the counting in slices: it reads at most about `pages` pages and returns
    // whether the tag is fully counted; the counts of finished subtrees stay, so repeated calls
    // go on where the last stopped, and Count/Rank/AtRank count whatever they still miss.
    bool FillCounts(size_t tag, uint64_t pages);
    uint64_t Count(size_t tag);
    // How many entries sort before `position` (its row number from 0 when it is in the tag).
    uint64_t Rank(size_t tag, const IndexEntry& position);
    std::optional<IndexEntry> AtRank(size_t tag, uint64_t rank);

    // --- Consistency ---
    // Walks every tag: page structure, order, separators, page ownership, and that each tag
    // holds exactly one entry per live record with that record's key. `record(recno)` gives
    // the raw buffer of record 1..recordCount, or nullopt for a deleted record. Returns false
    // on any disagreement (the caller rebuilds with BuildTag); throws only on I/O errors.
    bool Verify(uint32_t recordCount, const std::function<std::optional<std::string_view>(uint32_t)>& record);

    // --- Sessions and durability ---
    // Re-reads the header; when the change counter moved (another session wrote), drops the
    // cache and reloads the tag table. Returns whether it did.
    bool Refresh();
    // Drops every cached page and count and reloads the header and tag table.
    void InvalidateCache();
    uint32_t ChangeCounter() const { return header_.counter; }
    // The change counter as the file holds it now (one read of the header).
    uint32_t CounterInFile();
    // The table state the index agrees with, as of the last read of the header (Open,
    // Refresh, own changes).
    // Besides the engine's counter and count it holds what any dBase program changes when it
    // writes the table: the header's last-update date and the .dbf's size and modification time
    // as seen right after the engine's own last write.
    struct TableStamp {
        uint32_t counter = 0;
        uint32_t records = 0;
        uint32_t date = 0; // header bytes 1..3
        uint64_t size = 0;
        int64_t modified = 0; // nanoseconds
        bool operator==(const TableStamp&) const = default;
    };
    TableStamp Stamp() const { return header_.stamp; }
    // Records a table state at once.
    void SetStamp(TableStamp stamp);
    // Records the table state the next change leads to, with that change's header, which a
    // change writes before any page (so a change cut short leaves a stamp no state has).
    void StampNextChange(TableStamp stamp);
    // Called around page reads from the file outside a change; may throw to abandon the read
    // (the cache stays as it was). Empty: no guard.
    enum class PageRead {
        Before, // one page is about to be read
        After,  // that page was read, and nothing of it is used yet
        Many,   // many pages are about to be read, or pages of a file that is not mapped (a
                // network share, whose client may serve the counter from its cache until a
                // lock is taken): the caller keeps other writers out
    };
    void SetMissHandler(std::function<void(PageRead)> onMiss) { onMiss_ = std::move(onMiss); }
    // The page cache's budget in bytes (64 MiB unless set; at least 16 pages are kept).
    static constexpr size_t kDefaultCacheBytes = size_t{64} << 20;
    void SetCacheBytes(size_t bytes) { cacheBytes_ = bytes; }
    // Pages the cache holds now.
    size_t CachedPages() const { return cache_.size(); }
    // Memory the cache's pages have taken at most (it is kept for the pages read next).
    size_t CacheMemoryBytes() const { return cache_.Arena().Carved(); }
    void Sync();
    const std::string& Path() const;
    // Which file is open (a rebuild by another session puts a new file under the path).
    FileId Id() { return file_->Id(); }

    // Whether the file is read through a map (it is local).
    bool Mapped()
    {
        if (!mapped_) {
            char b;
            mapped_ = file_->ReadMapped(0, &b, 1);
        }
        return *mapped_;
    }

    // Internal state, defined in engine/mdx_internal.h.
    struct Node;
    struct TagState;
    struct Target;
    struct Goal;

private:
    struct Header {
        uint32_t blockBytes = 1024;
        uint32_t pagesInFile = 4; // next page at the end of the file, in 512-byte units
        uint32_t freeHead = 0;
        uint32_t freeCount = 0;
        uint32_t counter = 0;
        TableStamp stamp;
        std::string tableName;
        uint8_t created[3] = {0, 0, 0};
    };
    struct PathStep {
        uint32_t page;
        uint32_t index;
    };
    // The cached pages, found by page number without hashing, and the ring of a clock over
    // them in the order they came in (mdx_btree.cpp).
    // What the clock needs of a page (its heat, which put placed it) lives in a table beside the
    // pages rather than in them, so that the hand does not fetch every page it passes from memory.
    class PageCache {
    public:
        PageCache() = default;
        PageCache(const PageCache&) = delete;
        PageCache& operator=(const PageCache&) = delete;
        Node* find(uint32_t page) const { return page < slots_.size() ? slots_[page].get() : nullptr; }
        // Asks for the page's entry in the page table and its mark (a use writes it) to be
        // brought into the processor's cache.
        void PrefetchSlot(uint32_t page) const
        {
            if (page < slots_.size()) {
                __builtin_prefetch(&slots_[page]);
                __builtin_prefetch(&marks_[page], 1);
            }
        }
        // `heat` (0..3): passes of the clock the page survives unused.
        Node& put(uint32_t page, std::unique_ptr<Node> node, uint32_t heat);
        // A use of a cached page: it survives `heat` passes unused.
        void Warm(uint32_t page, uint32_t heat) { marks_[page] = (marks_[page] & ~kHeat) | heat; }
        // The clock passes a cached page: true (and cooler) when it was used since.
        bool Cool(uint32_t page)
        {
            uint32_t& mark = marks_[page];
            if ((mark & kHeat) == 0)
                return false;
            --mark;
            return true;
        }
        // Drops a page; its memory goes back to the arena for the next page read.
        void erase(uint32_t page);
        void clear();
        size_t size() const { return count_; }
        // Where the cached pages' memory comes from (Node::Make).
        PieceArena& Arena() { return *arena_; }
        const PieceArena& Arena() const { return *arena_; }
        // The next cached page the clock's hand passes (the cache must not be empty). A round
        // passes every page once; pages that come in meanwhile wait at the ring's end.
        uint32_t NextOnClock();

    private:
        // Per page: the heat in the low two bits, above them the put that placed it (counted
        // modulo 2^30: a ring entry taken for current by a wrapped count only costs a look).
        static constexpr uint32_t kHeat = 3;
        struct OnRing {
            uint32_t page;
            uint32_t put; // as in marks_; a page dropped (or put again) since is passed over
        };
        bool Current(const OnRing& r) const;
        void Compact(); // drops the ring's entries of pages no longer cached, keeping the hand's place

        // First, so that it outlives every page.
        std::unique_ptr<PieceArena> arena_ = std::make_unique<PieceArena>();
        LargeVector<std::unique_ptr<Node>> slots_;
        LargeVector<uint32_t> marks_;
        size_t count_ = 0;
        std::vector<OnRing> ring_;
        size_t hand_ = 0;
        uint32_t puts_ = 0;
    };

    // Entries below a page, where known: a table indexed by page number in chunks that are
    // allocated where pages are counted, so that a large file costs only what one tag's pages
    // need, and opening and closing stay cheap.
    class PageCounts {
    public:
        PageCounts() = default;
        PageCounts(const PageCounts&) = delete;
        PageCounts& operator=(const PageCounts&) = delete;
        ~PageCounts() { clear(); }
        const uint64_t* find(uint32_t page) const { return Known(page); }
        uint64_t* find(uint32_t page) { return Known(page); }
        // Asks for the page's count to be brought into the processor's cache.
        void Prefetch(uint32_t page) const
        {
            if (const uint64_t* slot = Slot(page))
                __builtin_prefetch(slot);
        }
        void put(uint32_t page, uint64_t count)
        {
            const size_t c = page / kChunk;
            if (c >= chunks_.size())
                chunks_.resize(c + 1, nullptr);
            if (!chunks_[c]) {
                chunks_[c] = static_cast<Chunk*>(arena_->Take(sizeof(Chunk)));
                chunks_[c]->fill(kUnknown);
            }
            (*chunks_[c])[page % kChunk] = count;
        }
        void erase(uint32_t page)
        {
            if (uint64_t* slot = find(page))
                *slot = kUnknown;
        }
        void clear()
        {
            for (Chunk* c : chunks_) {
                if (c)
                    arena_->Give(c, sizeof(Chunk));
            }
            chunks_.clear();
        }

    private:
        // The page's place in its chunk, known or not; null when its chunk does not exist yet.
        uint64_t* Slot(uint32_t page) const
        {
            const size_t c = page / kChunk;
            return c < chunks_.size() && chunks_[c] ? &(*chunks_[c])[page % kChunk] : nullptr;
        }
        uint64_t* Known(uint32_t page) const
        {
            uint64_t* slot = Slot(page);
            return slot && *slot != kUnknown ? slot : nullptr;
        }

        static constexpr uint64_t kUnknown = ~uint64_t{0};
        static constexpr size_t kChunk = 4096;
        using Chunk = std::array<uint64_t, kChunk>;
        // The chunks lie side by side in large blocks (large_memory.h): every change adjusts
        // the counts along its path, one look-up per page.
        std::unique_ptr<PieceArena> arena_ = std::make_unique<PieceArena>();
        std::vector<Chunk*> chunks_;
    };

public:
    class Walk {
        friend class Mdx;
        size_t tag_ = ~size_t{0};
        uint64_t epoch_ = 0;
        uint32_t recno_ = 0; // the entry the path points at; 0: none
        std::vector<PathStep> path_;
    };

private:
    Mdx(Env& env, std::unique_ptr<File> file, std::vector<IndexField> fields, bool readOnly);

    // mdx.cpp: file header and tag table.
    void LoadHeader();
    void WriteHeader();
    void WriteTagTable();
    void WriteTagHeader(const TagState& t);
    TagState MakeTag(const TagSpec& given) const;
    const IndexField* ResolveField(std::string_view name) const;
    [[noreturn]] void Damaged(const std::string& what) const;
    void CheckWritable() const;
    // Runs one change: drops surplus cache first, bumps the change counter and writes the
    // header, runs the body, then writes the changed pages (and the header again when the
    // allocation changed); on failure forgets the cache and rethrows.
    void RunChange(const std::function<void()>& body);
    void TrimCache();
    uint32_t AllocPage();
    void FreePage(uint32_t page);
    bool ValidPage(uint32_t page) const;

    // mdx_btree.cpp: pages and trees.
    struct VerifyState {
        uint32_t recordCount = 0;
        std::vector<uint8_t> seenPages, seenRecnos;
        int leafDepth = -1;
        bool hasLast = false;
        IndexEntry last;
        uint64_t count = 0, hash = 0;
    };
    TagState& State(size_t tag);
    void CheckEntry(const TagState& t, std::string_view key, uint32_t recno) const;
    // One key per tag, each fit for its tag (else throws, before anything changes).
    void CheckKeys(uint32_t recno, const std::vector<std::string>& keys) const;
    Node& Load(const TagState& t, uint32_t page);
    Node& NewNode(const TagState& t, uint32_t page, bool leaf);
    // Bytes of page image every cached page's memory holds: the largest page of the file's tags.
    size_t NodeRoom() const;
    void MarkDirty(uint32_t page);
    void FlushDirty();
    void SetRoot(TagState& t, uint32_t root);
    uint32_t LastRecnoBelow(const TagState& t, Node& branch, uint32_t i);
    // The path from the root to a leaf, `choose(node)` giving the slot taken in each page.
    template <class Choose> std::vector<PathStep> PathBy(const TagState& t, Choose choose);
    std::vector<PathStep> Descend(const TagState& t, const Target& target);
    // The slot a descent to `target` takes in `node`.
    uint32_t SlotFor(const TagState& t, Node& node, const Target& target);
    // Descend for several tags at once, a level at a time side by side: the pages of one level
    // are asked of memory together, so that their waits overlap rather than add up. The trees
    // are apart, so a change in one tag leaves the other paths true.
    std::vector<std::vector<PathStep>> DescendSideBySide(const std::vector<Goal>& goals);
    std::vector<PathStep> EdgePath(const TagState& t, bool last);
    std::optional<IndexEntry> EntryAt(const TagState& t, const std::vector<PathStep>& path);
    std::optional<IndexEntry> EntryOrNext(const TagState& t, std::vector<PathStep>& path);
    bool StepForward(const TagState& t, std::vector<PathStep>& path);
    bool StepBack(const TagState& t, std::vector<PathStep>& path);
    void PropagateLast(const std::vector<PathStep>& path, size_t level, const TagState& t,
                       const std::string& key, uint32_t recno);
    void InsertEntry(TagState& t, std::string_view key, uint32_t recno);
    // InsertEntry's work at a path that Descend gave (or FitsLeaf checked); true when the leaf
    // was split (the path is then no longer that of the entry).
    bool InsertAt(TagState& t, std::vector<PathStep>& path, std::string_view key, uint32_t recno);
    // Whether an entry that follows the one just inserted at `path` belongs in the same leaf;
    // if so, sets the path's leaf slot to its place.
    bool FitsLeaf(const TagState& t, std::vector<PathStep>& path, std::string_view key, uint32_t recno);
    void EraseEntry(TagState& t, std::string_view key, uint32_t recno);
    // EraseEntry's work at the path that Descend gave.
    void EraseAt(TagState& t, std::vector<PathStep>& path, std::string_view key, uint32_t recno);
    void Split(TagState& t, std::vector<PathStep>& path, size_t level, uint32_t changed);
    void InsertIntoParent(TagState& t, std::vector<PathStep>& path, size_t level, uint32_t left,
                          const std::string& sepKey, uint32_t sepRecno, uint32_t right);
    void RemoveChild(TagState& t, std::vector<PathStep>& path, size_t level);
    void Rebalance(TagState& t, std::vector<PathStep>& path, size_t level);
    void AdjustCounts(const std::vector<PathStep>& path, int delta);
    // mdx_count.cpp: entry counts below pages.
    uint32_t LeafDepth(const TagState& t);
    void CountLeaves(const TagState& t, const std::vector<uint32_t>& pages, uint64_t& budget);
    std::optional<uint64_t> CountWithin(const TagState& t, uint32_t page, uint32_t depth, uint32_t leafDepth,
                                        uint64_t& budget);
    // Frees the pages of a tag's tree when a walk over it finds it sound (else leaks them).
    void ReleaseTree(const TagState& t);
    uint64_t SubtreeCount(const TagState& t, uint32_t page, uint32_t depth, uint32_t leafDepth);
    bool VerifyTree(const TagState& t, uint32_t page, uint32_t depth, VerifyState& v);

    Env& env_;
    std::unique_ptr<File> file_;
    std::vector<IndexField> fields_;
    bool readOnly_;
    Header header_;
    std::vector<TagState> tags_;
    PageCache cache_;
    size_t cacheBytes_ = kDefaultCacheBytes;
    PageCounts counts_;
    std::vector<uint32_t> dirty_;
    bool headerDirty_ = false;
    bool changing_ = false;
    std::optional<TableStamp> pendingStamp_;
    uint64_t epoch_ = 1; // moves with every change and every drop of the cache
    std::function<void(PageRead)> onMiss_;
    std::optional<bool> mapped_;
};

} // namespace engine
