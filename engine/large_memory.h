#pragma once
// Memory for the index's page cache and its tables, which grow to tens of megabytes and are
// read at random: taken from the system in blocks of 2 MiB that are asked to be backed by huge
// pages, so that a look-up does not also miss the processor's address cache (one entry there
// covers 2 MiB instead of 4 KiB). Smaller amounts come from the ordinary heap, so a small table
// keeps to small blocks. Where the system has no huge pages the blocks are ordinary memory.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace engine {

constexpr size_t kLargeBlockBytes = size_t{2} << 20;

// `bytes` (rounded up to whole 2 MiB blocks), aligned to 2 MiB and zeroed. Throws std::bad_alloc.
// Under the address checker the bytes past `bytes` count as not in use.
void* TakeLargeBlocks(size_t bytes);
void GiveLargeBlocks(void* memory, size_t bytes);

// For std::vector: arrays of 2 MiB or more in large blocks, smaller ones from the heap.
template <class T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U> LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        return static_cast<T*>(Large(bytes) ? TakeLargeBlocks(bytes) : ::operator new(bytes));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (Large(bytes))
            GiveLargeBlocks(p, bytes);
        else
            ::operator delete(p);
    }
    template <class U> bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
    static bool Large(size_t bytes) { return bytes >= kLargeBlockBytes; }
};

template <class T> using LargeVector = std::vector<T, LargeAllocator<T>>;

// Pieces of a few sizes, carved from blocks that grow from 64 KiB to 2 MiB and reused through a
// list per size once given back: a cache that drops and reads pages all the time then neither
// allocates nor frees. The memory goes back to the system when the arena ends, with any piece
// not given back. Pieces are aligned to 64 bytes (a cache line).
class PieceArena {
public:
    PieceArena() = default;
    PieceArena(const PieceArena&) = delete;
    PieceArena& operator=(const PieceArena&) = delete;
    ~PieceArena();

    // Not zeroed: a piece given back keeps what it held.
    void* Take(size_t bytes);
    void Give(void* piece, size_t bytes) noexcept;
    // Bytes of all pieces ever carved from the blocks (taken and given back again counts once).
    size_t Carved() const { return carved_; }

private:
    struct Block {
        char* memory;
        size_t bytes;
    };
    struct FreeList {
        size_t bytes;
        void* head; // each free piece holds the next one's address in its first bytes
    };
    // What a piece of `bytes` takes: room for the free list's link, rounded to a cache line.
    static size_t Rounded(size_t bytes) { return (std::max(bytes, sizeof(void*)) + 63) & ~size_t{63}; }

    std::vector<Block> blocks_;
    std::vector<FreeList> free_;
    size_t used_ = 0;  // bytes carved from the last block
    size_t total_ = 0; // bytes of all blocks
    size_t carved_ = 0;
};

// For std::vector: elements in pieces of an arena, which must outlive the vector.
template <class T> struct ArenaAllocator {
    using value_type = T;
    explicit ArenaAllocator(PieceArena& a) noexcept : arena(&a) {}
    template <class U> ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena(other.arena) {}
    T* allocate(size_t n) { return static_cast<T*>(arena->Take(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { arena->Give(p, n * sizeof(T)); }
    template <class U> bool operator==(const ArenaAllocator<U>& other) const noexcept
    {
        return arena == other.arena;
    }
    PieceArena* arena;
};

} // namespace engine
