// The POSIX Env: the only file of the engine that calls the operating system.
#include "engine/env.h"
#include "engine/error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace engine {
namespace {

// Copies out of a file's memory map. A page of the map that the file no longer covers (another
// program cut the file short) raises SIGBUS: the handler, installed on the first map, returns
// the copy as failed instead of ending the process; every other SIGBUS goes to the handler that
// was there before.
thread_local sigjmp_buf* g_copy_guard = nullptr;
struct sigaction g_previous_bus {};

void OnBusError(int sig, siginfo_t* info, void* context)
{
    if (sigjmp_buf* guard = g_copy_guard) {
        g_copy_guard = nullptr;
        siglongjmp(*guard, 1);
    }
    if (g_previous_bus.sa_flags & SA_SIGINFO) {
        if (g_previous_bus.sa_sigaction)
            g_previous_bus.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous_bus.sa_handler == SIG_IGN)
        return;
    if (g_previous_bus.sa_handler == SIG_DFL) {
        // Returning repeats the faulting access, now with the default action.
        ::sigaction(SIGBUS, &g_previous_bus, nullptr);
        return;
    }
    g_previous_bus.sa_handler(sig);
}

void InstallBusHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = OnBusError;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER; // not blocked after leaving the handler by a jump
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_previous_bus);
    });
}

// Runs work over bytes of a map under the guard: false when the file was cut short under it.
// work is left at the access that faulted, so it must own nothing that needs a destructor.
template <class Work> bool Guarded(Work&& work)
{
    sigjmp_buf guard;
    if (sigsetjmp(guard, 0) != 0)
        return false;
    g_copy_guard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    work();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_copy_guard = nullptr;
    return true;
}

// Whether reads through a map of the file see every write of other programs as soon as a read
// with pread would. Only for file systems whose mapped pages are the one page cache all writers
// go through; on a network share (NFS, SMB) a map can show pages another client has since
// changed, which would hide that client's index changes, so such files are read with pread.
bool MapIsCoherent(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2/3/4
    case 0x58465342UL: // XFS
    case 0x9123683EUL: // Btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // F2FS
    case 0x794C7630UL: // overlayfs
        return true;
    default:
        return false;
    }
}

// A map reaches this far past the file's size, so that a growing file is seldom mapped again.
constexpr uint64_t kMapSlack = uint64_t{64} << 20;

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err)
{
    throw Error(what + " " + path + ": " + std::strerror(err));
}

class PosixFile final : public File {
public:
    PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixFile() override
    {
        Unmap();
        ::close(fd_);
    }

    bool ReadMapped(uint64_t offset, void* buf, size_t n) override
    {
        if (offset + n > map_length_ && !Map(offset + n))
            return false;
        return Guarded([&] { std::memcpy(buf, map_ + offset, n); });
    }

    bool VisitMapped(uint64_t offset, size_t n, MappedVisit visit, void* context) override
    {
        if (offset + n > map_length_ && !Map(offset + n))
            return false;
        return Guarded([&] { visit(context, map_ + offset, n); });
    }

    bool ReadMappedPieces(const uint64_t* offsets, size_t count, size_t size, char* out) override
    {
        uint64_t end = 0;
        for (size_t i = 0; i < count; ++i)
            end = std::max(end, offsets[i] + size);
        if (end > map_length_ && !Map(end))
            return false;
        return Guarded([&] {
            constexpr size_t kAhead = 16; // pieces asked for ahead of the one copied
            for (size_t i = 0; i < count; ++i) {
                if (i + kAhead < count)
                    __builtin_prefetch(map_ + offsets[i + kAhead]);
                std::memcpy(out + i * size, map_ + offsets[i], size);
            }
        });
    }

