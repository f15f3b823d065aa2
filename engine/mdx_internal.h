#pragma once
// In-memory state of an open index, shared by mdx.cpp and mdx_btree.cpp. Not for callers.
#include "engine/mdx.h"
#include "engine/mdx_format.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace engine {

namespace mdx {

// A hash of a key's bytes, eight at a time: for tables of keys (mdx_build.cpp) and, with the
// record number, for the sums over entries that Verify compares.
inline uint64_t KeyHash(std::string_view k)
{
    uint64_t h = 0x9e3779b97f4a7c15ull ^ k.size();
    size_t i = 0;
    for (; i + 8 <= k.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, k.data() + i, 8);
        h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 29;
    }
    for (; i < k.size(); ++i)
        h = (h ^ static_cast<uint8_t>(k[i])) * 0x100000001b3ull;
    h = (h ^ (h >> 32)) * 0x94d049bb133111ebull;
    return h ^ (h >> 29);
}

inline uint64_t EntryHash(std::string_view key, uint32_t recno)
{
    uint64_t h = KeyHash(key) + (uint64_t{recno} + 1) * 0x9e3779b97f4a7c15ull;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

} // namespace mdx

struct Mdx::TagState {
    TagInfo info;
    uint32_t headerPage = 0;
    uint32_t root = 0;
    uint32_t itemLength = 0;
    uint32_t maxKeys = 0;
    size_t field = 0; // index into fields_
};

// The bytes of a page image, stored right behind its Node (see Node::Make).
class PageBytes {
public:
    PageBytes() = default;
    PageBytes(char* data, size_t size) : data_(data), size_(size) {}
    char* data() { return data_; }
    const char* data() const { return data_; }
    size_t size() const { return size_; }
    char* begin() { return data_; }
    char* end() { return data_ + size_; }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
};

// One B-tree page as read from the file. `raw` is the page image (plus slack for one entry
// beyond a full page while it is being split); the key count at bytes 0..3 is kept in `n`
// and stored on write. Bytes past the used entries are always zero, so a leaf's pointer slot
// after its last entry reads 0 (the mark of a leaf) and a branch's reads its last child.
struct Mdx::Node {
    // A node with `bytes` of zeroed page image in the same piece of the cache's arena, so that a
    // descent finds a page's entries next to its node rather than at a second place in memory.
    // The piece holds `room` bytes of page image (at least `bytes`): every page of a file gets the
    // same, so that a dropped page's memory serves the next page read whatever its tag.
    // Not zeroed unless `zeroed` (a page about to be read over it).
    static std::unique_ptr<Node> Make(PieceArena& arena, size_t bytes, size_t room, bool zeroed = true)
    {
        room = std::max(room, bytes);
        const size_t piece = sizeof(Node) + room;
        void* memory = arena.Take(piece);
        Node* node = new (memory) Node(arena);
        node->pieceBytes_ = static_cast<uint32_t>(piece);
        node->raw = PageBytes(reinterpret_cast<char*>(node + 1), bytes);
        // Under the address checker, the room past the page image counts as not in use.
        ASAN_POISON_MEMORY_REGION(node->raw.end(), room - bytes);
        if (zeroed)
            std::memset(node->raw.data(), 0, bytes);
        return std::unique_ptr<Node>(node);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Back to the arena it came from.
    static void operator delete(Node* node, std::destroying_delete_t)
    {
        PieceArena* arena = node->arena_;
        const uint32_t piece = node->pieceBytes_;
        node->~Node();
        arena->Give(node, piece);
    }

    PageBytes raw;
    uint32_t owner = 0; // header page of the tag the page belongs to
    uint32_t item = 0;
    uint32_t keyLength = 0;
    bool leaf = true;
    uint32_t n = 0;
    // Branches: per child slot 0..n, the record number of the child's last entry, or 0 when
    // not yet looked up (it decides between equal keys). In the cache's arena, beside the pages.
    std::vector<uint32_t, ArenaAllocator<uint32_t>> lastRecno;

    char* Entry(uint32_t i) { return raw.data() + mdx::kNodeHeaderBytes + i * item; }
    const char* Entry(uint32_t i) const { return raw.data() + mdx::kNodeHeaderBytes + i * item; }
    uint32_t Pointer(uint32_t i) const { return mdx::Le32(Entry(i)); }
    std::string_view Key(uint32_t i) const { return {Entry(i) + 4, keyLength}; }

private:
    explicit Node(PieceArena& arena) : lastRecno(ArenaAllocator<uint32_t>(arena)), arena_(&arena) {}
    PieceArena* arena_;
    uint32_t pieceBytes_ = 0;
};

// A position in a tag's order: a key and a record number (wide enough for recno + 1).
struct Mdx::Target {
    std::string_view key;
    uint64_t recno;
};

// A descent in one tag's tree (DescendSideBySide).
struct Mdx::Goal {
    const TagState* tag;
    Target target;
};

} // namespace engine
