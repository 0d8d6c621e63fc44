// The four timers. Their words describe them at one cycle of the machine's
// clock (TimerClock); every read and every store that concerns them first
// brings them forward to the cycle it happens at, so a read sees the counter
// of that very cycle (a load's: LoadClock). A line step brings them forward
// only when an overflow that anyone could tell is due by its cycle; until
// then the words, and the samples the overflows play, may stay behind.
#pragma once

#include <cstdint>

namespace Tavrin {

// Seen by no other library, so code reaches it at a fixed place.
#pragma GCC visibility push(hidden)

// Cycles per count (1, 64, 256, 1024), or 0 while stopped.
extern int32_t TimerPeriod[4];
// Cycles until the next count; 0 marks a count-up timer.
extern int32_t TimerCountdown[4];
extern uint32_t TimerCounter[4];
extern uint32_t TimerReload[4];
// The cycle the words above describe.
extern uint64_t TimerClock;
// The first cycle after TimerClock at which an overflow does something
// that anyone but the timer words could tell (its interrupt flag, a
// direct-sound FIFO asking its DMA for more), NoTimerEvent when none will,
// or 0 when it has not been worked out since what decides it last changed.
extern uint64_t TimerDueClock;
// The latest cycle a line step let the timers stay behind at: no such
// overflow fell between TimerClock and it, so bringing the words forward
// later, and playing the samples of the overflows between, comes to the
// same. Every sync reaches at least this cycle, so that whoever looks at
// the timers or the direct-sound FIFOs sees them as if they had been
// brought forward at each line step.
extern uint64_t TimerPassedClock;
// Whether line steps may leave the timers behind at all. The tests turn it
// off to have every line step bring them forward, as a reference for what
// passing them over must not change.
extern bool TimersPassedOver;

inline constexpr uint64_t NoTimerEvent = ~uint64_t(0);

// A timer started by a store makes its first count this many cycles later
// than its prescaler alone would: the console's start latency, which the
// public interrupt-flag programs measure with the loads and stores they
// make around the overflow.
inline constexpr int32_t TimerStartLatency = 2;

void ResetTimers();
// After a state load: the words describe cycle clock of the new count.
void RestartTimerClock(uint64_t clock);

// Whether any timer counts: its counter, and with it the interrupt flags,
// can change between two reads.
inline bool AnyTimerRunning()
{
    return (TimerPeriod[0] | TimerPeriod[1] | TimerPeriod[2] | TimerPeriod[3]) != 0;
}

// Brings running timers forward from TimerClock to a later clock.
void AdvanceRunningTimers(uint64_t clock);

// Brings the timers forward to clock (earlier clocks change nothing): counts,
// overflows with their reloads and interrupt flags, count-up timers taking
// one count per overflow of the timer below, and the direct-sound samples
// the overflows of timers 0 and 1 stand for.
inline void SyncTimers(uint64_t clock)
{
    if (clock < TimerPassedClock)
        clock = TimerPassedClock;
    if (clock <= TimerClock)
        return;
    if (AnyTimerRunning()) {
        AdvanceRunningTimers(clock);
    } else {
        TimerClock = clock;
        TimerDueClock = TimersPassedOver ? NoTimerEvent : 0;
    }
}

// For the line step: brings the timers forward to clock only when an
// overflow that anyone could tell is due by then; otherwise they stay
// behind until someone looks (SyncTimers, CatchUpTimers).
inline void SyncTimersIfDue(uint64_t clock)
{
    if (clock < TimerDueClock) [[likely]]
        TimerPassedClock = clock;
    else
        SyncTimers(clock);
}

// Brings the words and the direct-sound FIFOs forward to the last line
// step, for those who read them directly (a state, a frame's end) or change
// what the FIFOs do (stores to the sound control, the FIFOs, the DMA).
inline void CatchUpTimers() { SyncTimers(TimerPassedClock); }

// The first cycle after TimerClock at which an overflow raises an interrupt
// that is enabled (in IE) and not already flagged, or NoTimerEvent.
uint64_t NextTimerInterrupt();
// The counter a load sees at the CPU's current cycle.
uint32_t ReadTimerCounter(uint32_t n);
// Stores to a timer's reload and control registers, at the CPU's current
// cycle. Starting a timer loads its counter from the reload value, and its
// counting begins after the start latency; a reload store alone leaves the
// counter as it is.
void WriteTimerReload(uint32_t n, uint32_t value);
void WriteTimerControl(uint32_t n, uint32_t value);

#pragma GCC visibility pop

} // namespace Tavrin
