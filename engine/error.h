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

// Putting a record into edit state (or deleting it) failed because another open holds its lock.
class RecordLockedError : public Error {
public:
    RecordLockedError() : Error("Datensatz gesperrt") {}
};

// The record a cursor stands on was deleted meanwhile (by another open, seen under its lock or
// after a refresh).
class RecordDeletedError : public Error {
public:
    RecordDeletedError() : Error("Datensatz wurde gelöscht") {}
};

} // namespace engine
