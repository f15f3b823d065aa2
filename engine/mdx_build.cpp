// The production index's whole-tree work: building a tag from many entries at once, and
// renumbering every leaf after a pack.
#include "engine/collation.h"
#include "engine/error.h"
#include "engine/mdx.h"
#include "engine/mdx_format.h"
#include "engine/mdx_internal.h"
#include "engine/mdx_sort.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace engine {

using namespace mdx;

namespace {

// Leaves built from sorted entries go to the file in writes of up to this size.
constexpr size_t kLeafRunBytes = size_t{4} << 20;

// Slots of a sort by byte strings built in one buffer: the first sixteen bytes of each string,
// kept as two numbers, decide most comparisons.
struct SortSlot {
    uint64_t prefix, prefix2;
    uint64_t offset;
    uint32_t length;
    uint32_t index;
};

void AddSlot(std::vector<SortSlot>& slots, const std::string& bytes, size_t at, uint32_t index)
{
    auto word = [&](size_t from) {
        uint64_t w = 0;
        for (size_t b = from; b < from + 8; ++b)
            w = w << 8 | (at + b < bytes.size() ? static_cast<uint8_t>(bytes[at + b]) : 0);
        return w;
    };
    slots.push_back({word(0), word(8), at, static_cast<uint32_t>(bytes.size() - at), index});
}

void SortSlots(std::vector<SortSlot>& slots, const std::string& bytes)
{
    auto view = [&](const SortSlot& x) { return std::string_view(bytes.data() + x.offset, x.length); };
    std::sort(slots.begin(), slots.end(), [&](const SortSlot& a, const SortSlot& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return a.prefix2 != b.prefix2 ? a.prefix2 < b.prefix2 : view(a) < view(b);
    });
}

uint64_t BigEndian64(const char* p)
{
    uint64_t w = 0;
    for (int b = 0; b < 8; ++b)
        w = w << 8 | static_cast<uint8_t>(p[b]);
    return w;
}

} // namespace

std::vector<uint32_t> mdx::SortedByKeyAndRecno(KeyType type, std::string_view keys, uint32_t kl,
                                               const std::vector<uint32_t>& recnos)
{
    const size_t n = recnos.size();
    auto key = [&](size_t i) { return std::string_view(keys.data() + i * kl, kl); };
    std::vector<uint32_t> perm(n);
    if (type == KeyType::Character) {
        // Sort once by byte strings in collation order (then the record number), not by
        // collating every comparison.
        std::string sortKeys;
        std::vector<SortSlot> slots;
        slots.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            size_t at = sortKeys.size();
            AppendCollationKey(sortKeys, key(i));
            for (int shift = 24; shift >= 0; shift -= 8)
                sortKeys.push_back(static_cast<char>(recnos[i] >> shift));
            AddSlot(slots, sortKeys, at, i);
        }
        SortSlots(slots, sortKeys);
        for (size_t i = 0; i < n; ++i)
            perm[i] = slots[i].index;
    } else {
        for (uint32_t i = 0; i < n; ++i)
            perm[i] = i;
        std::sort(perm.begin(), perm.end(), [&](uint32_t a, uint32_t b) {
            int c = CompareKeys(type, key(a), key(b));
            return c != 0 ? c < 0 : recnos[a] < recnos[b];
        });
    }
    return perm;
}