    size_t ReadAt(uint64_t offset, void* buf, size_t n) override
    {
        size_t done = 0;
        while (done < n) {
            ssize_t r =
                ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                Fail("Lesefehler", path_, errno);
            }
            if (r == 0)
                break;
            done += static_cast<size_t>(r);
        }
        return done;
    }

    void WriteAt(uint64_t offset, const void* buf, size_t n) override
    {
        size_t done = 0;
        while (done < n) {
            ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                                 static_cast<off_t>(offset + done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                Fail("Schreibfehler", path_, errno);
            }
            done += static_cast<size_t>(r);
        }
    }

    uint64_t Size() override
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            Fail("Dateigröße unbekannt", path_, errno);
        return static_cast<uint64_t>(st.st_size);
    }

    void Truncate(uint64_t size) override
    {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
            Fail("Kürzen fehlgeschlagen", path_, errno);
    }

    void Sync() override
    {
        if (::fdatasync(fd_) != 0)
            Fail("Sichern fehlgeschlagen", path_, errno);
    }

    bool TryLock(uint64_t offset, uint64_t length, LockKind kind) override
    {
        return SetLock(F_OFD_SETLK, offset, length, kind == LockKind::Shared ? F_RDLCK : F_WRLCK);
    }

    void Lock(uint64_t offset, uint64_t length, LockKind kind) override
    {
        SetLock(F_OFD_SETLKW, offset, length, kind == LockKind::Shared ? F_RDLCK : F_WRLCK);
    }

    void Unlock(uint64_t offset, uint64_t length) override { SetLock(F_OFD_SETLK, offset, length, F_UNLCK); }

    const std::string& Path() const override { return path_; }

    FileId Id() override
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            Fail("Dateistatus unbekannt", path_, errno);
        return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    }

    int64_t ModifiedTime() override
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            Fail("Dateistatus unbekannt", path_, errno);
        return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    }

private:
    // Maps the file from its start to past `end` (and past its size, with slack); false when it
    // cannot be mapped (no further tries) or `end` lies beyond the file.
    bool Map(uint64_t end)
    {
        if (map_failed_)
            return false;
        if (!map_checked_) { // the file system is looked at once per file
            map_checked_ = true;
            if (!MapIsCoherent(fd_)) {
                map_failed_ = true;
                return false;
            }
        }
        uint64_t size = Size();
        if (end > size)
            return false;
        InstallBusHandler();
        Unmap();
        const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        uint64_t length = (std::max(size * 2, size + kMapSlack) + page - 1) / page * page;
        void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
        if (p == MAP_FAILED) {
            map_failed_ = true;
            return false;
        }
        map_ = static_cast<const char*>(p);
        map_length_ = length;
        return true;
    }

    void Unmap()
    {
        if (map_)
            ::munmap(const_cast<char*>(map_), map_length_);
        map_ = nullptr;
        map_length_ = 0;
    }

    bool SetLock(int cmd, uint64_t offset, uint64_t length, short type)
    {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(offset);
        fl.l_len = static_cast<off_t>(length);
        fl.l_pid = 0; // required for OFD locks
        while (::fcntl(fd_, cmd, &fl) != 0) {
            if (errno == EINTR)
                continue;
            if (cmd == F_OFD_SETLK && (errno == EAGAIN || errno == EACCES))
                return false;
            Fail("Sperrfehler", path_, errno);
        }
        return true;
    }

    int fd_;
    std::string path_;
    const char* map_ = nullptr; // the file's map, map_length_ bytes (past its end: SIGBUS)
    uint64_t map_length_ = 0;
    bool map_failed_ = false;
    bool map_checked_ = false;
};

class PosixEnv final : public Env {
public:
    std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override
    {
        int flags = O_CLOEXEC;
        switch (mode) {
        case OpenMode::ReadOnly:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        // A file the engine creates never follows a link at its own name.
        case OpenMode::Create:
            flags |= O_RDWR | O_CREAT | O_NOFOLLOW;
            break;
        case OpenMode::CreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
            break;
        }
        int fd;
        do {
            fd = ::open(path.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            struct stat st {};
            if ((errno == ELOOP || errno == EEXIST) && mode != OpenMode::ReadOnly &&
                mode != OpenMode::ReadWrite && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                throw Error("Datei ist eine symbolische Verknüpfung: " + path);
            Fail("Datei kann nicht geöffnet werden:", path, errno);
        }
        return std::make_unique<PosixFile>(fd, path);
    }

    bool Exists(const std::string& path) override
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    bool IsLink(const std::string& path) override
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    void Remove(const std::string& path) override
    {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            Fail("Datei kann nicht gelöscht werden:", path, errno);
    }

    void Rename(const std::string& from, const std::string& to) override
    {
        if (::rename(from.c_str(), to.c_str()) != 0)
            Fail("Datei kann nicht umbenannt werden:", from, errno);
    }

    bool IdOf(const std::string& path, FileId* id) override
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return false;
        *id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
        return true;
    }

    std::vector<std::string> List(const std::string& dir) override
    {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir.c_str());
        if (!d)
            Fail("Verzeichnis kann nicht gelesen werden:", dir, errno);
        while (dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        }
        ::closedir(d);
        return names;
    }
};

} // namespace

Env& Env::Default()
{
    static PosixEnv env;
    return env;
}

} // namespace engine
