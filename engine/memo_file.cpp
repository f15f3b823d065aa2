/*
 * Reads and appends memos in a .dbt of fixed-size blocks, whose first 512 bytes are the header
 * with the next free block number. The constructor takes the block size from the header, and Read
 * and AppendMany use it to turn block numbers into byte offsets. Append goes through AppendMany,
 * which puts new memos behind both the recorded free block and the end of the file, then moves the
 * header forward. ParseMemoPointer and FormatMemoPointer convert between block numbers and the
 * text in a record, with 0 for no memo.
 */
#include "engine/memo_file.h"

#include "engine/dbf_format.h"
#include "engine/error.h"

#include <algorithm>

namespace engine {
namespace {

constexpr size_t kBlockHeader = 8; // FF FF 08 00, then the length including these 8 bytes
constexpr char kBlockMark[4] = {'\xFF', '\xFF', '\x08', '\x00'};
// After the data (not counted in the length): readers that look for a terminator stop here.
constexpr char kTrailer4[2] = {'\x1F', '\x1A'};
constexpr char kTrailer3[2] = {'\x1A', '\x1A'};
constexpr size_t kHdrBlockSize = 20; // uint16 LE (dBase IV)

[[noreturn]] void Damaged(const char* what)
{
    throw Error(std::string("Memodatei beschädigt: ") + what);
}

} // namespace

MemoFile::MemoFile(std::unique_ptr<File> file, MemoKind kind) : file_(std::move(file)), kind_(kind)
{
    std::string h(kMemoHeader, '\0');
    // Some writers end the header after its first 24 bytes; what we use lies there.
    if (file_->ReadAt(0, h.data(), h.size()) < 24)
        Damaged("Kopf unvollständig");
    if (kind_ == MemoKind::Dbase4) {
        // A stored 0 means the default of 512; dBase III files are not asked and keep that
        // default.
        uint16_t bs = GetLE16(h, kHdrBlockSize);
        block_size_ = bs == 0 ? kMemoBlockSize : bs;
        if (block_size_ < 32)
            Damaged("Blockgröße");
    }
}

void MemoFile::WriteNewHeader(File& file, MemoKind kind, std::string_view dbf_stem)
{
    std::string h(kMemoHeader, '\0');
    PutLE32(h, 0, 1);
    if (kind == MemoKind::Dbase4) {
        // Replaces as many bytes as it inserts, so the header keeps its length: a stem of 5
        // characters leaves three zero bytes, a longer one is cut at 8.
        h.replace(8, std::min<size_t>(dbf_stem.size(), 8), dbf_stem.substr(0, 8));
        PutLE16(h, kHdrBlockSize, kMemoBlockSize);
    } else {
        h[16] = 0x03;
    }
    file.WriteAt(0, h.data(), h.size());
}

void MemoFile::WriteTableName(File& file, std::string_view dbf_stem)
{
    std::string h(kMemoHeader, '\0');
    // The kind is not passed in, so the block size field tells: WriteNewHeader sets it for dBase
    // IV and leaves zeros there for dBase III.
    if (file.ReadAt(0, h.data(), h.size()) != h.size() || GetLE16(h, kHdrBlockSize) != kMemoBlockSize)
        return;
    // All 8 bytes are written, so the zeros wipe the tail of a longer old name.
    std::string name(8, '\0');
    name.replace(0, std::min<size_t>(dbf_stem.size(), 8), dbf_stem.substr(0, 8));
    file.WriteAt(8, name.data(), name.size());
}

std::string MemoFile::Read(uint32_t block)
{
    uint64_t size = file_->Size();
    uint64_t start = uint64_t{block} * block_size_;
    // Where blocks are smaller than the header, low numbers still point into it: with 64-byte
    // blocks, block 7 starts at 448 and is refused, block 8 at 512 is the first allowed.
    if (block == 0 || start < kMemoHeader || start >= size)
        Damaged("Block außerhalb der Datei");
    if (kind_ == MemoKind::Dbase4) {
        // Both reads lie inside the size just taken: through the file's map where it has one.
        char head[kBlockHeader];
        if (size - start < kBlockHeader || (!file_->ReadMapped(start, head, kBlockHeader) &&
                                            file_->ReadAt(start, head, kBlockHeader) != kBlockHeader))
            Damaged("Block unvollständig");
        if (std::string_view(head, 4) != std::string_view(kBlockMark, 4))
            Damaged("kein Memoblock");
        uint32_t length = GetLE32(std::string_view(head, kBlockHeader), 4);
        // The length counts its own 8 header bytes. Subtracting on both sides, after the checks
        // before it, keeps either side from wrapping.
        if (length < kBlockHeader || length - kBlockHeader > size - start - kBlockHeader)
            Damaged("Memolänge");
        std::string data(length - kBlockHeader, '\0');
        if (!file_->ReadMapped(start + kBlockHeader, data.data(), data.size()) &&
            file_->ReadAt(start + kBlockHeader, data.data(), data.size()) != data.size())
            Damaged("Block unvollständig");
        return data;
    }
    // dBase III: the memo runs to its first 1A (writers end it with 1A 1A) or to the end of file.
    std::string data;
    std::string chunk(block_size_, '\0');
    for (uint64_t at = start; at < size; at += chunk.size()) {
        size_t n = file_->ReadAt(at, chunk.data(), chunk.size());
        size_t end = std::string_view(chunk.data(), n).find('\x1A');
        // Without a 1A in the chunk, end is npos, the largest size_t, so min takes all n bytes
        // read.
        data.append(chunk, 0, std::min(n, end));
        if (end != std::string_view::npos || n < chunk.size())
            break;
    }
    return data;
}

uint32_t MemoFile::Append(std::string_view data)
{
    return AppendMany({data}).front();
}

std::vector<uint32_t> MemoFile::AppendMany(const std::vector<std::string_view>& texts)
{
    std::vector<uint32_t> firsts;
    if (texts.empty())
        return firsts;
    std::string head(4, '\0');
    if (file_->ReadAt(0, head.data(), 4) != 4)
        Damaged("Kopf unvollständig");
    uint64_t next = GetLE32(head, 0);
    // Never write over blocks a writer left behind without updating the header.
    uint64_t size = file_->Size();
    uint64_t end_block = (size + block_size_ - 1) / block_size_;
    uint64_t first_free = (kMemoHeader + block_size_ - 1) / block_size_;
    // With 512-byte blocks, a header saying 3 and a file of 3000 bytes, end_block is 6 and wins.
    // first_free keeps memos out of the header when blocks are small (8 for 64-byte blocks).
    next = std::max({next, end_block, first_free});
    const uint64_t start = next;

    std::string blocks;
    firsts.reserve(texts.size());
    for (std::string_view data : texts) {
        // Up to this limit the length plus 8 fits the 32-bit field. A throw in this loop comes
        // before any write, so the file stays as it was.
        if (data.size() > 0x7FFFFFF0ull)
            throw Error("Memodatei voll");
        const size_t at = blocks.size();
        if (kind_ == MemoKind::Dbase4) {
            blocks.append(kBlockMark, 4);
            blocks.append(4, '\0');
            PutLE32(blocks, at + 4, static_cast<uint32_t>(data.size() + kBlockHeader));
            blocks.append(data);
            blocks.append(kTrailer4, 2);
        } else {
            blocks.append(data);
            blocks.append(kTrailer3, 2);
        }
        // Each memo starts on a block boundary because the resize below pads the one before. With
        // 512-byte blocks and dBase IV, 502 data bytes make 512 with header and trailer and take
        // one block; 503 take two.
        const uint64_t count = (blocks.size() - at + block_size_ - 1) / block_size_;
        if (next + count > 0xFFFFFFFFull)
            throw Error("Memodatei voll");
        firsts.push_back(static_cast<uint32_t>(next));
        next += count;
        blocks.resize(static_cast<size_t>((next - start) * block_size_), '\0');
    }
    // The blocks before the header's next free block, so a crash leaves at most unused blocks.
    file_->WriteAt(start * block_size_, blocks.data(), blocks.size());
    PutLE32(head, 0, static_cast<uint32_t>(next));
    file_->WriteAt(0, head.data(), 4);
    return firsts;
}

uint32_t ParseMemoPointer(std::string_view field)
{
    // The explicit length 2 makes the zero byte part of the set, so blanks, zero bytes or a mix of
    // both count as no memo.
    size_t b = field.find_first_not_of(" \0", 0, 2);
    if (b == std::string_view::npos)
        return 0;
    size_t e = field.find_last_not_of(" \0", std::string_view::npos, 2);
    std::string_view digits = field.substr(b, e - b + 1);
    uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            throw Error("Ungültiger Memoverweis");
        n = n * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so n is below 2^32 before the next multiplication and cannot
        // wrap, however long the field.
        if (n > 0xFFFFFFFFull)
            throw Error("Ungültiger Memoverweis");
    }
    return static_cast<uint32_t>(n);
}

std::string FormatMemoPointer(uint32_t block)
{
    if (block == 0)
        return std::string(10, ' ');
    std::string s = std::to_string(block);
    // A 32-bit number has at most 10 digits, so the count of blanks never goes below zero.
    return std::string(10 - s.size(), ' ') + s;
}

} // namespace engine
