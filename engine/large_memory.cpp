#include "engine/large_memory.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

namespace engine {

namespace {

size_t WholeBlocks(size_t bytes)
{
    return (bytes + kLargeBlockBytes - 1) / kLargeBlockBytes * kLargeBlockBytes;
}

constexpr size_t kFirstPieceBlock = size_t{64} << 10;

} // namespace

void* TakeLargeBlocks(size_t bytes)
{
    const size_t wanted = WholeBlocks(bytes);
    // Mapped with one block to spare, then cut to a 2 MiB boundary: huge pages need it.
    const size_t mapped = wanted + kLargeBlockBytes;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kLargeBlockBytes - 1) & ~(uintptr_t{kLargeBlockBytes} - 1);
    if (aligned > start)
        ::munmap(p, aligned - start);
    const size_t tail = (start + mapped) - (aligned + wanted);
    if (tail)
        ::munmap(reinterpret_cast<void*>(aligned + wanted), tail);
    // Only advice: without huge pages the memory is ordinary pages.
    ::madvise(reinterpret_cast<void*>(aligned), wanted, MADV_HUGEPAGE);
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(aligned) + bytes, wanted - bytes);
    return reinterpret_cast<void*>(aligned);
}

void GiveLargeBlocks(void* memory, size_t bytes)
{
    if (!memory)
        return;
    // The address range may be mapped again for something else: no poison may stay behind.
    ASAN_UNPOISON_MEMORY_REGION(memory, WholeBlocks(bytes));
    ::munmap(memory, WholeBlocks(bytes));
}

PieceArena::~PieceArena()
{
    for (const Block& b : blocks_) {
        ASAN_UNPOISON_MEMORY_REGION(b.memory, b.bytes);
        if (b.bytes >= kLargeBlockBytes)
            GiveLargeBlocks(b.memory, b.bytes);
        else
            ::operator delete (b.memory, std::align_val_t{64});
    }
}

void* PieceArena::Take(size_t bytes)
{
    const size_t size = Rounded(bytes);
    auto list = std::find_if(free_.begin(), free_.end(), [&](const FreeList& f) { return f.bytes == size; });
    if (list == free_.end()) {
        // Made with the first piece of its size, so that giving one back never allocates.
        free_.push_back({size, nullptr});
        list = free_.end() - 1;
    }
    // Under the address checker only the bytes asked for are in use (the rest of the rounded
    // size stays poisoned, so that a write past them is reported).
    const size_t inUse = std::max<size_t>(bytes, sizeof(void*));
    if (list->head) {
        void* piece = list->head;
        ASAN_UNPOISON_MEMORY_REGION(piece, inUse);
        std::memcpy(&list->head, piece, sizeof(void*));
        return piece;
    }
    if (blocks_.empty() || used_ + size > blocks_.back().bytes) {
        // Each block as large as all before it, from 64 KiB up to 2 MiB.
        size_t blockBytes = std::clamp(total_, kFirstPieceBlock, kLargeBlockBytes);
        if (size > blockBytes)
            blockBytes = WholeBlocks(size);
        blocks_.reserve(blocks_.size() + 1);
        char* memory = static_cast<char*>(blockBytes >= kLargeBlockBytes
                                              ? TakeLargeBlocks(blockBytes)
                                              : ::operator new (blockBytes, std::align_val_t{64}));
        blocks_.push_back({memory, blockBytes});
        // Under the address checker, memory not handed out counts as freed.
        ASAN_POISON_MEMORY_REGION(memory, blockBytes);
        total_ += blockBytes;
        used_ = 0;
    }
    void* piece = blocks_.back().memory + used_;
    used_ += size;
    carved_ += size;
    ASAN_UNPOISON_MEMORY_REGION(piece, inUse);
    return piece;
}

void PieceArena::Give(void* piece, size_t bytes) noexcept
{
    const size_t size = Rounded(bytes);
    for (FreeList& f : free_) {
        if (f.bytes == size) {
            std::memcpy(piece, &f.head, sizeof(void*));
            f.head = piece;
            ASAN_POISON_MEMORY_REGION(piece, size);
            return;
        }
    }
}

} // namespace engine