// Every entry is placed by its key's rank. Most tags of a catalogue have few distinct keys
// (status, year, keywords, empty fields).
std::vector<uint32_t> mdx::SortedByDistinctKeys(KeyType type, std::string_view keys, uint32_t kl)
{
    const size_t n = keys.size() / kl;
    auto key = [&](size_t i) { return std::string_view(keys.data() + i * kl, kl); };
    std::vector<uint32_t> groupOf(n), firstOf;
    {
        // Open addressing over the key bytes; a slot holds a group number.
        size_t capacity = 16;
        while (capacity < 2 * n)
            capacity *= 2;
        constexpr uint32_t kEmpty = UINT32_MAX;
        std::vector<uint32_t> table(capacity, kEmpty);
        for (uint32_t i = 0; i < n; ++i) {
            const std::string_view k = key(i);
            size_t h = KeyHash(k) & (capacity - 1);
            while (table[h] != kEmpty && key(firstOf[table[h]]) != k)
                h = (h + 1) & (capacity - 1);
            if (table[h] == kEmpty) {
                table[h] = static_cast<uint32_t>(firstOf.size());
                firstOf.push_back(i);
            }
            groupOf[i] = table[h];
        }
    }
    const size_t d = firstOf.size();
    // The groups in key order, and their ranks: keys that differ in their bytes but sort as
    // equal share a rank (record order decides between them).
    std::vector<uint32_t> rank(d);
    uint32_t ranks = 0;
    if (type == KeyType::Character) {
        // Sorted by the first sixteen bytes of each key's collation key; only keys whose starts
        // tie are collated in full.
        std::vector<SortSlot> slots(d);
        for (uint32_t g = 0; g < d; ++g) {
            char start[16] = {};
            CollationKeyPrefix(key(firstOf[g]), start, sizeof start);
            slots[g] = {BigEndian64(start), BigEndian64(start + 8), 0, 0, g};
        }
        auto tie = [&](const SortSlot& a, const SortSlot& b) {
            return Collate(key(firstOf[a.index]), key(firstOf[b.index]));
        };
        std::sort(slots.begin(), slots.end(), [&](const SortSlot& a, const SortSlot& b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            return a.prefix2 != b.prefix2 ? a.prefix2 < b.prefix2 : tie(a, b) < 0;
        });
        for (size_t j = 0; j < d; ++j) {
            if (j > 0 && (slots[j - 1].prefix != slots[j].prefix ||
                          slots[j - 1].prefix2 != slots[j].prefix2 || tie(slots[j - 1], slots[j]) != 0))
                ++ranks;
            rank[slots[j].index] = ranks;
        }
    } else {
        std::vector<uint32_t> byKey(d);
        for (uint32_t g = 0; g < d; ++g)
            byKey[g] = g;
        std::sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) {
            return CompareKeys(type, key(firstOf[a]), key(firstOf[b])) < 0;
        });
        for (size_t j = 0; j < d; ++j) {
            if (j > 0 && CompareKeys(type, key(firstOf[byKey[j - 1]]), key(firstOf[byKey[j]])) != 0)
                ++ranks;
            rank[byKey[j]] = ranks;
        }
    }
    std::vector<uint32_t> start(size_t{ranks} + 2, 0);
    for (size_t i = 0; i < n; ++i)
        ++start[rank[groupOf[i]] + 1];
    for (size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    std::vector<uint32_t> perm(n);
    for (uint32_t i = 0; i < n; ++i)
        perm[start[rank[groupOf[i]]]++] = i;
    return perm;
}

void Mdx::BuildTag(size_t tag, std::vector<IndexEntry> entries)
{
    TagState& t = State(tag);
    std::string keys;
    keys.reserve(entries.size() * t.info.keyLength);
    std::vector<uint32_t> recnos;
    recnos.reserve(entries.size());
    for (const IndexEntry& e : entries) {
        CheckEntry(t, e.key, e.recno);
        keys += e.key;
        recnos.push_back(e.recno);
    }
    entries.clear();
    BuildTag(tag, std::string_view(keys), recnos);
}

