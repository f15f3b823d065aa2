// The production index's whole-tree work: building a tag from many entries at once, and
// renumbering every leaf after a pack.
#include "engine/collation.h"
#include "engine/error.h"
#include "engine/mdx.h"
#include "engine/mdx_format.h"
#include "engine/mdx_internal.h"

#include <algorithm>

namespace engine {

using namespace mdx;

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
    BuildTag(tag, std::move(keys), std::move(recnos));
}

void Mdx::BuildTag(size_t tag, std::string keys, std::vector<uint32_t> recnos)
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
    if (n > 1 && ordered < n) {
        std::vector<uint32_t> perm(n);
        if (t.info.type == KeyType::Character) {
            // Sort once by byte strings in collation order (then the record number), built in
            // one buffer, not by collating every comparison. The first eight bytes of each
            // string, kept as a number, decide most comparisons.
            struct Slot {
                uint64_t prefix;
                uint64_t offset;
                uint32_t length;
                uint32_t index;
            };
            std::string sortKeys;
            std::vector<Slot> slots;
            slots.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                size_t at = sortKeys.size();
                AppendCollationKey(sortKeys, key(i));
                for (int shift = 24; shift >= 0; shift -= 8)
                    sortKeys.push_back(static_cast<char>(recnos[i] >> shift));
                uint64_t prefix = 0;
                for (size_t b = 0; b < 8; ++b)
                    prefix =
                        prefix << 8 | (at + b < sortKeys.size() ? static_cast<uint8_t>(sortKeys[at + b]) : 0);
                slots.push_back({prefix, at, static_cast<uint32_t>(sortKeys.size() - at), i});
            }
            auto view = [&](const Slot& x) { return std::string_view(sortKeys.data() + x.offset, x.length); };
            std::sort(slots.begin(), slots.end(), [&](const Slot& a, const Slot& b) {
                return a.prefix != b.prefix ? a.prefix < b.prefix : view(a) < view(b);
            });
            for (size_t i = 0; i < n; ++i)
                perm[i] = slots[i].index;
        } else {
            for (uint32_t i = 0; i < n; ++i)
                perm[i] = i;
            std::sort(perm.begin(), perm.end(), [&](uint32_t a, uint32_t b) { return order(a, b) < 0; });
        }
        std::string sortedKeys;
        sortedKeys.reserve(keys.size());
        std::vector<uint32_t> sortedRecnos;
        sortedRecnos.reserve(n);
        for (uint32_t i : perm) {
            sortedKeys += key(i);
            sortedRecnos.push_back(recnos[i]);
        }
        keys = std::move(sortedKeys);
        recnos = std::move(sortedRecnos);
        for (size_t i = 1; i < n; ++i) {
            if (order(i - 1, i) >= 0)
                throw Error("Satz " + std::to_string(recnos[i]) + " doppelt für Index " + t.info.name);
        }
    }
    RunChange([&] {
        ReleaseTree(t);
        struct Built {
            uint32_t page;
            size_t last; // the entry that ends the subtree
            uint64_t count;
        };
        std::vector<Built> level;
        size_t next = 0;
        do { // full leaves, the last one takes the rest (an empty tree is one empty leaf)
            uint32_t page = AllocPage();
            Node& leaf = NewNode(t, page, true);
            uint32_t k = static_cast<uint32_t>(std::min<size_t>(t.maxKeys, n - next));
            for (uint32_t j = 0; j < k; ++j) {
                Put32(leaf.Entry(j), recnos[next + j]);
                std::memcpy(leaf.Entry(j) + 4, keys.data() + (next + j) * kl, kl);
            }
            leaf.n = k;
            counts_[page] = k;
            level.push_back({page, k ? next + k - 1 : SIZE_MAX, k});
            next += k;
        } while (next < n);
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
                        std::memcpy(b.Entry(static_cast<uint32_t>(c)) + 4, keys.data() + child.last * kl, kl);
                    b.lastRecno.push_back(recnos[child.last]);
                    count += child.count;
                }
                b.n = static_cast<uint32_t>(take - 1);
                counts_[page] = count;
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
