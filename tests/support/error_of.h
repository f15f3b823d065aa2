#pragma once
// The message of the engine error that a call throws, for checking the exact German text.
#include "engine/error.h"

#include <functional>
#include <string>

namespace karto::test {

// What `f` throws as engine::Error; `accepted` when it throws nothing.
inline std::string ErrorOf(const std::function<void()>& f, const std::string& accepted = "")
{
    try {
        f();
    } catch (const engine::Error& e) {
        return e.what();
    }
    return accepted;
}

} // namespace karto::test
