// The auto-repeat of the previous and next buttons, on a fake clock.
#include "records/editor/repeatnav.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::MessageResult;

// A clock that only moves when the test says so, and periodic timers on it.
class FakeClock {
public:
    // The clock reads these private fields directly to find the next tick. Stop only clears the
    // active flag, so a stopped timer keeps its old due time until Start sets a new one.
    class Timer : public RepeatTimer {
    public:
        Timer(FakeClock& clock, std::function<void()> fire) : clock_(clock), fire_(std::move(fire)) {}
        void Start(int ms) override
        {
            interval_ = ms;
            // Counted from fake time: a Start with 400 ms made inside a tick at 5 falls due at
            // 405.
            due_ = clock_.now + ms;
            active_ = true;
        }
        void Stop() override { active_ = false; }
        bool Active() const override { return active_; }

    private:
        friend class FakeClock;
        FakeClock& clock_;
        std::function<void()> fire_;
        int interval_ = 0;
        int due_ = 0;
        bool active_ = false;
    };

    // Runs every tick that falls due until now + ms, in time order.
    void Advance(int ms)
    {
        int until = now + ms;
        for (;;) {
            // The earliest active timer wins; on a tie it is the one listed first in timers,
            // because the comparison is strict.
            Timer* next = nullptr;
            for (Timer* t : timers)
                if (t->active_ && t->due_ <= until && (!next || t->due_ < next->due_))
                    next = t;
            if (!next)
                break;
            now = next->due_;
            // Moved on before the callback runs, so that a Start inside it has the last word on
            // the due time; adding the interval afterwards would delay the new time as well. A
            // running timer needs an interval above 0, or it would stay due and hold the loop.
            next->due_ += next->interval_;
            next->fire_();
        }
        now = until;
    }

    int now = 0;
    std::vector<Timer*> timers;
};

class Editor : public RepeatHost {
public:
    bool HasUnsavedInput() override { return changed; }
    MessageResult AskToSave() override
    {
        log += "ask ";
        return answer;
    }
    void Save() override
    {
        log += "save ";
        changed = false;
    }
    void DropInput() override { changed = false; }
    void Step(bool forward) override
    {
        position += forward ? 1 : -1;
        moves.push_back(clock->now);
    }
    void ShowCurrent() override { log += "show@" + std::to_string(position) + " "; }

    FakeClock* clock = nullptr;
    bool changed = false;
    MessageResult answer = MessageResult::Cancel;
    int position = 0;
    std::vector<int> moves;
    std::string log;
};

// The order of the members matters. The timers take a reference to clock, so clock comes before
// them, while machine is built first and gets references to timers that do not exist yet; nothing
// may be called through those before the constructor body runs. The callbacks capture this, so a
// Rig has to stay where it was built.
struct Rig {
    Rig()
    {
        editor.clock = &clock;
        clock.timers = {&prior, &next};
    }
    FakeClock clock;
    Editor editor;
    NavigationRepeat machine{editor, prior, next};
    FakeClock::Timer prior{clock, [this] { machine.Tick(false); }};
    FakeClock::Timer next{clock, [this] { machine.Tick(true); }};
};

TEST(NavigationRepeatTest, HoldingRepeatsAfterAPauseAndTheReleaseShowsTheRecordReached)
{
    struct Case {
        int holdMs;
        std::vector<int> moves; // times of the moves
    } cases[] = {
        {0, {0}}, // press and release handled together: still one record
        {4, {4}}, // released before the first tick
        {5, {5}}, // a click
        {100, {5}},
        {404, {5}},
        {405, {5, 405}},                // the pause of 400 ms
        {470, {5, 405, 425, 445, 465}}, // then every 20 ms
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.machine.Press(true);
        EXPECT_EQ(rig.machine.RepeatState(), 1);
        rig.clock.Advance(c.holdMs);
        // With holds of 0 and 4 ms no tick has run yet, so the single move comes from Release and
        // carries the time of the release.
        rig.machine.Release(true);
        EXPECT_EQ(rig.editor.moves, c.moves) << c.holdMs;
        // Forward moves start from position 0, so the position equals their number: five moves at
        // 470 ms give "show@5 ". The exact match also rules out a display during the repetition.
        EXPECT_EQ(rig.editor.log, "show@" + std::to_string(c.moves.size()) + " ") << c.holdMs;
        EXPECT_EQ(rig.machine.RepeatState(), 0);
        EXPECT_FALSE(rig.next.Active());
        rig.clock.Advance(1000);
        EXPECT_EQ(rig.editor.moves.size(), c.moves.size()) << "nothing moves after the release";
    }
}

TEST(NavigationRepeatTest, UnsavedInputIsAskedAboutBeforeTheFirstMove)
{
    struct Case {
        MessageResult answer;
        int position;
        const char* log;
    } cases[] = {
        {MessageResult::Yes, 0, "ask save "},    // saved, stays on the record
        {MessageResult::Cancel, 0, "ask "},      // stays, input kept
        {MessageResult::No, -1, "ask show@-1 "}, // input dropped, one record back, shown
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.editor.changed = true;
        rig.editor.answer = c.answer;
        rig.machine.Press(false);
        // Covers the tick at 5 ms and the repeats from 405 ms on, so a repetition that outlived
        // the question would move further than the table allows.
        rig.clock.Advance(600);
        EXPECT_EQ(rig.editor.position, c.position);
        EXPECT_EQ(rig.machine.RepeatState(), 0);
        rig.machine.Release(false);
        EXPECT_EQ(rig.editor.log, c.log);
    }
}

TEST(NavigationRepeatTest, APressDuringARepetitionIsIgnoredAndTheOtherButtonWaits)
{
    Rig rig;
    rig.machine.Press(true);
    rig.clock.Advance(10);
    rig.machine.Press(false);
    rig.machine.Release(false); // the other button's timer never ran
    EXPECT_EQ(rig.machine.RepeatState(), 3);
    // Only the button that started the repetition ends it. Its one move at 5 ms leaves position 1,
    // and the press of the other button then works again and leads back to 0.
    rig.machine.Release(true);
    EXPECT_EQ(rig.editor.position, 1);
    rig.machine.Press(false);
    rig.clock.Advance(5);
    rig.machine.Release(false);
    EXPECT_EQ(rig.editor.position, 0);
}

} // namespace
