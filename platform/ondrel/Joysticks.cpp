/*
 * Reads game controllers and plain joysticks through SDL and merges every connected device into
 * one array of buttons. Open and Close are counted: only the first Open starts SDL's joystick and
 * controller subsystems, and only the Close that brings the count to zero stops them. Read hands
 * out cached state and polls SDL at most once per PollInterval. Poll reopens all devices whenever
 * the device count changes, then ORs each device's directions and buttons into the shared array.
 * Indices 0 to 3 are up, down, left and right, and mapped controller buttons follow from 4.
 */
#include "platform/ondrel/Joysticks.h"

#include <SDL.h>

#include <cstdio>

namespace Ondrel {

namespace {

// A stick axis deflected beyond this counts as a pressed direction.
constexpr int StickThreshold = 16384;
// A trigger axis above this value counts as a pressed button.
constexpr int TriggerThreshold = 16384;

// Controller buttons in our numbering, from 4 on.
constexpr SDL_GameControllerButton ControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
};
// Follows the eleven entries of ControllerButtons, which use indices 4 to 14.
constexpr int LeftTriggerButton = 15;
constexpr int RightTriggerButton = 16;
constexpr int FirstExtraButton = 17;  // misc and paddles, while they fit

} // namespace

Joysticks::~Joysticks()
{
    // Undoes every outstanding Open, so the subsystems are shut down.
    while (m_openCount > 0)
        Close();
}

bool Joysticks::Open()
{
    // Later Opens only raise the count and return the first Open's result. A failed first Open
    // still counts and needs its own Close.
    if (m_openCount++ > 0)
        return m_available;
    // Controllers are read while the window has no focus, too (the button
    // assignment dialog polls them).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The program's own handlers end it on SIGTERM and SIGINT; SDL would
    // turn them into quit events no one reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "Controllers unavailable: %s\n", SDL_GetError());
        m_available = false;
        return false;
    }
    // The state is read directly; events nobody takes would only pile up.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    m_available = true;
    // Marks the devices as not yet opened for the next Poll.
    m_deviceCount = -1;
    // Makes the first Read poll at once.
    m_polled = false;
    return true;
}

void Joysticks::Close()
{
    // Extra Closes are ignored; only the Close that brings the count to zero shuts down.
    if (m_openCount == 0 || --m_openCount > 0)
        return;
    if (m_available) {
        CloseDevices();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    m_available = false;
}

void Joysticks::CloseDevices()
{
    for (int i = 0; i < MaxDevices; ++i) {
        // A controller owns the joystick returned by SDL_GameControllerGetJoystick, so only the
        // controller is closed.
        if (m_controllers[i])
            SDL_GameControllerClose(static_cast<SDL_GameController*>(m_controllers[i]));
        else if (m_joysticks[i])
            SDL_JoystickClose(static_cast<SDL_Joystick*>(m_joysticks[i]));
        m_controllers[i] = nullptr;
        m_joysticks[i] = nullptr;
    }
    // The next Poll then opens the devices again.
    m_deviceCount = -1;
}

void Joysticks::Read(bool (&buttons)[ButtonCount])
{
    if (!m_available) {
        for (bool& b : buttons)
            b = false;
        return;
    }
    auto const now = std::chrono::steady_clock::now();
    // Limits how often SDL is polled; between polls, the last state is returned.
    if (!m_polled || now - m_polledAt >= PollInterval) {
        m_polled = true;
        m_polledAt = now;
        Poll();
    }
    for (int i = 0; i < ButtonCount; ++i)
        buttons[i] = m_state[i];
}

void Joysticks::Poll()
{
    bool (&buttons)[ButtonCount] = m_state;
    for (bool& b : buttons)
        b = false;
    // Event handling is off, so this call refreshes the device state before it is read.
    SDL_JoystickUpdate();
    int const count = SDL_NumJoysticks();
    if (count != m_deviceCount) {
        // A device came or went: open the current set again.
        CloseDevices();
        m_deviceCount = count;
        // Devices past MaxDevices are not opened. A controller that fails to open leaves both of
        // its slots null.
        for (int i = 0; i < count && i < MaxDevices; ++i) {
            if (SDL_IsGameController(i)) {
                SDL_GameController* c = SDL_GameControllerOpen(i);
                m_controllers[i] = c;
                m_joysticks[i] = c ? SDL_GameControllerGetJoystick(c) : nullptr;
            } else {
                m_joysticks[i] = SDL_JoystickOpen(i);
            }
        }
    }

    // Every device ORs into the same array, so a press on any device counts.
    for (int i = 0; i < MaxDevices; ++i) {
        if (auto* c = static_cast<SDL_GameController*>(m_controllers[i])) {
            int const x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
            int const y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
            // The D-pad and the left stick both give the directions.
            buttons[0] |= SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -StickThreshold;
            buttons[1] |= SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > StickThreshold;
            buttons[2] |= SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -StickThreshold;
            buttons[3] |= SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > StickThreshold;
            int n = 4;
            for (SDL_GameControllerButton b : ControllerButtons)
                buttons[n++] |= SDL_GameControllerGetButton(c, b) != 0;
            buttons[LeftTriggerButton] |= SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TriggerThreshold;
            buttons[RightTriggerButton] |= SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > TriggerThreshold;
            n = FirstExtraButton;
            // Buttons that SDL numbers after DPAD_RIGHT are taken in order from FirstExtraButton;
            // those that do not fit below ButtonCount are dropped.
            for (int b = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1; b < SDL_CONTROLLER_BUTTON_MAX && n < ButtonCount; ++b)
                buttons[n++] |= SDL_GameControllerGetButton(c, SDL_GameControllerButton(b)) != 0;
        } else if (auto* j = static_cast<SDL_Joystick*>(m_joysticks[i])) {
            // Only the first hat is read.
            if (SDL_JoystickNumHats(j) > 0) {
                Uint8 const hat = SDL_JoystickGetHat(j, 0);
                buttons[0] |= (hat & SDL_HAT_UP) != 0;
                buttons[1] |= (hat & SDL_HAT_DOWN) != 0;
                buttons[2] |= (hat & SDL_HAT_LEFT) != 0;
                buttons[3] |= (hat & SDL_HAT_RIGHT) != 0;
            }
            // Axes 0 and 1 are taken as the stick's x and y.
            if (SDL_JoystickNumAxes(j) >= 2) {
                int const x = SDL_JoystickGetAxis(j, 0), y = SDL_JoystickGetAxis(j, 1);
                buttons[0] |= y < -StickThreshold;
                buttons[1] |= y > StickThreshold;
                buttons[2] |= x < -StickThreshold;
                buttons[3] |= x > StickThreshold;
            }
            int const n = SDL_JoystickNumButtons(j);
            // Joystick button b goes to index 4 + b, and buttons past ButtonCount are ignored.
            for (int b = 0; b < n && 4 + b < ButtonCount; ++b)
                buttons[4 + b] |= SDL_JoystickGetButton(j, b) != 0;
        }
    }
}

} // namespace Ondrel
