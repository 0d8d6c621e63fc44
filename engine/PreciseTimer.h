// A high-resolution interval timer over the monotonic clock, counting in
// units of the caller's choice (microseconds for frame pacing, milliseconds
// for the frame-rate display).
//
// The clock behind every timer can be replaced (tests drive frame pacing
// with a clock of their own); it is read once per Begin/End, never per
// pixel or sample. Waits for a due time sleep until it as an absolute
// deadline on the same clock, so they neither spin nor drift by the time
// spent between reading the clock and going to sleep.
#pragma once

#include <cstdint>

class CPreciseTimer {
public:
    // The clock every timer reads: a monotonic count of nanoseconds, and
    // a sleep until a reading of that count (at once when it has passed; it
    // may end early, so callers measure again).
    struct Clock {
        uint64_t (*now)();
        void (*sleepUntil)(uint64_t deadline);
    };
    static constexpr uint64_t kFrequency = 1000000000ULL;

    explicit CPreciseTimer(uint64_t unitsPerSecond);

    bool IsValid() const { return valid; }
    // Starts measuring from now; false when the timer is not valid.
    bool Begin();
    // Units since Begin (Begin itself is not repeated); 0 when not valid.
    // A clock that reads earlier than Begin (it was stepped back) restarts
    // the measurement from now rather than wrapping around.
    uint64_t End();
    // Sleeps until the given number of units after Begin.
    void SleepUntil(uint64_t unitsAfterBegin) const;

    // Replaces the clock of every timer; null restores the monotonic clock.
    static void SetClock(Clock const *clock);
    static uint64_t Now();

    bool valid;
    uint64_t frequency;
    uint64_t startCount;
    uint64_t endCount;
    uint64_t unitsPerSecond;
};
