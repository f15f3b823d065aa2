// Entry counts for positions in a browse grid: how many entries lie below each page of a tag,
// kept in Mdx::counts_ (memory only; every change adjusts them, a drop of the cache forgets
// them). Counting a subtree loads its branches through the page cache but reads only the key
// counts of its leaves, straight from the file in runs of neighbouring blocks and without
// caching the leaves, so a tag of a million entries is counted without a million page loads.
// FillCounts does the same in slices of a bounded number of pages, so that a caller with an
// event loop can count a large tag between other work; Rank, AtRank and Count finish whatever
// is still missing.
#include "engine/error.h"
#include "engine/mdx.h"
#include "engine/mdx_format.h"
#include "engine/mdx_internal.h"

#include <algorithm>
#include <limits>

namespace engine {

using namespace mdx;

namespace {

// Leaf blocks read in one go while counting.
constexpr size_t kLeafRunBytes = 64 * 1024;
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

} // namespace

uint32_t Mdx::LeafDepth(const TagState& t)
{
    uint32_t page = t.root;
    for (uint32_t depth = 0; depth <= kMaxDepth; ++depth) {
        Node& node = Load(t, page);
        if (node.leaf)
            return depth;
        page = node.Pointer(0);
    }
    Damaged("Baum zu tief in " + t.info.name);
}

void Mdx::CountLeaves(const TagState& t, const std::vector<uint32_t>& pages, uint64_t& budget)
{
    std::vector<uint32_t> todo;
    for (uint32_t p : pages) {
        if (counts_.find(p) || !ValidPage(p))
            continue; // invalid numbers are refused by Load when the subtree is counted
        if (const Node* cached = cache_.find(p)) {
            if (cached->leaf && cached->owner == t.headerPage)
                counts_.put(p, cached->n);
            continue;
        }
        todo.push_back(p);
    }
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
    if (budget == 0 || todo.empty())
        return;
    if (onMiss_ && !changing_)
        onMiss_(PageRead::Many);
    // Where the file has a map, only the two words a leaf's count needs are read from each page
    // (its key count, then the pointer after its last key), not the whole page.
    const size_t mapped = static_cast<size_t>(std::min<uint64_t>(todo.size(), budget));
    std::vector<uint64_t> offsets(mapped);
    std::vector<char> words(mapped * 4);
    for (size_t k = 0; k < mapped; ++k)
        offsets[k] = uint64_t(todo[k]) * kPageBytes;
    if (file_->ReadMappedPieces(offsets.data(), mapped, 4, words.data())) {
        std::vector<uint32_t> keys(mapped);
        for (size_t k = 0; k < mapped; ++k) {
            keys[k] = Le32(words.data() + 4 * k);
            if (keys[k] > t.maxKeys)
                Damaged("Schlüsselzahl auf Seite " + std::to_string(todo[k]));
            offsets[k] += kNodeHeaderBytes + size_t{keys[k]} * t.itemLength;
        }
        if (file_->ReadMappedPieces(offsets.data(), mapped, 4, words.data())) {
            for (size_t k = 0; k < mapped; ++k) {
                // A page that is not a leaf is counted by loading it, as any branch.
                if (Le32(words.data() + 4 * k) == 0)
                    counts_.put(todo[k], keys[k]);
            }
            budget -= mapped;
            todo.erase(todo.begin(), todo.begin() + static_cast<std::ptrdiff_t>(mapped));
        }
    }
    const uint32_t blockBytes = header_.blockBytes;
    const uint32_t blockPages = blockBytes / kPageBytes;
    const size_t maxRun = std::max<size_t>(1, kLeafRunBytes / blockBytes);
    std::vector<char> buf;
    size_t i = 0;
    while (i < todo.size() && budget > 0) {
        size_t j = i + 1;
        while (j < todo.size() && j - i < maxRun && j - i < budget && todo[j] == todo[j - 1] + blockPages)
            ++j;
        const size_t bytes = (j - i) * blockBytes;
        buf.resize(bytes);
        if (file_->ReadAt(uint64_t(todo[i]) * kPageBytes, buf.data(), bytes) != bytes)
            Damaged("Seite " + std::to_string(todo[i]) + " unvollständig");
        for (size_t k = i; k < j; ++k) {
            const char* block = buf.data() + (k - i) * blockBytes;
            const uint32_t n = Le32(block);
            if (n > t.maxKeys)
                Damaged("Schlüsselzahl auf Seite " + std::to_string(todo[k]));
            // A page that is not a leaf is counted by loading it, as any branch.
            if (Le32(block + kNodeHeaderBytes + size_t{n} * t.itemLength) == 0)
                counts_.put(todo[k], n);
        }
        budget -= std::min<uint64_t>(budget, j - i);
        i = j;
    }
}

std::optional<uint64_t> Mdx::CountWithin(const TagState& t, uint32_t page, uint32_t depth, uint32_t leafDepth,
                                         uint64_t& budget)
{
    if (const uint64_t* c = counts_.find(page))
        return *c;
    if (depth > kMaxDepth)
        Damaged("Baum zu tief in " + t.info.name);
    // Only pages read from the file count against the budget, so that every slice gets on.
    if (!cache_.find(page)) {
        if (budget == 0)
            return std::nullopt;
        --budget;
    }
    Node& node = Load(t, page);
    if (node.leaf) {
        counts_.put(page, node.n);
        return node.n;
    }
    std::vector<uint32_t> children;
    children.reserve(node.n + 1);
    for (uint32_t i = 0; i <= node.n; ++i)
        children.push_back(node.Pointer(i));
    if (depth + 1 == leafDepth) {
        CountLeaves(t, children, budget);
    } else if (depth + 2 == leafDepth) {
        // The leaves of all children are counted in one go: the more pages one read asks for,
        // the more of them are on their way from memory at once.
        std::vector<uint32_t> leaves;
        for (uint32_t child : children) {
            if (counts_.find(child) || !ValidPage(child))
                continue;
            if (!cache_.find(child)) {
                if (budget == 0)
                    break;
                --budget;
            }
            const Node& branch = Load(t, child);
            if (branch.leaf)
                continue; // a leaf here is counted by CountWithin below
            for (uint32_t i = 0; i <= branch.n; ++i)
                leaves.push_back(branch.Pointer(i));
        }
        CountLeaves(t, leaves, budget);
    }
    uint64_t count = 0;
    for (uint32_t child : children) {
        std::optional<uint64_t> c = CountWithin(t, child, depth + 1, leafDepth, budget);
        if (!c)
            return std::nullopt; // the children counted so far stay known
        count += *c;
    }
    counts_.put(page, count);
    return count;
}

uint64_t Mdx::SubtreeCount(const TagState& t, uint32_t page, uint32_t depth, uint32_t leafDepth)
{
    uint64_t budget = kNoLimit;
    return *CountWithin(t, page, depth, leafDepth, budget);
}

bool Mdx::FillCounts(size_t tag, uint64_t pages)
{
    TagState& t = State(tag);
    if (counts_.find(t.root))
        return true;
    TrimCache();
    return CountWithin(t, t.root, 0, LeafDepth(t), pages).has_value();
}

uint64_t Mdx::Count(size_t tag)
{
    TagState& t = State(tag);
    if (const uint64_t* c = counts_.find(t.root))
        return *c;
    TrimCache();
    return SubtreeCount(t, t.root, 0, LeafDepth(t));
}

uint64_t Mdx::Rank(size_t tag, const IndexEntry& position)
{
    TagState& t = State(tag);
    CheckEntry(t, position.key, 1);
    TrimCache();
    std::vector<PathStep> path = Descend(t, {position.key, position.recno});
    const uint32_t leafDepth = static_cast<uint32_t>(path.size() - 1); // the path ends in the leaf
    uint64_t rank = path.back().index;
    for (size_t lv = 0; lv + 1 < path.size(); ++lv) {
        std::vector<uint32_t> before;
        Node& b = Load(t, path[lv].page);
        for (uint32_t j = 0; j < path[lv].index; ++j)
            before.push_back(b.Pointer(j));
        if (lv + 1 == leafDepth) {
            uint64_t budget = kNoLimit;
            CountLeaves(t, before, budget);
        }
        for (uint32_t child : before)
            rank += SubtreeCount(t, child, static_cast<uint32_t>(lv + 1), leafDepth);
    }
    // Only what lies before the position is counted, not the whole tag.
    return rank;
}

std::optional<IndexEntry> Mdx::AtRank(size_t tag, uint64_t rank)
{
    TagState& t = State(tag);
    TrimCache();
    const uint32_t leafDepth = LeafDepth(t);
    if (const uint64_t* c = counts_.find(t.root); c && rank >= *c)
        return std::nullopt;
    // Only the subtrees before the place are counted: running past the root's last child means
    // the place lies beyond the end; past a lower page's, that the counts disagree.
    uint32_t page = t.root;
    for (uint32_t depth = 0; depth < kMaxDepth; ++depth) {
        Node& node = Load(t, page);
        if (node.leaf) {
            if (rank >= node.n) {
                if (depth == 0)
                    return std::nullopt;
                break;
            }
            return IndexEntry{std::string(node.Key(static_cast<uint32_t>(rank))),
                              node.Pointer(static_cast<uint32_t>(rank))};
        }
        std::vector<uint32_t> children;
        for (uint32_t i = 0; i <= node.n; ++i)
            children.push_back(node.Pointer(i));
        bool descended = false;
        for (uint32_t child : children) {
            uint64_t c = SubtreeCount(t, child, depth + 1, leafDepth);
            if (rank < c) {
                page = child;
                descended = true;
                break;
            }
            rank -= c;
        }
        if (!descended) {
            if (depth == 0)
                return std::nullopt;
            break;
        }
    }
    Damaged("Zählung stimmt nicht in " + t.info.name);
}

} // namespace engine
