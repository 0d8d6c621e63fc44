#include "engine/PreciseTimer.h"

#include <cerrno>
#include <ctime>

namespace {

// The monotonic clock: a changed wall clock does not move it, and it stands
// still while the machine is suspended, so a due time keeps its distance.
uint64_t MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * CPreciseTimer::kFrequency + static_cast<uint64_t>(now.tv_nsec);
}

// The kernel wakes the sleeper at the deadline itself, however long ago the
// deadline was computed.
void MonotonicSleepUntil(uint64_t deadline)
{
    timespec const at{static_cast<time_t>(deadline / CPreciseTimer::kFrequency),
                      static_cast<long>(deadline % CPreciseTimer::kFrequency)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

constexpr CPreciseTimer::Clock kMonotonicClock{&MonotonicNow, &MonotonicSleepUntil};
CPreciseTimer::Clock const *g_clock = &kMonotonicClock;

} // namespace

CPreciseTimer::CPreciseTimer(uint64_t units)
    : valid(units != 0), frequency(kFrequency), startCount(0), endCount(0), unitsPerSecond(units)
{
    startCount = Now();
    endCount = startCount;
}

bool CPreciseTimer::Begin()
{
    if (!valid)
        return false;
    startCount = Now();
    return true;
}

uint64_t CPreciseTimer::End()
{
    if (!valid)
        return 0;
    endCount = Now();
    if (endCount < startCount)
        startCount = endCount;
    uint64_t const delta = endCount - startCount;
    // 128 bits in between: a nanosecond count times a million overflows
    // 64 bits after five hours.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(delta) * unitsPerSecond / frequency);
}

void CPreciseTimer::SetClock(Clock const *clock)
{
    g_clock = clock ? clock : &kMonotonicClock;
}

uint64_t CPreciseTimer::Now()
{
    return g_clock->now();
}

void CPreciseTimer::SleepUntil(uint64_t unitsAfterBegin) const
{
    if (!valid)
        return;
    auto const offset = static_cast<uint64_t>(static_cast<unsigned __int128>(unitsAfterBegin) * frequency / unitsPerSecond);
    g_clock->sleepUntil(startCount + offset);
}
