#pragma once
// The engine's one seam to the operating system: files and byte-range locks.
// Everything the engine reads, writes or locks goes through an Env, so tests can swap in a
// wrapper that injects faults (a full disk, a short write, a crash after N bytes).
//
// Errors: every call that fails throws engine::Error with a short message naming the path;
// errno is translated in exactly one place (env_posix.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class OpenMode {
    ReadOnly,  // the file must exist
    ReadWrite, // the file must exist
    Create,    // read/write; created when missing, kept (not truncated) when present
    CreateNew, // read/write; fails when the file exists (exclusive create)
};
// Both creating modes refuse a symbolic link at the path ("Datei ist eine symbolische
// Verknüpfung: <path>"), so a link planted in a shared folder never redirects a write.

enum class LockKind { Shared, Exclusive };

// Which file on disk an open file or a path refers to (device and inode). Two equal ids are one
// file; a path renamed or removed after a File was opened no longer yields that File's id.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// A random-access file. Not thread-safe; one owner.
class File {
public:
    virtual ~File() = default;

    // Reads up to n bytes at offset; returns the number read, less than n only at end of file.
    virtual size_t ReadAt(uint64_t offset, void* buf, size_t n) = 0;
    // Writes all n bytes at offset (extending the file when needed), or throws.
    virtual void WriteAt(uint64_t offset, const void* buf, size_t n) = 0;
    virtual uint64_t Size() = 0;
    // Copies n bytes at offset from a read-only memory map of the file, without a system call
    // once the map stands; false when the file cannot be mapped or the range is no longer in
    // the file (it shrank under the map): the caller then reads with ReadAt. Meant for ranges
    // the caller knows to lie inside the file; one past the end may also read as zero bytes.
    // Sees every write to the file at once, like ReadAt. Files that do not map (among them files
    // on a network share, whose maps can lag behind other clients' writes) return false.
    virtual bool ReadMapped(uint64_t offset, void* buf, size_t n)
    {
        (void)offset, (void)buf, (void)n;
        return false;
    }
    // The same for many small pieces in one go: `size` bytes at each of `count` offsets, one
    // after another into out. Reads ahead of the copies, so that pieces spread over a large file
    // cost about one memory access together rather than one each.
    virtual bool ReadMappedPieces(const uint64_t* offsets, size_t count, size_t size, char* out)
    {
        (void)offsets, (void)count, (void)size, (void)out;
        return false;
    }
    // Hands the n bytes at offset to visit(context, bytes, n) where they lie in the file's
    // read-only memory map: no copy, and only the cache lines visit reads are touched. False when
    // the file cannot be mapped or the range is no longer in the file (the caller then reads with
    // ReadAt), and when the file was cut short under the visit: visit is left at the first byte
    // it reads of a page the file no longer covers, so it must own nothing that needs a
    // destructor (no allocation; results go into storage reserved beforehand) and must not
    // throw. Bytes past the end within the file's last page read as zero. Same files as
    // ReadMapped.
    using MappedVisit = void (*)(void* context, const char* bytes, size_t n) noexcept;
    virtual bool VisitMapped(uint64_t offset, size_t n, MappedVisit visit, void* context)
    {
        (void)offset, (void)n, (void)visit, (void)context;
        return false;
    }
    virtual void Truncate(uint64_t size) = 0;
    // Hands written data to the operating system's durable storage (fdatasync).
    virtual void Sync() = 0;

    // Byte-range locks on this open file description (F_OFD_SETLK): they conflict with locks
    // of other processes and of other File objects of this process, and vanish when the File
    // is closed or the process dies. The range may lie past the end of the file.
    // TryLock returns false when another holder conflicts; Lock waits until it is granted.
    virtual bool TryLock(uint64_t offset, uint64_t length, LockKind kind) = 0;
    virtual void Lock(uint64_t offset, uint64_t length, LockKind kind) = 0;
    virtual void Unlock(uint64_t offset, uint64_t length) = 0;

    virtual const std::string& Path() const = 0;
    virtual FileId Id() = 0;
    // The time of the last change of the file's data, in nanoseconds since 1970.
    virtual int64_t ModifiedTime() = 0;
};

// The whole file as it stands (a memo transfer file, for instance).
inline std::string ReadAll(File& file)
{
    std::string bytes(file.Size(), '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

// Makes bytes the file's whole contents: written from its start, then the file cut to their
// length. Not cut to empty first: ext4 writes a file cut to empty out to the disk when it is
// closed, which a transfer file that is read and deleted at once never needs.
inline void ReplaceAll(File& file, std::string_view bytes)
{
    if (!bytes.empty())
        file.WriteAt(0, bytes.data(), bytes.size());
    if (file.Size() > bytes.size())
        file.Truncate(bytes.size());
}

class Env {
public:
    virtual ~Env() = default;

    // The process-wide POSIX environment. Never null; lives for the whole run.
    static Env& Default();

    virtual std::unique_ptr<File> Open(const std::string& path, OpenMode mode) = 0;
    virtual bool Exists(const std::string& path) = 0;
    // Whether the path itself is a symbolic link (dangling or not).
    virtual bool IsLink(const std::string& path) = 0;
    virtual void Remove(const std::string& path) = 0; // throws when it exists and cannot be removed
    virtual void Rename(const std::string& from, const std::string& to) = 0;
    virtual std::vector<std::string> List(const std::string& dir) = 0; // file names, not paths
    // The id of the file a path names now; false when there is none.
    virtual bool IdOf(const std::string& path, FileId* id) = 0;
};

// Forwards every call to another Env; tests derive from it and override what they fault.
class EnvWrapper : public Env {
public:
    explicit EnvWrapper(Env& target) : target_(target) {}
    std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override
    {
        return target_.Open(path, mode);
    }
    bool Exists(const std::string& path) override { return target_.Exists(path); }
    bool IsLink(const std::string& path) override { return target_.IsLink(path); }
    void Remove(const std::string& path) override { target_.Remove(path); }
    void Rename(const std::string& from, const std::string& to) override { target_.Rename(from, to); }
    std::vector<std::string> List(const std::string& dir) override { return target_.List(dir); }
    bool IdOf(const std::string& path, FileId* id) override { return target_.IdOf(path, id); }

protected:
    Env& target() { return target_; }

private:
    Env& target_;
};

// Forwards every call to another File it owns; fault-injecting files derive from it and
// override what they fault.
class FileWrapper : public File {
public:
    explicit FileWrapper(std::unique_ptr<File> target) : target_(std::move(target)) {}
    size_t ReadAt(uint64_t offset, void* buf, size_t n) override { return target_->ReadAt(offset, buf, n); }
    void WriteAt(uint64_t offset, const void* buf, size_t n) override { target_->WriteAt(offset, buf, n); }
    uint64_t Size() override { return target_->Size(); }
    void Truncate(uint64_t size) override { target_->Truncate(size); }
    void Sync() override { target_->Sync(); }
    bool TryLock(uint64_t offset, uint64_t length, LockKind kind) override
    {
        return target_->TryLock(offset, length, kind);
    }
    void Lock(uint64_t offset, uint64_t length, LockKind kind) override
    {
        target_->Lock(offset, length, kind);
    }
    void Unlock(uint64_t offset, uint64_t length) override { target_->Unlock(offset, length); }
    const std::string& Path() const override { return target_->Path(); }
    FileId Id() override { return target_->Id(); }
    int64_t ModifiedTime() override { return target_->ModifiedTime(); }

protected:
    File& target() { return *target_; }

private:
    std::unique_ptr<File> target_;
};

} // namespace engine