void Mdx::BuildTag(size_t tag, std::string_view keys, const std::vector<uint32_t>& recnos)
{
    TagState& t = State(tag);
    const uint32_t kl = t.info.keyLength;
    const size_t n = recnos.size();
    if (keys.size() != n * kl || std::find(recnos.begin(), recnos.end(), 0u) != recnos.end())
        throw Error("Schlüssel passt nicht zum Index " + t.info.name);
    auto key = [&](size_t i) { return std::string_view(keys.data() + i * kl, kl); };
    auto order = [&](size_t a, size_t b) { // negative, zero, positive as entry a sorts before b
        int c = key(a) == key(b) ? 0 : CompareKeys(t.info.type, key(a), key(b));
        return c != 0 ? c : (recnos[a] > recnos[b]) - (recnos[a] < recnos[b]);
    };
    size_t ordered = 1;
    while (ordered < n && order(ordered - 1, ordered) < 0)
        ++ordered;
    bool recnoOrder = true; // every record number above the one before (a fill from the table)
    for (size_t i = 1; i < n && recnoOrder; ++i)
        recnoOrder = recnos[i - 1] < recnos[i];
    // The entries in the tag's order: entry sorted(i) is the i-th (the keys stay where they are).
    std::vector<uint32_t> perm;
    if (n > 1 && ordered < n) {
        perm = recnoOrder ? SortedByDistinctKeys(t.info.type, keys, kl)
                          : SortedByKeyAndRecno(t.info.type, keys, kl, recnos);
        if (!recnoOrder) { // record numbers given twice
            for (size_t i = 1; i < n; ++i) {
                if (order(perm[i - 1], perm[i]) >= 0)
                    throw Error("Satz " + std::to_string(recnos[perm[i]]) + " doppelt für Index " +
                                t.info.name);
            }
        }
    }
    auto sorted = [&](size_t i) -> size_t { return perm.empty() ? i : perm[i]; };
    RunChange([&] {
        ReleaseTree(t);
        struct Built {
            uint32_t page;
            size_t last; // the entry that ends the subtree
            uint64_t count;
        };
        std::vector<Built> level;
        size_t next = 0;
        // Full leaves, the last one takes the rest (an empty tree is one empty leaf). They go
        // to the file as they are made, consecutive pages in one write, without passing
        // through the page cache; the branches above do.
        const uint32_t blockPages = header_.blockBytes / kPageBytes;
        std::string run;
        run.reserve(kLeafRunBytes + header_.blockBytes); // filled without moving
        uint32_t runStart = 0;
        auto writeRun = [&] {
            if (!run.empty())
                file_->WriteAt(uint64_t(runStart) * kPageBytes, run.data(), run.size());
            run.clear();
        };
        do {
            const uint32_t page = AllocPage();
            if (run.size() >= kLeafRunBytes ||
                (!run.empty() && page != runStart + run.size() / header_.blockBytes * blockPages))
                writeRun();
            if (run.empty())
                runStart = page;
            cache_.erase(page);
            const size_t at = run.size();
            run.resize(at + header_.blockBytes, '\0');
            char* leaf = run.data() + at;
            const uint32_t k = static_cast<uint32_t>(std::min<size_t>(t.maxKeys, n - next));
            Put32(leaf, k);
            for (uint32_t j = 0; j < k; ++j) {
                char* entry = leaf + kNodeHeaderBytes + size_t{j} * t.itemLength;
                const size_t e = sorted(next + j);
                Put32(entry, recnos[e]);
                std::memcpy(entry + 4, keys.data() + e * kl, kl);
            }
            counts_.put(page, k);
            level.push_back({page, k ? next + k - 1 : SIZE_MAX, k});
            next += k;
        } while (next < n);
        writeRun();
        while (level.size() > 1) { // branches above, children spread evenly
            size_t groups = (level.size() + t.maxKeys) / (t.maxKeys + 1);
            std::vector<Built> up;
            size_t pos = 0;
            for (size_t g = 0; g < groups; ++g) {
                size_t take = (level.size() - pos) / (groups - g);
                uint32_t page = AllocPage();
                Node& b = NewNode(t, page, false);
                b.lastRecno.clear();
                uint64_t count = 0;
                for (size_t c = 0; c < take; ++c) {
                    const Built& child = level[pos + c];
                    Put32(b.Entry(static_cast<uint32_t>(c)), child.page);
                    if (c + 1 < take)
                        std::memcpy(b.Entry(static_cast<uint32_t>(c)) + 4,
                                    keys.data() + sorted(child.last) * kl, kl);
                    b.lastRecno.push_back(recnos[sorted(child.last)]);
                    count += child.count;
                }
                b.n = static_cast<uint32_t>(take - 1);
                counts_.put(page, count);
                up.push_back({page, level[pos + take - 1].last, count});
                pos += take;
            }
            level = std::move(up);
        }
        SetRoot(t, level[0].page);
    });
}

