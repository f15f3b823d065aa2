#pragma once
// Temporary files: unique names made by creating the file exclusively, so two sessions (or two
// programs on one shared folder) can never be handed the same name and no other user can slip a
// file or link in under it.
#include <string>

namespace platform {

// Creates a new, empty file dir/<name><ext> that did not exist before (O_CREAT | O_EXCL, mode
// 0600) and returns its path; <name> is 8 characters from [A-Za-z0-9], starting with "ka". The
// caller owns the file (see TempFile). Throws engine::Error naming the directory when the file
// cannot be created (directory missing or not writable).
std::string CreateUniqueFile(const std::string& dir, const std::string& ext);

// The caller's own folder inside a (possibly shared) temp directory, dir/karto-<user id>, made
// with mode 0700 when missing, for the files the system keeps there under fixed names. Throws
// engine::Error naming the folder when it cannot be made, or when what stands under that name is
// a link, no directory, another user's or open to others.
std::string PrivateTempDir(const std::string& dir);

// Owns one file and removes it when destroyed (a file already gone is fine). Move-only.
class TempFile {
public:
    TempFile() = default;
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates a unique file in dir (CreateUniqueFile) and takes ownership of it.
    static TempFile Create(const std::string& dir, const std::string& ext);

    const std::string& Path() const { return path_; }
    // Gives up ownership: the file stays; returns its path.
    std::string Release();
    // Removes the file now.
    void Remove();

private:
    std::string path_;
};

}  // namespace platform
