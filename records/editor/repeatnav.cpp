/*
 * Turns a button's press, timer ticks and release into record steps. Each tick stops its timer
 * first and starts it again only after the step, so that timer cannot fire again while the
 * question is open or the host is moving.
 */
#include "records/editor/repeatnav.h"

using platform::MessageResult;

NavigationRepeat::NavigationRepeat(RepeatHost& host, RepeatTimer& prior, RepeatTimer& next)
    : host_(host), prior_(prior), next_(next)
{
}

void NavigationRepeat::Press(bool forward)
{
    if (state_ != 0)
        return;
    TimerOf(forward).Start(kFirstTickMs);
    state_ = 1;
}

void NavigationRepeat::End(bool forward)
{
    TimerOf(forward).Stop();
    state_ = 0;
}

void NavigationRepeat::Tick(bool forward)
{
    RepeatTimer& timer = TimerOf(forward);
    timer.Stop();
    if (state_ <= 0)
        return; // a tick left over from a repetition that has ended
    // State 2 lasts for the first step only: the first tick comes 5 ms after the press, the next
    // after 400 ms, later ones after 20 ms each.
    if (state_ == 1)
        state_ = 2;
    if (host_.HasUnsavedInput()) {
        MessageResult answer = host_.AskToSave();
        if (answer == MessageResult::Yes)
            host_.Save();
        if (answer == MessageResult::No) {
            host_.DropInput();
            End(forward);
            host_.Step(forward);
            host_.ShowCurrent();
        }
        End(forward);
        return;
    }
    host_.Step(forward);
    if (state_ == 2) {
        state_ = 3;
        timer.Start(kPauseMs);
    } else {
        timer.Start(kRepeatMs);
    }
}

void NavigationRepeat::Release(bool forward)
{
    RepeatTimer& timer = TimerOf(forward);
    if (!timer.Active())
        return;
    // Released before the first tick (press and release handled together): the click still
    // moves its one record.
    if (state_ == 1)
        Tick(forward);
    // The Tick above may have asked about unsaved input and ended the repetition; its stopped
    // timer then ends the release here.
    if (!timer.Active() || host_.HasUnsavedInput())
        return;
    state_ = -1;
    timer.Stop();
    host_.ShowCurrent();
    state_ = 0;
}

void NavigationRepeat::Stop()
{
    prior_.Stop();
    next_.Stop();
    state_ = 0;
}
