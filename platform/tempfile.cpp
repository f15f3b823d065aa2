/*
 * Creates files and a per-user folder in temp directories and ties a file's life to an object.
 * Ownership is the path itself: a TempFile with an empty path owns nothing, and moving from it,
 * releasing and removing all leave that empty path behind. A failed creation becomes an
 * engine::Error with the system's message.
 */
#include "platform/tempfile.h"

#include "engine/error.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string CreateUniqueFile(const std::string& dir, const std::string& ext)
{
    std::string pattern = JoinPath(dir, "kaXXXXXX") + ext;
    int fd;
    do {
        // Fills in the X's in place and leaves the last ext.size() characters alone, so pattern
        // becomes the real path.
        fd = ::mkstemps(pattern.data(), static_cast<int>(ext.size()));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw engine::Error("Temporäre Datei kann nicht angelegt werden: " + dir + ": " + std::strerror(errno));
    ::close(fd);
    return pattern;
}

std::string PrivateTempDir(const std::string& dir)
{
    const uid_t me = ::getuid();
    std::string path = JoinPath(dir, "karto-" + std::to_string(me));
    // A name that already exists is accepted here and judged by the checks below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw engine::Error("Verzeichnis kann nicht angelegt werden: " + path + ": " + std::strerror(errno));
    struct stat st {};
    // lstat reports a link itself, not its target.
    if (::lstat(path.c_str(), &st) != 0)
        throw engine::Error("Verzeichnis kann nicht angelegt werden: " + path + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        throw engine::Error("Datei ist eine symbolische Verknüpfung: " + path);
    if (!S_ISDIR(st.st_mode) || st.st_uid != me || (st.st_mode & 077) != 0)
        throw engine::Error("Verzeichnis gehört nicht Ihnen allein: " + path);
    return path;
}

TempFile::~TempFile()
{
    Remove();
}

TempFile::TempFile(TempFile&& other) noexcept : path_(other.Release()) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept
{
    if (this != &other) {
        // The file owned so far goes first, or nothing would delete it.
        Remove();
        path_ = other.Release();
    }
    return *this;
}

TempFile TempFile::Create(const std::string& dir, const std::string& ext)
{
    return TempFile(CreateUniqueFile(dir, ext));
}

std::string TempFile::Release()
{
    std::string path;
    path.swap(path_);
    return path;
}

void TempFile::Remove()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace platform
