#pragma once
// The auto-repeat of the record editor's previous and next buttons: a click moves one record,
// holding the button moves a record every 20 ms after a first pause of 400 ms, and the form shows
// the record reached when the button is released.
//
// The machine runs on two one-shot-or-periodic timers that the form gives it (QTimer in the
// form, a fake clock in tests); each timer fires Tick of its direction. RepeatState is shared by
// both buttons: 0 idle, 1 pressed (waiting for the first 5 ms tick), 2 and 3 repeating, -1 while
// the release shows the record.
#include "platform/messagebox.h"

#include <cstdint>

class RepeatTimer {
public:
    virtual ~RepeatTimer() = default;
    // (Re)starts the timer with the interval; it fires every interval until stopped.
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

// What a step does, given by the editor.
class RepeatHost {
public:
    virtual ~RepeatHost() = default;
    // Input that a move would lose (RecordChanged outside view mode).
    virtual bool HasUnsavedInput() = 0;
    // "Aktueller Datensatz ist verändert worden. Speichern ?" with Yes/No/Cancel.
    virtual platform::MessageResult AskToSave() = 0;
    virtual void Save() = 0;
    // Forgets the unsaved input (RecordChanged := 0).
    virtual void DropInput() = 0;
    // Releases the lock when it is held and moves one record.
    virtual void Step(bool forward) = 0;
    // Loads the current record into the form.
    virtual void ShowCurrent() = 0;
};

class NavigationRepeat {
public:
    static constexpr int kFirstTickMs = 5;
    static constexpr int kPauseMs = 400;
    static constexpr int kRepeatMs = 20;

    NavigationRepeat(RepeatHost& host, RepeatTimer& prior, RepeatTimer& next);

    // Mouse press on a button: ignored unless idle; starts that button's timer.
    void Press(bool forward);
    // A timer fired.
    void Tick(bool forward);
    // Mouse release on a button: while its timer runs and no input waits to be saved, the
    // repetition ends and the record reached is shown. A release before the first tick makes
    // that tick's step first, so every click moves one record.
    void Release(bool forward);
    // Both timers stop, the machine is idle (closing the form).
    void Stop();

    int16_t RepeatState() const { return state_; }

private:
    RepeatTimer& TimerOf(bool forward) { return forward ? next_ : prior_; }
    void End(bool forward);

    RepeatHost& host_;
    RepeatTimer& prior_;
    RepeatTimer& next_;
    int16_t state_ = 0;
};
