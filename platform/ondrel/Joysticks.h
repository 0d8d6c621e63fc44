#pragma once

#include <chrono>

namespace Ondrel {

// The game controllers and joysticks seen through SDL, folded into buttons
// 0-23: 0-3 up, down, left, right (pad, first hat or left stick), then
// A, B, Start, Back/Select, L, R, X, Y, the stick buttons, Guide, the two
// triggers and the remaining controller buttons. Joysticks that SDL does not
// know as controllers give their own buttons from 4 on. Only SDL's joystick
// and controller parts are started; when they cannot be, every button reads
// as up.
class Joysticks {
public:
    static constexpr int ButtonCount = 24;
    // The devices are asked for their state at most this often, on the
    // monotonic clock: no hand presses and lets go of a button sooner, and
    // asking polls the system's device watch. A game at full speed reads
    // the pads every frame; reads in between give the state asked last.
    static constexpr std::chrono::microseconds PollInterval{1000};

    Joysticks() = default;
    ~Joysticks();

    Joysticks(Joysticks const&) = delete;
    Joysticks& operator=(Joysticks const&) = delete;

    // Reference counted: every Open needs a Close.
    bool Open();
    void Close();
    bool IsAvailable() const { return m_available; }

    // Reads every attached device into `buttons`, opening new ones; within
    // PollInterval of the last time they were asked, the state found then.
    void Read(bool (&buttons)[ButtonCount]);

private:
    void CloseDevices();
    void Poll();

    int m_openCount = 0;
    bool m_available = false;
    int m_deviceCount = -1;
    static constexpr int MaxDevices = 8;
    void* m_controllers[MaxDevices] = {};
    void* m_joysticks[MaxDevices] = {};
    bool m_polled = false;
    std::chrono::steady_clock::time_point m_polledAt;
    bool m_state[ButtonCount] = {};
};

} // namespace Ondrel
