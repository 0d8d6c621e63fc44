// The 6502 console's clocks by region: the CPU's clock, whose cycles time
// the sound unit's tones, noise and delta samples, and the console's frames
// a second (the picture's frame of 341-dot lines in CPU cycles: NTSC 262
// lines at three dots a cycle, one dot shorter every other frame; PAL 312
// lines at 3.2 dots a cycle).
#pragma once

#include <cstdint>

namespace Cindrel {

struct ConsoleClock {
    // The CPU clock as numerator / denominator Hz, exact for NTSC
    // (39,375,000 / 22).
    int64_t hzNumerator;
    int64_t hzDenominator;
    double frameCycles;

    constexpr double Hz() const { return double(hzNumerator) / double(hzDenominator); }
    constexpr double FrameRate() const { return Hz() / frameCycles; }
};

// By region: NTSC, PAL.
inline constexpr ConsoleClock ConsoleClocks[2] = {
    {39375000, 22, 29780.5}, // 1,789,772.7 Hz, 60.0988 frames a second
    {1662607, 1, 33247.5},   // 50.0070 frames a second
};

inline constexpr const ConsoleClock &ClockOf(bool pal) { return ConsoleClocks[pal ? 1 : 0]; }

} // namespace Cindrel
