#pragma once
// A private directory for one test's files, removed with everything in it afterwards.
#include <filesystem>
#include <string>

namespace karto::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Runs a command line through /bin/sh and returns its exit code; its output goes to *out.
int RunCommand(const std::string& command, std::string* out = nullptr);

} // namespace karto::test
