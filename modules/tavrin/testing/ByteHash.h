// A running FNV-1a hash of bytes, for the tools and tests that compare two
// runs of the machine frame by frame, one figure per kind of state.
#pragma once

#include "modules/tavrin/machine/Timers.h"

#include <cstddef>
#include <cstdint>

namespace Tavrin {

struct ByteHash {
    uint64_t value = 1469598103934665603ull;
    void Add(const void *data, size_t bytes)
    {
        const auto *b = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < bytes; ++i)
            value = (value ^ b[i]) * 1099511628211ull;
    }
    // The timers as a state or a read would see them.
    void AddTimers()
    {
        Add(TimerCounter, sizeof TimerCounter);
        Add(TimerCountdown, sizeof TimerCountdown);
        Add(&TimerClock, sizeof TimerClock);
    }
};

} // namespace Tavrin
