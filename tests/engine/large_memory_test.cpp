#include "engine/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

struct Piece {
    unsigned char* memory;
    size_t bytes;
    unsigned char mark;
};

void Fill(const Piece& p)
{
    std::memset(p.memory, p.mark, p.bytes);
}

bool Intact(const Piece& p)
{
    for (size_t i = 0; i < p.bytes; ++i) {
        if (p.memory[i] != p.mark)
            return false;
    }
    return true;
}

// Pieces of the sizes the index cache asks for (page images of different key lengths), taken,
// given back and taken again at random: no piece may share a byte with another live one, every
// piece is aligned to a cache line, and a size given back is what the next take of it reuses.
TEST(PieceArena, LivePiecesNeverOverlapAndGivenBackOnesAreReused)
{
    const std::vector<size_t> sizes = {1040, 1096, 1236, 8, 3 << 20};
    engine::PieceArena arena;
    std::mt19937 rng(7);
    std::vector<Piece> live;
    std::map<size_t, std::vector<unsigned char*>> given;
    unsigned char mark = 0;
    for (int step = 0; step < 6000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            const size_t bytes = sizes[step % 200 == 199 ? 4 : rng() % 4];
            Piece p{static_cast<unsigned char*>(arena.Take(bytes)), bytes, ++mark};
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p.memory) % 64, 0u);
            auto& back = given[bytes];
            if (!back.empty()) {
                EXPECT_EQ(p.memory, back.back()) << "a piece of " << bytes << " bytes was not reused";
                back.pop_back();
            }
            Fill(p);
            live.push_back(p);
        } else {
            const size_t i = rng() % live.size();
            ASSERT_TRUE(Intact(live[i])) << "piece of " << live[i].bytes << " bytes overwritten";
            arena.Give(live[i].memory, live[i].bytes);
            given[live[i].bytes].push_back(live[i].memory);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const Piece& p : live)
        ASSERT_TRUE(Intact(p)) << "piece of " << p.bytes << " bytes overwritten";
    for (const Piece& p : live)
        arena.Give(p.memory, p.bytes);
}

#if defined(__SANITIZE_ADDRESS__)
// The index's pages live in the arena, so the address checker must still see a page used after
// the cache dropped it.
TEST(PieceArenaDeathTest, APieceUsedAfterItWasGivenBackIsReported)
{
    engine::PieceArena arena;
    auto* piece = static_cast<volatile char*>(arena.Take(1096));
    piece[100] = 1;
    arena.Give(const_cast<char*>(piece), 1096);
    EXPECT_DEATH(piece[100] = 2, "use-after-poison");
}
#endif

// Arrays on either side of the 2 MiB line, grown by copying: what was stored stays.
TEST(LargeVector, KeepsItsElementsAcrossTheLargeBlockLine)
{
    engine::LargeVector<uint64_t> v;
    for (uint64_t i = 0; i < (uint64_t{3} << 20) / sizeof(uint64_t); ++i)
        v.push_back(i * 2654435761u);
    for (uint64_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], i * 2654435761u) << i;
    engine::LargeVector<uint32_t> zeroed(size_t{1} << 20);
    for (uint32_t x : zeroed)
        ASSERT_EQ(x, 0u);
}

} // namespace
