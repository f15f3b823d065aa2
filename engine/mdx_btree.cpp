// The B-trees of the production index: page cache, descent, insert with splits, erase with
// merges, walking and verification (bulk build: mdx_build.cpp; counts for positions:
// mdx_count.cpp).
//
// A branch with n keys has n + 1 children; key i is the key of the last entry below child i
// (an exact separator) and the last child has no key. Between equal keys the record number
// of a child's last entry decides; it is looked up on demand and kept in Node::lastRecno.
#include "engine/collation.h"
#include "engine/error.h"
#include "engine/mdx.h"
#include "engine/mdx_format.h"
#include "engine/mdx_internal.h"
#include "engine/mdx_sort.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

namespace engine {

using namespace mdx;

namespace {

// The fewest pages the cache keeps, whatever its budget: a descent and its neighbours.
constexpr size_t kMinCachePages = 16;
constexpr size_t kMaxWriteRun = 4u << 20;

// Asks for a page's entries to be brought into the processor's cache at once, so that the
// probes of a binary search over them wait for memory in parallel rather than one by one.
void Prefetch(const Mdx::Node& node)
{
    const char* p = node.raw.data();
    const char* end = node.Entry(node.n) + 4;
    for (; p < end; p += 64)
        __builtin_prefetch(p);
}

} // namespace

// ---------------------------------------------------------------- pages

Mdx::Node& Mdx::PageCache::put(uint32_t page, std::unique_ptr<Node> node, uint32_t heat)
{
    if (page >= slots_.size()) {
        const size_t size = std::max<size_t>(size_t{page} + 1, slots_.size() * 2);
        // The marks first: a page table longer than its marks would be written past their end
        // after a failed resize.
        marks_.resize(size);
        slots_.resize(size);
    }
    std::unique_ptr<Node>& slot = slots_[page];
    count_ += slot ? 0 : 1;
    ++puts_;
    marks_[page] = (puts_ << 2) | heat;
    ring_.push_back({page, marks_[page] & ~kHeat});
    slot = std::move(node);
    if (ring_.size() > 2 * count_ + 64)
        Compact();
    return *slot;
}

void Mdx::PageCache::erase(uint32_t page)
{
    if (page < slots_.size() && slots_[page]) {
        slots_[page].reset();
        --count_;
    }
}

void Mdx::PageCache::clear()
{
    slots_.clear();
    marks_.clear();
    count_ = 0;
    ring_.clear();
    hand_ = 0;
}

bool Mdx::PageCache::Current(const OnRing& r) const
{
    return r.page < slots_.size() && slots_[r.page] && (marks_[r.page] & ~kHeat) == r.put;
}

void Mdx::PageCache::Compact()
{
    size_t kept = 0, hand = 0;
    for (size_t i = 0; i < ring_.size(); ++i) {
        if (i == hand_)
            hand = kept;
        if (Current(ring_[i]))
            ring_[kept++] = ring_[i];
    }
    hand_ = hand_ >= ring_.size() ? kept : hand;
    ring_.resize(kept);
}

uint32_t Mdx::PageCache::NextOnClock()
{
    for (;;) {
        if (hand_ >= ring_.size()) {
            Compact();
            hand_ = 0;
        }
        const OnRing r = ring_[hand_++];
        if (Current(r))
            return r.page;
    }
}

void Mdx::TrimCache()
{
    const size_t limit = std::max<size_t>(cacheBytes_ / header_.blockBytes, kMinCachePages);
    if (cache_.size() <= limit || !dirty_.empty())
        return;
    // A clock over the cached pages: the hand cools a page that was used since its last pass
    // and drops the first cold one, one page at a time, until the cache is back at its limit.
    // A use warms a leaf for one pass and a branch for three: the branches are few, make every
    // descent cheap and carry the last record numbers of their children. The hand runs over
    // the pages in the order they came in (PageCache), never over the whole page table.
    while (cache_.size() > limit) {
        const uint32_t page = cache_.NextOnClock();
        if (!cache_.Cool(page))
            cache_.erase(page);
    }
}

Mdx::Node& Mdx::Load(const TagState& t, uint32_t page)
{
    if (Node* cached = cache_.find(page)) {
        if (cached->owner != t.headerPage)
            Damaged("Seite " + std::to_string(page) + " doppelt belegt");
        cache_.Warm(page, cached->leaf ? 1 : 3);
        return *cached;
    }
    if (!ValidPage(page))
        Damaged("Seitennummer " + std::to_string(page) + " in " + t.info.name);
    const bool guarded = onMiss_ && !changing_;
    if (guarded)
        onMiss_(Mapped() ? PageRead::Before : PageRead::Many);
    const size_t bytes = header_.blockBytes + 2 * t.itemLength;
    std::unique_ptr<Node> node = Node::Make(cache_.Arena(), bytes, NodeRoom(), false);
    // The counter's look before, the page, the look after: in this order (RunChange writes the
    // header before the pages).
    std::atomic_thread_fence(std::memory_order_acquire);
    // From the file's map where it has one (a page the cache lost costs no system call).
    const bool read = file_->ReadMapped(uint64_t(page) * kPageBytes, node->raw.data(), header_.blockBytes) ||
                      file_->ReadAt(uint64_t(page) * kPageBytes, node->raw.data(), header_.blockBytes) ==
                          header_.blockBytes;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (guarded)
        onMiss_(PageRead::After); // before a torn page could be taken for damage
    if (!read)
        Damaged("Seite " + std::to_string(page) + " unvollständig");
    node->owner = t.headerPage;
    node->item = t.itemLength;
    node->keyLength = t.info.keyLength;
    node->n = Le32(node->raw.data());
    if (node->n > t.maxKeys)
        Damaged("Schlüsselzahl auf Seite " + std::to_string(page));
    node->leaf = node->Pointer(node->n) == 0;
    char* used;
    if (node->leaf) {
        for (uint32_t i = 0; i < node->n; ++i) {
            if (node->Pointer(i) == 0)
                Damaged("Satznummer 0 auf Seite " + std::to_string(page));
        }
        used = node->Entry(node->n);
    } else {
        for (uint32_t i = 0; i <= node->n; ++i) {
            uint32_t child = node->Pointer(i);
            if (!ValidPage(child) || child == page)
                Damaged("Verweis auf Seite " + std::to_string(child) + " von Seite " + std::to_string(page));
        }
        node->lastRecno.assign(node->n + 1, 0);
        used = node->Entry(node->n) + 4;
    }
    std::fill(used, node->raw.data() + node->raw.size(), '\0');
    const uint32_t heat = node->leaf ? 1 : 3;
    return cache_.put(page, std::move(node), heat);
}

size_t Mdx::NodeRoom() const
{
    uint32_t item = 0;
    for (const TagState& t : tags_)
        item = std::max(item, t.itemLength);
    return header_.blockBytes + 2 * size_t{item};
}

Mdx::Node& Mdx::NewNode(const TagState& t, uint32_t page, bool leaf)
{
    auto node = Node::Make(cache_.Arena(), header_.blockBytes + 2 * t.itemLength, NodeRoom());
    node->owner = t.headerPage;
    node->item = t.itemLength;
    node->keyLength = t.info.keyLength;
    node->leaf = leaf;
    if (!leaf)
        node->lastRecno.assign(1, 0);
    Node& ref = cache_.put(page, std::move(node), leaf ? 1 : 3);
    counts_.erase(page);
    MarkDirty(page);
    return ref;
}

void Mdx::MarkDirty(uint32_t page)
{
    dirty_.push_back(page);
}

void Mdx::FlushDirty()
{
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    const uint32_t blockPages = header_.blockBytes / kPageBytes;
    std::string run;
    size_t i = 0;
    while (i < dirty_.size()) {
        uint32_t start = dirty_[i];
        run.clear();
        size_t j = i;
        // Consecutive blocks go to the file in one write.
        while (j < dirty_.size() && dirty_[j] == start + (j - i) * blockPages && run.size() < kMaxWriteRun) {
            Node* cached = cache_.find(dirty_[j]);
            if (!cached)
                break;
            Node& node = *cached;
            Put32(node.raw.data(), node.n);
            run.append(node.raw.data(), header_.blockBytes);
            ++j;
        }
        if (j == i) {
            ++i; // freed meanwhile; its free-block image is already written
            continue;
        }
        file_->WriteAt(uint64_t(start) * kPageBytes, run.data(), run.size());
        i = j;
    }
    dirty_.clear();
}

void Mdx::SetRoot(TagState& t, uint32_t root)
{
    t.root = root;
    WriteTagHeader(t);
}

uint32_t Mdx::LastRecnoBelow(const TagState& t, Node& branch, uint32_t i)
{
    if (branch.lastRecno[i])
        return branch.lastRecno[i];
    uint32_t page = branch.Pointer(i);
    for (uint32_t depth = 0; depth < kMaxDepth; ++depth) {
        Node& c = Load(t, page);
        if (c.leaf) {
            if (c.n == 0)
                Damaged("leere Seite " + std::to_string(page));
            return branch.lastRecno[i] = c.Pointer(c.n - 1);
        }
        if (c.lastRecno[c.n])
            return branch.lastRecno[i] = c.lastRecno[c.n];
        page = c.Pointer(c.n);
    }
    Damaged("Baum zu tief");
}

// ---------------------------------------------------------------- descent and walking

template <class Choose> std::vector<Mdx::PathStep> Mdx::PathBy(const TagState& t, Choose choose)
{
    std::vector<PathStep> path;
    uint32_t page = t.root;
    for (;;) {
        if (path.size() >= kMaxDepth)
            Damaged("Baum zu tief in " + t.info.name);
        Node& node = Load(t, page);
        Prefetch(node);
        path.push_back({page, choose(node)});
        if (node.leaf)
            return path;
        page = node.Pointer(path.back().index);
    }
}

std::vector<Mdx::PathStep> Mdx::Descend(const TagState& t, const Target& target)
{
    return PathBy(t, [&](Node& node) { return SlotFor(t, node, target); });
}

uint32_t Mdx::SlotFor(const TagState& t, Node& node, const Target& target)
{
    uint32_t lo = 0, hi = node.n;
    if (node.leaf) {
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            int c = CompareKeys(t.info.type, node.Key(mid), target.key);
            if (c < 0 || (c == 0 && node.Pointer(mid) < target.recno))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (CompareKeys(t.info.type, node.Key(mid), target.key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A search for a key's first entry (record number 0) takes the first child that ends
    // on the key or above without looking at record numbers (no leaf of the run is read).
    if (target.recno == 0)
        return lo;
    // Children lo..end-1 end on the target's key; their last record numbers rise with the
    // slot, so a binary search finds the first that reaches the target's record number,
    // looking at a few of them rather than every one (most are remembered in the branch).
    uint32_t end = lo;
    for (uint32_t top = node.n; end < top;) {
        uint32_t mid = (end + top) / 2;
        if (CompareKeys(t.info.type, node.Key(mid), target.key) == 0)
            end = mid + 1;
        else
            top = mid;
    }
    // Appends come in record order: mostly the target lies past the whole run.
    if (lo < end && LastRecnoBelow(t, node, end - 1) < target.recno)
        return end;
    while (lo < end) {
        uint32_t mid = (lo + end) / 2;
        if (LastRecnoBelow(t, node, mid) < target.recno)
            lo = mid + 1;
        else
            end = mid;
    }
    return lo;
}

std::vector<std::vector<Mdx::PathStep>> Mdx::DescendSideBySide(const std::vector<Goal>& goals)
{
    std::vector<std::vector<PathStep>> paths(goals.size());
    std::vector<uint32_t> next(goals.size());
    std::vector<size_t> open(goals.size());
    for (size_t i = 0; i < goals.size(); ++i) {
        next[i] = goals[i].tag->root;
        open[i] = i;
    }
    while (!open.empty()) {
        // Every page of this level: first its place in the page table, then the start of its
        // node; the entries of each follow one page ahead of the search over them.
        for (size_t i : open)
            cache_.PrefetchSlot(next[i]);
        for (size_t i : open) {
            if (const Node* node = cache_.find(next[i]))
                __builtin_prefetch(node);
        }
        size_t kept = 0;
        for (size_t k = 0; k < open.size(); ++k) {
            const size_t i = open[k];
            if (k + 1 < open.size()) {
                if (const Node* ahead = cache_.find(next[open[k + 1]]))
                    Prefetch(*ahead);
            }
            const TagState& t = *goals[i].tag;
            if (paths[i].size() >= kMaxDepth)
                Damaged("Baum zu tief in " + t.info.name);
            Node& node = Load(t, next[i]);
            if (k == 0)
                Prefetch(node);
            paths[i].push_back({next[i], SlotFor(t, node, goals[i].target)});
            counts_.Prefetch(next[i]); // the change adjusts the count of every page on its path
            if (!node.leaf) {
                next[i] = node.Pointer(paths[i].back().index);
                open[kept++] = i;
            }
        }
        open.resize(kept);
    }
    return paths;
}

std::vector<Mdx::PathStep> Mdx::EdgePath(const TagState& t, bool last)
{
    return PathBy(t, [&](Node& node) -> uint32_t {
        if (node.leaf)
            return last && node.n ? node.n - 1 : 0;
        return last ? node.n : 0;
    });
}

std::optional<IndexEntry> Mdx::EntryAt(const TagState& t, const std::vector<PathStep>& path)
{
    Node& leaf = Load(t, path.back().page);
    uint32_t i = path.back().index;
    if (i >= leaf.n)
        return std::nullopt;
    return IndexEntry{std::string(leaf.Key(i)), leaf.Pointer(i)};
}

bool Mdx::StepForward(const TagState& t, std::vector<PathStep>& path)
{
    Node& leaf = Load(t, path.back().page);
    if (path.back().index + 1 < leaf.n) {
        path.back().index++;
        return true;
    }
    for (size_t level = path.size() - 1; level-- > 0;) {
        Node& b = Load(t, path[level].page);
        if (path[level].index >= b.n)
            continue;
        path[level].index++;
        path.resize(level + 1);
        uint32_t page = b.Pointer(path[level].index);
        for (;;) {
            if (path.size() >= kMaxDepth)
                Damaged("Baum zu tief in " + t.info.name);
            Node& c = Load(t, page);
            path.push_back({page, 0});
            if (c.leaf) {
                if (c.n == 0)
                    Damaged("leere Seite " + std::to_string(page));
                return true;
            }
            page = c.Pointer(0);
        }
    }
    return false;
}

bool Mdx::StepBack(const TagState& t, std::vector<PathStep>& path)
{
    if (path.back().index > 0) {
        Node& leaf = Load(t, path.back().page);
        path.back().index = std::min(path.back().index, leaf.n) - 1;
        return true;
    }
    for (size_t level = path.size() - 1; level-- > 0;) {
        if (path[level].index == 0)
            continue;
        path[level].index--;
        path.resize(level + 1);
        uint32_t page = Load(t, path[level].page).Pointer(path[level].index);
        for (;;) {
            if (path.size() >= kMaxDepth)
                Damaged("Baum zu tief in " + t.info.name);
            Node& c = Load(t, page);
            if (c.leaf) {
                if (c.n == 0)
                    Damaged("leere Seite " + std::to_string(page));
                path.push_back({page, c.n - 1});
                return true;
            }
            path.push_back({page, c.n});
            page = c.Pointer(c.n);
        }
    }
    return false;
}

std::optional<IndexEntry> Mdx::EntryOrNext(const TagState& t, std::vector<PathStep>& path)
{
    if (auto e = EntryAt(t, path))
        return e;
    if (StepForward(t, path))
        return EntryAt(t, path);
    return std::nullopt;
}

// ---------------------------------------------------------------- changes

void Mdx::PropagateLast(const std::vector<PathStep>& path, size_t level, const TagState& t,
                        const std::string& key, uint32_t recno)
{
    // The node at `level` now ends with (key, recno): so does every ancestor it is the last
    // child of; the first ancestor holding it under a key gets the new separator.
    for (size_t lv = level; lv-- > 0;) {
        Node& p = Load(t, path[lv].page);
        uint32_t ci = path[lv].index;
        p.lastRecno[ci] = recno;
        if (ci < p.n) {
            std::memcpy(p.Entry(ci) + 4, key.data(), t.info.keyLength);
            MarkDirty(path[lv].page);
            return;
        }
    }
}

void Mdx::InsertEntry(TagState& t, std::string_view key, uint32_t recno)
{
    std::vector<PathStep> path = Descend(t, {key, recno});
    InsertAt(t, path, key, recno);
}

bool Mdx::InsertAt(TagState& t, std::vector<PathStep>& path, std::string_view key, uint32_t recno)
{
    size_t level = path.size() - 1;
    Node& leaf = Load(t, path[level].page);
    uint32_t idx = path[level].index;
    if (idx < leaf.n && leaf.Pointer(idx) == recno && CompareKeys(t.info.type, leaf.Key(idx), key) == 0)
        throw Error("Index stimmt nicht mit der Tabelle überein: Satz " + std::to_string(recno) +
                    " steht schon in " + t.info.name);
    std::memmove(leaf.Entry(idx + 1), leaf.Entry(idx), size_t(leaf.n - idx) * t.itemLength);
    std::memset(leaf.Entry(idx), 0, t.itemLength);
    Put32(leaf.Entry(idx), recno);
    std::memcpy(leaf.Entry(idx) + 4, key.data(), t.info.keyLength);
    leaf.n++;
    MarkDirty(path[level].page);
    AdjustCounts(path, +1);
    if (idx == leaf.n - 1)
        PropagateLast(path, level, t, std::string(key), recno);
    if (leaf.n <= t.maxKeys)
        return false;
    Split(t, path, level, idx);
    return true;
}

bool Mdx::FitsLeaf(const TagState& t, std::vector<PathStep>& path, std::string_view key, uint32_t recno)
{
    // The entry follows one just put into this leaf; it belongs here unless it lies beyond the
    // leaf's upper bound: the separator of the nearest ancestor slot that is not a last child
    // (a descent would go right of it). Then its place in the leaf is found as a descent would.
    for (size_t lv = path.size() - 1; lv-- > 0;) {
        Node& p = Load(t, path[lv].page);
        const uint32_t ci = path[lv].index;
        if (ci < p.n) {
            const int c = CompareKeys(t.info.type, key, p.Key(ci));
            if (c > 0 || (c == 0 && recno > LastRecnoBelow(t, p, ci)))
                return false;
            break;
        }
    }
    Node& leaf = Load(t, path.back().page);
    uint32_t lo = 0, hi = leaf.n;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        int c = CompareKeys(t.info.type, leaf.Key(mid), key);
        if (c < 0 || (c == 0 && leaf.Pointer(mid) < recno))
            lo = mid + 1;
        else
            hi = mid;
    }
    path.back().index = lo;
    return true;
}

void Mdx::Split(TagState& t, std::vector<PathStep>& path, size_t level, uint32_t changed)
{
    // `changed` is the slot that grew the node: an entry at the end (appending in key order)
    // leaves the left node full and starts a new right one; elsewhere the node splits in half.
    uint32_t page = path[level].page;
    uint32_t newPage = AllocPage();
    Node& x = Load(t, page);
    Node& r = NewNode(t, newPage, x.leaf);
    uint32_t n = x.n, item = t.itemLength;
    std::string sepKey;
    uint32_t sepRecno;
    if (x.leaf) {
        uint32_t s = changed == n - 1 ? n - 1 : n / 2;
        std::memcpy(r.Entry(0), x.Entry(s), size_t(n - s) * item);
        r.n = n - s;
        x.n = s;
        sepKey = std::string(x.Key(s - 1));
        sepRecno = x.Pointer(s - 1);
        std::fill(x.Entry(s), x.raw.data() + x.raw.size(), '\0');
        counts_.put(page, s);
        counts_.put(newPage, n - s);
    } else {
        uint32_t s = changed + 1 == n ? n - 1 : n / 2;
        // Right: the slots after s (their keys and the last pointer); left keeps slot s as
        // its last pointer, and the key of slot s moves up.
        std::memcpy(r.Entry(0), x.Entry(s + 1), size_t(n - s) * item);
        r.n = n - s - 1;
        r.lastRecno.assign(x.lastRecno.begin() + s + 1, x.lastRecno.end());
        sepKey = std::string(x.Key(s));
        sepRecno = x.lastRecno[s];
        x.n = s;
        x.lastRecno.resize(s + 1);
        std::fill(x.Entry(s) + 4, x.raw.data() + x.raw.size(), '\0');
        counts_.erase(page);
        counts_.erase(newPage);
    }
    MarkDirty(page);
    InsertIntoParent(t, path, level, page, sepKey, sepRecno, newPage);
}

void Mdx::InsertIntoParent(TagState& t, std::vector<PathStep>& path, size_t level, uint32_t left,
                           const std::string& sepKey, uint32_t sepRecno, uint32_t right)
{
    if (level == 0) {
        uint32_t rootPage = AllocPage();
        Node& root = NewNode(t, rootPage, false);
        Put32(root.Entry(0), left);
        std::memcpy(root.Entry(0) + 4, sepKey.data(), t.info.keyLength);
        Put32(root.Entry(1), right);
        root.n = 1;
        root.lastRecno = {sepRecno, 0};
        const uint64_t *l = counts_.find(left), *r = counts_.find(right);
        if (l && r)
            counts_.put(rootPage, *l + *r);
        SetRoot(t, rootPage);
        return;
    }
    PathStep& ps = path[level - 1];
    Node& p = Load(t, ps.page);
    uint32_t ci = ps.index;
    std::memmove(p.Entry(ci + 1), p.Entry(ci), size_t(p.n + 1 - ci) * t.itemLength);
    std::memset(p.Entry(ci), 0, t.itemLength);
    Put32(p.Entry(ci), left);
    std::memcpy(p.Entry(ci) + 4, sepKey.data(), t.info.keyLength);
    Put32(p.Entry(ci + 1), right);
    p.lastRecno.insert(p.lastRecno.begin() + ci, sepRecno);
    p.n++;
    MarkDirty(ps.page);
    if (p.n > t.maxKeys)
        Split(t, path, level - 1, ci);
}

void Mdx::EraseEntry(TagState& t, std::string_view key, uint32_t recno)
{
    std::vector<PathStep> path = Descend(t, {key, recno});
    EraseAt(t, path, key, recno);
}

void Mdx::EraseAt(TagState& t, std::vector<PathStep>& path, std::string_view key, uint32_t recno)
{
    size_t level = path.size() - 1;
    Node& leaf = Load(t, path[level].page);
    uint32_t idx = path[level].index;
    if (idx >= leaf.n || leaf.Pointer(idx) != recno || CompareKeys(t.info.type, leaf.Key(idx), key) != 0)
        throw Error("Index stimmt nicht mit der Tabelle überein: Satz " + std::to_string(recno) +
                    " fehlt in " + t.info.name);
    std::memmove(leaf.Entry(idx), leaf.Entry(idx + 1), size_t(leaf.n - idx - 1) * t.itemLength);
    leaf.n--;
    std::memset(leaf.Entry(leaf.n), 0, t.itemLength);
    MarkDirty(path[level].page);
    AdjustCounts(path, -1);
    if (leaf.n == 0) {
        if (level > 0)
            RemoveChild(t, path, level);
        return;
    }
    if (idx == leaf.n)
        PropagateLast(path, level, t, std::string(leaf.Key(leaf.n - 1)), leaf.Pointer(leaf.n - 1));
    Rebalance(t, path, level);
}

void Mdx::RemoveChild(TagState& t, std::vector<PathStep>& path, size_t level)
{
    uint32_t page = path[level].page;
    if (level == 0) {
        Node& root = Load(t, page);
        root.leaf = true;
        root.n = 0;
        root.lastRecno.clear();
        std::fill(root.raw.begin(), root.raw.end(), '\0');
        MarkDirty(page);
        counts_.put(page, 0);
        return;
    }
    PathStep& ps = path[level - 1];
    Node& p = Load(t, ps.page);
    uint32_t ci = ps.index, item = t.itemLength;
    FreePage(page);
    if (p.n == 0) {
        RemoveChild(t, path, level - 1);
        return;
    }
    if (ci < p.n) {
        std::memmove(p.Entry(ci), p.Entry(ci + 1), size_t(p.n - ci) * item);
        std::memset(p.Entry(p.n), 0, item);
        p.lastRecno.erase(p.lastRecno.begin() + ci);
        p.n--;
    } else {
        // The last child goes: the one before it becomes the last, and its key is now the
        // key of this node's last entry.
        std::string last(p.Key(p.n - 1));
        uint32_t lastRecno = LastRecnoBelow(t, p, p.n - 1);
        std::fill(p.Entry(p.n - 1) + 4, p.raw.data() + p.raw.size(), '\0');
        p.lastRecno.pop_back();
        p.n--;
        PropagateLast(path, level - 1, t, last, lastRecno);
    }
    MarkDirty(ps.page);
    ps.index = std::min(ci, p.n);
    path.resize(level);
    Rebalance(t, path, level - 1);
}

void Mdx::Rebalance(TagState& t, std::vector<PathStep>& path, size_t level)
{
    uint32_t page = path[level].page;
    if (level == 0) {
        // A root branch with a single child hands the root to that child.
        Node* x = &Load(t, page);
        while (!x->leaf && x->n == 0) {
            uint32_t child = x->Pointer(0);
            FreePage(page);
            SetRoot(t, child);
            page = child;
            x = &Load(t, page);
        }
        return;
    }
    Node& x = Load(t, page);
    uint32_t fill = x.leaf ? x.n : x.n + 1, capacity = x.leaf ? t.maxKeys : t.maxKeys + 1;
    if (fill * 3 >= capacity)
        return;
    PathStep& ps = path[level - 1];
    Node& p = Load(t, ps.page);
    uint32_t ci = ps.index, li, ri;
    if (ci > 0) {
        li = ci - 1;
        ri = ci;
    } else if (ci < p.n) {
        li = ci;
        ri = ci + 1;
    } else {
        return;
    }
    uint32_t lp = p.Pointer(li), rp = p.Pointer(ri), item = t.itemLength;
    Node& l = Load(t, lp);
    Node& r = Load(t, rp);
    if (l.leaf != r.leaf)
        Damaged("ungleiche Baumtiefe in " + t.info.name);
    if (l.leaf) {
        if (l.n + r.n > t.maxKeys)
            return;
        std::memcpy(l.Entry(l.n), r.Entry(0), size_t(r.n) * item);
        l.n += r.n;
    } else {
        if (l.n + 1 + r.n > t.maxKeys)
            return;
        // The left node's last pointer gets its key back from the parent.
        std::memcpy(l.Entry(l.n) + 4, p.Key(li).data(), t.info.keyLength);
        l.lastRecno[l.n] = p.lastRecno[li];
        std::memcpy(l.Entry(l.n + 1), r.Entry(0), size_t(r.n + 1) * item);
        l.lastRecno.insert(l.lastRecno.end(), r.lastRecno.begin(), r.lastRecno.end());
        l.n += 1 + r.n;
    }
    uint64_t* cl = counts_.find(lp);
    if (const uint64_t* cr = counts_.find(rp); cl && cr)
        *cl += *cr;
    else
        counts_.erase(lp);
    MarkDirty(lp);
    // In the parent the right slot now leads to the merged node and the left slot goes.
    Put32(p.Entry(ri), lp);
    std::memmove(p.Entry(li), p.Entry(li + 1), size_t(p.n - li) * item);
    std::memset(p.Entry(p.n), 0, item);
    p.lastRecno.erase(p.lastRecno.begin() + li);
    p.n--;
    MarkDirty(ps.page);
    FreePage(rp);
    ps.index = li;
    path.resize(level);
    Rebalance(t, path, level - 1);
}

void Mdx::AdjustCounts(const std::vector<PathStep>& path, int delta)
{
    for (const PathStep& s : path) {
        if (uint64_t* c = counts_.find(s.page))
            *c += delta;
    }
}

void Mdx::ReleaseTree(const TagState& t)
{
    std::vector<uint32_t> pages;
    std::unordered_set<uint32_t> seen;
    try {
        std::vector<std::pair<uint32_t, uint32_t>> stack{{t.root, 0}};
        while (!stack.empty()) {
            auto [page, depth] = stack.back();
            stack.pop_back();
            if (depth > kMaxDepth || !seen.insert(page).second)
                return;
            for (const TagState& other : tags_) {
                if (other.headerPage != t.headerPage && (page == other.headerPage || page == other.root))
                    return;
            }
            Node& node = Load(t, page);
            pages.push_back(page);
            if (!node.leaf) {
                for (uint32_t i = 0; i <= node.n; ++i)
                    stack.push_back({node.Pointer(i), depth + 1});
            }
        }
    } catch (const Error&) {
        return; // an unsound tree stays behind unreferenced rather than freeing pages in use
    }
    for (uint32_t page : pages)
        FreePage(page);
}

// ---------------------------------------------------------------- public operations

Mdx::TagState& Mdx::State(size_t tag)
{
    Tag(tag);
    return tags_[tag];
}

void Mdx::CheckEntry(const TagState& t, std::string_view key, uint32_t recno) const
{
    if (key.size() != t.info.keyLength || recno == 0)
        throw Error("Schlüssel passt nicht zum Index " + t.info.name);
}

void Mdx::Insert(size_t tag, std::string_view key, uint32_t recno)
{
    TagState& t = State(tag);
    CheckEntry(t, key, recno);
    RunChange([&] { InsertEntry(t, key, recno); });
}

void Mdx::Erase(size_t tag, std::string_view key, uint32_t recno)
{
    TagState& t = State(tag);
    CheckEntry(t, key, recno);
    RunChange([&] { EraseEntry(t, key, recno); });
}

void Mdx::CheckKeys(uint32_t recno, const std::vector<std::string>& keys) const
{
    if (keys.size() != tags_.size())
        throw Error("Schlüsselzahl passt nicht zu den Indizes von " + Path());
    for (size_t i = 0; i < tags_.size(); ++i)
        CheckEntry(tags_[i], keys[i], recno);
}

void Mdx::Update(uint32_t recno, const std::vector<std::string>* oldKeys,
                 const std::vector<std::string>* newKeys)
{
    for (const auto* keys : {oldKeys, newKeys})
        if (keys)
            CheckKeys(recno, *keys);
    RunChange([&] {
        std::vector<size_t> changed;
        for (size_t i = 0; i < tags_.size(); ++i) {
            if (!oldKeys || !newKeys || (*oldKeys)[i] != (*newKeys)[i])
                changed.push_back(i);
        }
        // Each tag has a tree of its own: every old entry can go before the new ones come, and
        // each round's descents run side by side.
        auto round = [&](const std::vector<std::string>& keys, auto&& change) {
            std::vector<Goal> goals;
            for (size_t i : changed)
                goals.push_back({&tags_[i], {keys[i], recno}});
            std::vector<std::vector<PathStep>> paths = DescendSideBySide(goals);
            for (size_t k = 0; k < changed.size(); ++k)
                change(tags_[changed[k]], paths[k], keys[changed[k]]);
        };
        if (oldKeys)
            round(*oldKeys, [&](TagState& t, std::vector<PathStep>& path, const std::string& key) {
                EraseAt(t, path, key, recno);
            });
        if (newKeys)
            round(*newKeys, [&](TagState& t, std::vector<PathStep>& path, const std::string& key) {
                InsertAt(t, path, key, recno);
            });
    });
}

void Mdx::EraseMany(const std::vector<std::pair<uint32_t, std::vector<std::string>>>& records)
{
    for (const auto& [recno, keys] : records)
        CheckKeys(recno, keys);
    RunChange([&] {
        for (const auto& [recno, keys] : records)
            for (size_t i = 0; i < tags_.size(); ++i)
                EraseEntry(tags_[i], keys[i], recno);
    });
}

void Mdx::InsertMany(const std::vector<std::pair<uint32_t, std::vector<std::string>>>& records)
{
    for (const auto& [recno, keys] : records)
        CheckKeys(recno, keys);
    RunChange([&] {
        // In key order, consecutive entries mostly land on the leaf the last one changed. The
        // order is found once per tag from the keys side by side (appends come in record order).
        bool recnoOrder = true;
        for (size_t r = 1; r < records.size() && recnoOrder; ++r)
            recnoOrder = records[r - 1].first < records[r].first;
        std::vector<uint32_t> recnos;
        recnos.reserve(records.size());
        for (const auto& record : records)
            recnos.push_back(record.first);
        std::string keys;
        for (size_t i = 0; i < tags_.size(); ++i) {
            keys.clear();
            for (const auto& record : records)
                keys += record.second[i];
            const KeyType type = tags_[i].info.type;
            const uint32_t kl = tags_[i].info.keyLength;
            const std::vector<uint32_t> order = recnoOrder ? SortedByDistinctKeys(type, keys, kl)
                                                           : SortedByKeyAndRecno(type, keys, kl, recnos);
            // The path of the last insert serves the next entry while it lands in the same leaf
            // (no descent from the root); a split ends it.
            std::vector<PathStep> finger;
            for (uint32_t r : order) {
                const std::string& key = records[r].second[i];
                const uint32_t recno = records[r].first;
                if (finger.empty() || !FitsLeaf(tags_[i], finger, key, recno))
                    finger = Descend(tags_[i], {key, recno});
                if (InsertAt(tags_[i], finger, key, recno))
                    finger.clear();
            }
        }
    });
}

std::optional<IndexEntry> Mdx::Seek(size_t tag, std::string_view key, uint32_t recno)
{
    TagState& t = State(tag);
    CheckEntry(t, key, 1);
    TrimCache();
    std::vector<PathStep> path = Descend(t, {key, recno});
    return EntryOrNext(t, path);
}

std::optional<IndexEntry> Mdx::Find(size_t tag, std::string_view text)
{
    std::string key = SearchKey(tag, text);
    auto e = Seek(tag, key, 0);
    if (e && CompareKeys(tags_[tag].info.type, e->key, key) == 0)
        return e;
    return std::nullopt;
}

std::optional<IndexEntry> Mdx::FindNearest(size_t tag, std::string_view text)
{
    return Seek(tag, SearchKey(tag, text), 0);
}

std::optional<IndexEntry> Mdx::First(size_t tag)
{
    TagState& t = State(tag);
    TrimCache();
    return EntryAt(t, EdgePath(t, false));
}

std::optional<IndexEntry> Mdx::Last(size_t tag)
{
    TagState& t = State(tag);
    TrimCache();
    return EntryAt(t, EdgePath(t, true));
}

std::optional<IndexEntry> Mdx::Next(size_t tag, const IndexEntry& position)
{
    TagState& t = State(tag);
    CheckEntry(t, position.key, 1);
    TrimCache();
    std::vector<PathStep> path = Descend(t, {position.key, uint64_t(position.recno) + 1});
    return EntryOrNext(t, path);
}

std::optional<IndexEntry> Mdx::Prev(size_t tag, const IndexEntry& position)
{
    TagState& t = State(tag);
    CheckEntry(t, position.key, 1);
    TrimCache();
    std::vector<PathStep> path = Descend(t, {position.key, position.recno});
    if (!StepBack(t, path))
        return std::nullopt;
    return EntryAt(t, path);
}

std::optional<IndexEntry> Mdx::Step(size_t tag, const IndexEntry& from, bool forward, Walk& walk)
{
    TagState& t = State(tag);
    CheckEntry(t, from.key, 1);
    TrimCache();
    bool placed =
        walk.tag_ == tag && walk.epoch_ == epoch_ && walk.recno_ == from.recno && !walk.path_.empty();
    if (placed) {
        Node& leaf = Load(t, walk.path_.back().page);
        uint32_t i = walk.path_.back().index;
        placed = i < leaf.n && leaf.Pointer(i) == from.recno && leaf.Key(i) == from.key;
    }
    walk.recno_ = 0;
    std::optional<IndexEntry> e;
    if (placed) {
        if (forward ? StepForward(t, walk.path_) : StepBack(t, walk.path_))
            e = EntryAt(t, walk.path_);
    } else if (forward) {
        walk.path_ = Descend(t, {from.key, uint64_t(from.recno) + 1});
        e = EntryOrNext(t, walk.path_);
    } else {
        walk.path_ = Descend(t, {from.key, from.recno});
        if (StepBack(t, walk.path_))
            e = EntryAt(t, walk.path_);
    }
    walk.tag_ = tag;
    walk.epoch_ = epoch_;
    walk.recno_ = e ? e->recno : 0;
    return e;
}

void Mdx::Scan(size_t tag, const IndexEntry* from, bool forward,
               const std::function<bool(const IndexEntry&)>& visit)
{
    TagState& t = State(tag);
    if (from)
        CheckEntry(t, from->key, 1);
    TrimCache();
    std::vector<PathStep> path;
    if (forward) {
        path = from ? Descend(t, {from->key, from->recno}) : EdgePath(t, false);
        if (path.back().index >= Load(t, path.back().page).n && !StepForward(t, path))
            return;
    } else if (from) {
        path = Descend(t, {from->key, uint64_t(from->recno) + 1});
        if (!StepBack(t, path))
            return;
    } else {
        path = EdgePath(t, true);
    }
    for (;;) {
        auto e = EntryAt(t, path);
        if (!e || !visit(*e))
            return;
        if (!(forward ? StepForward(t, path) : StepBack(t, path)))
            return;
    }
}

// ---------------------------------------------------------------- verification

bool Mdx::VerifyTree(const TagState& t, uint32_t page, uint32_t depth, VerifyState& v)
{
    const uint32_t blockPages = header_.blockBytes / kPageBytes;
    if (depth > kMaxDepth || !ValidPage(page))
        return false;
    for (uint32_t p = page; p < page + blockPages; ++p) {
        if (v.seenPages[p])
            return false;
        v.seenPages[p] = 1;
    }
    Node& node = Load(t, page);
    if (node.leaf) {
        if (v.leafDepth < 0)
            v.leafDepth = static_cast<int>(depth);
        if (v.leafDepth != static_cast<int>(depth) || (node.n == 0 && depth > 0))
            return false;
        for (uint32_t i = 0; i < node.n; ++i) {
            IndexEntry e{std::string(node.Key(i)), node.Pointer(i)};
            if (e.recno > v.recordCount || v.seenRecnos[e.recno])
                return false;
            v.seenRecnos[e.recno] = 1;
            if (v.hasLast) {
                int c = CompareKeys(t.info.type, v.last.key, e.key);
                if (c > 0 || (c == 0 && v.last.recno >= e.recno))
                    return false;
            }
            v.count++;
            v.hash += EntryHash(e.key, e.recno);
            v.last = std::move(e);
            v.hasLast = true;
        }
        return true;
    }
    for (uint32_t i = 0; i <= node.n; ++i) {
        if (!VerifyTree(t, node.Pointer(i), depth + 1, v))
            return false;
        if (i < node.n && (!v.hasLast || v.last.key != node.Key(i)))
            return false; // a separator must be the key of its child's last entry
    }
    return true;
}

bool Mdx::Verify(uint32_t recordCount, const std::function<std::optional<std::string_view>(uint32_t)>& record)
{
    TrimCache();
    std::vector<uint64_t> indexCount(tags_.size()), indexHash(tags_.size());
    try {
        VerifyState v;
        v.recordCount = recordCount;
        v.seenPages.assign(header_.pagesInFile, 0);
        const uint32_t blockPages = header_.blockBytes / kPageBytes;
        for (const TagState& t : tags_) {
            for (uint32_t p = t.headerPage; p < t.headerPage + blockPages; ++p) {
                if (v.seenPages[p])
                    return false;
                v.seenPages[p] = 1;
            }
        }
        for (size_t i = 0; i < tags_.size(); ++i) {
            v.seenRecnos.assign(size_t(recordCount) + 1, 0);
            v.leafDepth = -1;
            v.hasLast = false;
            v.count = v.hash = 0;
            if (!VerifyTree(tags_[i], tags_[i].root, 0, v))
                return false;
            indexCount[i] = v.count;
            indexHash[i] = v.hash;
        }
        uint32_t free = 0;
        for (uint32_t page = header_.freeHead; page != 0; ++free) {
            if (free >= header_.freeCount || !ValidPage(page) || v.seenPages[page])
                return false;
            v.seenPages[page] = 1;
            char link[8];
            if (file_->ReadAt(uint64_t(page) * kPageBytes, link, sizeof link) != sizeof link)
                return false;
            page = Le32(link + 4);
        }
        if (free != header_.freeCount)
            return false;
    } catch (const Error&) {
        return false;
    }
    std::vector<uint64_t> tableCount(tags_.size()), tableHash(tags_.size());
    for (uint32_t recno = 1; recno <= recordCount; ++recno) {
        std::optional<std::string_view> r = record(recno);
        if (!r)
            continue;
        for (size_t i = 0; i < tags_.size(); ++i) {
            tableCount[i]++;
            tableHash[i] += EntryHash(ExtractKey(i, *r), recno);
        }
    }
    return tableCount == indexCount && tableHash == indexHash;
}

} // namespace engine
