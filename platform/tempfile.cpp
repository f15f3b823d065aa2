#include "platform/tempfile.h"

#include "engine/error.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

std::string CreateUniqueFile(const std::string& dir, const std::string& ext)
{
    std::string pattern = JoinPath(dir, "kaXXXXXX") + ext;
    int fd;
    do {
        fd = ::mkstemps(pattern.data(), static_cast<int>(ext.size()));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw engine::Error("Temporäre Datei kann nicht angelegt werden: " + dir + ": " + std::strerror(errno));
    ::close(fd);
    return pattern;
}

TempFile::~TempFile()
{
    Remove();
}

TempFile::TempFile(TempFile&& other) noexcept : path_(other.Release()) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept
{
    if (this != &other) {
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