void Mdx::Renumber(const std::vector<uint32_t>& renumber)
{
    RunChange([&] {
        // Which pages are leaves of which tag: the branches are walked (all leaves lie at the
        // depth of the first one), the leaves themselves are then rewritten in file order.
        std::vector<int16_t> leafOf(header_.pagesInFile, -1);
        for (size_t ti = 0; ti < tags_.size(); ++ti) {
            const TagState& t = tags_[ti];
            const size_t leafDepth = EdgePath(t, false).size() - 1;
            std::vector<std::pair<uint32_t, size_t>> stack{{t.root, 0}};
            while (!stack.empty()) {
                auto [page, depth] = stack.back();
                stack.pop_back();
                if (depth == leafDepth) {
                    if (!ValidPage(page) || leafOf[page] != -1)
                        Damaged("Seite " + std::to_string(page) + " doppelt belegt");
                    leafOf[page] = static_cast<int16_t>(ti);
                    continue;
                }
                Node& b = Load(t, page);
                if (b.leaf)
                    Damaged("ungleiche Baumtiefe in " + t.info.name);
                for (uint32_t i = 0; i <= b.n; ++i)
                    stack.push_back({b.Pointer(i), depth + 1});
            }
        }
        cache_.clear(); // leaves change below; branches keep their keys (counts stay right)
        const uint32_t blockPages = header_.blockBytes / kPageBytes;
        const uint32_t runPages =
            std::max<uint32_t>(blockPages, (1u << 20) / kPageBytes / blockPages * blockPages);
        std::string run;
        for (uint32_t first = kHeaderPages; first < header_.pagesInFile; first += runPages) {
            uint32_t pages = std::min(runPages, header_.pagesInFile - first);
            bool any = false;
            for (uint32_t p = first; p < first + pages && !any; p += blockPages)
                any = leafOf[p] >= 0;
            if (!any)
                continue;
            run.resize(size_t{pages} * kPageBytes);
            if (file_->ReadAt(uint64_t(first) * kPageBytes, run.data(), run.size()) != run.size())
                Damaged("Seite " + std::to_string(first) + " unvollständig");
            for (uint32_t p = first; p + blockPages <= first + pages; p += blockPages) {
                if (leafOf[p] < 0)
                    continue;
                const TagState& t = tags_[static_cast<size_t>(leafOf[p])];
                char* b = run.data() + size_t{p - first} * kPageBytes;
                uint32_t n = Le32(b);
                if (n > t.maxKeys || Le32(b + kNodeHeaderBytes + n * t.itemLength) != 0)
                    Damaged("Seite " + std::to_string(p) + " in " + t.info.name);
                for (uint32_t i = 0; i < n; ++i) {
                    char* e = b + kNodeHeaderBytes + i * t.itemLength;
                    uint32_t old = Le32(e);
                    uint32_t now = old < renumber.size() ? renumber[old] : 0;
                    if (now == 0)
                        throw Error("Index stimmt nicht mit der Tabelle überein: Satz " +
                                    std::to_string(old) + " in " + t.info.name);
                    Put32(e, now);
                }
            }
            file_->WriteAt(uint64_t(first) * kPageBytes, run.data(), run.size());
        }
    });
}

} // namespace engine
