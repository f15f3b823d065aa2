#pragma once
// The hourglass: shown while an object of this class lives, the previous cursor comes back when it
// goes, also when an exception leaves the scope. Nested hourglasses are fine.
namespace platform {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace platform
