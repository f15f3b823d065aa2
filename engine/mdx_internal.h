#pragma once
// In-memory state of an open index, shared by mdx.cpp and mdx_btree.cpp. Not for callers.
#include "engine/mdx.h"
#include "engine/mdx_format.h"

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

// One B-tree page of the cache. A wide node holds the page image as the file has it (plus
// slack for one entry beyond a full page while it is being split); the key count at bytes
// 0..3 is kept in `n` and stored on write. Bytes past the used entries are always zero, so a
// leaf's pointer slot after its last entry reads 0 (the mark of a leaf) and a branch's reads
// its last child.
// A compact node (character tags only, read-only) holds the same entries with their keys cut
// to the longest key of the page without its trailing blanks: the cut bytes are blanks, which
// the collation does not count, so compares and searches read it as the wide form. It keeps a
// large tag's pages within the cache's budget; a change widens the node first (Mdx::Widen) and
// the file always receives the wide image.
struct Mdx::Node {
    // A node with `bytes` of zeroed page image in the same allocation, so that a descent
    // finds a page's entries next to its node rather than at a second place in memory.
    static std::unique_ptr<Node> Make(size_t bytes)
    {
        void* memory = ::operator new(sizeof(Node) + bytes);
        Node* node = new (memory) Node();
        node->raw = PageBytes(reinterpret_cast<char*>(node + 1), bytes);
        node->inlineBytes = bytes;
        std::memset(node->raw.data(), 0, bytes);
        return std::unique_ptr<Node>(node);
    }
    static void operator delete(void* memory) { ::operator delete(memory); }

    PageBytes raw;
    std::unique_ptr<char[]> wide; // the page image of a compact node since widened
    size_t inlineBytes = 0;
    size_t accounted = 0; // bytes the cache counts for it (PageCache)
    uint32_t owner = 0;   // header page of the tag the page belongs to
    uint32_t item = 0;
    uint32_t keyLength = 0;
    uint32_t fullItem = 0; // the tag's entry and key length, as in the file
    uint32_t fullKey = 0;
    bool character = false; // of a character tag (only those have a compact form)
    bool leaf = true;
    bool compact = false;
    uint32_t n = 0;
    uint8_t heat = 1;    // passes of the cache's clock the page survives unused (TrimCache)
    uint64_t serial = 0; // which put into the cache placed it (PageCache)
    // Branches: per child slot 0..n, the record number of the child's last entry, or 0 when
    // not yet looked up (it decides between equal keys).
    std::vector<uint32_t> lastRecno;

    char* Entry(uint32_t i) { return raw.data() + mdx::kNodeHeaderBytes + i * item; }
    const char* Entry(uint32_t i) const { return raw.data() + mdx::kNodeHeaderBytes + i * item; }
    uint32_t Pointer(uint32_t i) const { return mdx::Le32(Entry(i)); }
    // The key as the node holds it (a compact node's without some trailing blanks).
    std::string_view Key(uint32_t i) const { return {Entry(i) + 4, keyLength}; }
    // The key as stored in the file (the tag's key length).
    std::string FullKey(uint32_t i) const
    {
        std::string key(Key(i));
        key.resize(fullKey, ' ');
        return key;
    }
    // Whether entry i's key is `key` (the tag's key length) byte for byte.
    bool KeyIs(uint32_t i, std::string_view key) const
    {
        const std::string_view k = Key(i);
        return key.size() == fullKey && key.substr(0, k.size()) == k &&
               key.find_first_not_of(' ', k.size()) == std::string_view::npos;
    }
    size_t Footprint() const
    {
        return sizeof(Node) + inlineBytes + (wide ? raw.size() : 0) + lastRecno.capacity() * sizeof(uint32_t);
    }
};

// A position in a tag's order: a key and a record number (wide enough for recno + 1).
struct Mdx::Target {
    std::string_view key;
    uint64_t recno;
};

} // namespace engine
