#pragma once
// Shared libraries loaded for one use: the program binds Wandler this way (by full path, an export
// looked up by name, the library freed again when the object goes).
//
// Texts cross such a boundary as length-prefixed byte strings: one length byte (0..255), then that
// many cp1252 bytes. The helpers below read and write them; bytes behind the text are never
// written. No Qt here: callers convert with platform/codepage.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Library {
public:
    // Loads the library at `path` (a full path; no search order) with RTLD_NOW | RTLD_LOCAL.
    // A missing file, an unloadable one or an empty path leaves the object absent: Loaded() is
    // false and every lookup gives nullptr. Never throws.
    explicit Library(const std::string& path);
    // Frees the library when it was loaded; nothing looked up may be used afterwards.
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    // Why loading failed ("" when it did not).
    const std::string& LoadError() const { return error_; }

    // The export named `name` (extern "C" name), or nullptr when the library is absent or has
    // no such export.
    void* Symbol(const char* name) const;
    // The export as a function of type Fn, or nullptr as Symbol.
    template <class Fn> Fn* Function(const char* name) const { return reinterpret_cast<Fn*>(Symbol(name)); }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The longest text a length-prefixed string holds, and the buffer size that always suffices.
inline constexpr size_t kMaxShortText = 255;
inline constexpr size_t kShortTextBuffer = kMaxShortText + 1;

// Writes `bytes` as a length-prefixed string into `buffer` of `capacity` bytes (length byte
// included): the text is cut to min(255, capacity - 1) bytes; bytes behind it are left as they
// were. Returns the number of text bytes written. A capacity of 0 writes nothing.
size_t WriteShortText(std::string_view bytes, uint8_t* buffer, size_t capacity);

// The text of a length-prefixed string in `buffer` of `capacity` bytes; a length byte that claims
// more than the buffer holds is limited to capacity - 1 (so a damaged buffer is never overread).
std::string ReadShortText(const uint8_t* buffer, size_t capacity);

} // namespace platform
