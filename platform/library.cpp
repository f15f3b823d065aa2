/*
 * Holds a shared library open for the lifetime of one object, looks up exports in it, and converts
 * texts to and from length-prefixed buffers.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace platform {

Library::Library(const std::string& path)
{
    if (path.empty()) {
        error_ = "no path";
        return;
    }
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = why ? why : "cannot load";
    }
}

Library::~Library()
{
    if (handle_)
        ::dlclose(handle_);
}

void* Library::Symbol(const char* name) const
{
    if (!handle_ || !name)
        return nullptr;
    ::dlerror(); // clear a stale error so that a null export is told from a missing one
    return ::dlsym(handle_, name);
}

size_t WriteShortText(std::string_view bytes, uint8_t* buffer, size_t capacity)
{
    if (capacity == 0 || !buffer)
        return 0;
    // One byte goes to the length: a capacity of 4 takes 3 text bytes, and 300 bytes into a
    // 256-byte buffer become 255.
    const size_t n = std::min({bytes.size(), kMaxShortText, capacity - 1});
    buffer[0] = static_cast<uint8_t>(n);
    if (n)
        std::memcpy(buffer + 1, bytes.data(), n);
    return n;
}

std::string ReadShortText(const uint8_t* buffer, size_t capacity)
{
    if (capacity == 0 || !buffer)
        return {};
    // A length byte of 200 in a buffer of 10 yields 9 bytes.
    const size_t n = std::min<size_t>(buffer[0], capacity - 1);
    return std::string(reinterpret_cast<const char*>(buffer + 1), n);
}

} // namespace platform
