#pragma once
// Every failure of the engine reaches its caller as engine::Error with a short message
// (German where a user sees it unchanged, e.g. "Datensatz gesperrt").
#include <stdexcept>
#include <string>

namespace engine {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace engine
