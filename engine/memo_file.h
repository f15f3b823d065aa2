#pragma once
// The .dbt memo file of a table, in the dBase IV block layout we write and the dBase III layout
// we also read and append to. Layouts in engine/FORMAT.md.
//
// Blocks are never rewritten: a changed memo goes to new blocks at the end, so the blocks an
// older record points to stay intact until Pack rewrites the file.
#include "engine/env.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class MemoKind { Dbase3, Dbase4 };

constexpr uint32_t kMemoBlockSize = 512;
constexpr size_t kMemoHeader = 512;

class MemoFile {
public:
    // Takes over an open .dbt and reads its header. Throws engine::Error when the header is
    // missing or cannot be right.
    MemoFile(std::unique_ptr<File> file, MemoKind kind);

    // Writes the header of a new, empty memo file (next free block 1, 512-byte blocks) into
    // `file`, which must be empty. `dbf_stem` is the table's file name without extension.
    static void WriteNewHeader(File& file, MemoKind kind, std::string_view dbf_stem);
    // Puts another table name into the header of a dBase IV memo file (after a rename); a
    // dBase III header, which has no name, is left alone.
    static void WriteTableName(File& file, std::string_view dbf_stem);

    // The memo that starts at `block` (block >= 1). Throws engine::Error when the block lies
    // outside the file or is not a memo block; never reads past the end of the file.
    std::string Read(uint32_t block);

    // Stores `data` (not empty) in new blocks at the end and returns the first block. The blocks
    // are written before the header's next-free-block, so a crash leaves at most unused blocks.
    // The caller serialises appends between processes (the table's header lock).
    uint32_t Append(std::string_view data);
    // Stores several memos (none empty) in one write of their blocks, in order, and returns the
    // first block of each; the header as with Append.
    std::vector<uint32_t> AppendMany(const std::vector<std::string_view>& texts);

    MemoKind kind() const { return kind_; }
    uint32_t block_size() const { return block_size_; }
    File& file() { return *file_; }

private:
    std::unique_ptr<File> file_;
    MemoKind kind_;
    uint32_t block_size_ = kMemoBlockSize;
};

// The 10-byte memo pointer of a record: the block number, right-aligned; blank for no memo.
// ParseMemoPointer gives 0 for blank (or "0") and throws engine::Error for anything but digits.
uint32_t ParseMemoPointer(std::string_view field);
std::string FormatMemoPointer(uint32_t block);

} // namespace engine
