// The per-line step the CPU calls whenever its slice runs out: drawing,
// line and frame interrupts, the once-a-frame work at line 193, and the
// slice lengths (the console's 228-cycle lines, line 255 the rest of its
// 262-line frame).
#include "modules/belcrest/cpu/Z80Bus.h"
#include "modules/belcrest/machine/Machine.h"
#include "modules/belcrest/machine/MachineHooks.h"
#include "modules/belcrest/machine/MachineParts.h"
#include "modules/belcrest/vdp/Vdp.h"
#include "modules/sounddriver/SoundDriver.h"

namespace Belcrest {

uint8_t PauseHeld;

uint16_t JoypadWord(uint32_t buttons, uint16_t old)
{
    uint16_t w = uint16_t((~buttons & 0x3FFF) | (old & 0xC000));
    if (IsGameGear()) {
        w = uint16_t(w & (0xFFC0 | ((w >> 6) & 0x3F)));
        w |= 0x1FC0;
    } else if (!(w & 0x2000)) {
        w &= uint16_t(~0x10); // Start also presses button 1
    }
    // Opposite directions cannot be pressed together.
    if (!(w & 0x008))
        w |= 0x004;
    if (!(w & 0x001))
        w |= 0x002;
    if (!(w & 0x200))
        w |= 0x100;
    if (!(w & 0x040))
        w |= 0x080;
    AutofireCounter = (AutofireCounter + 1) & 7;
    if (AutofireCounter >= 4) {
        if (MachineWord & MachineAutofire1)
            w |= 0x410;
        if (MachineWord & MachineAutofire2)
            w |= 0x820;
    }
    return w;
}

namespace {

uint16_t FrameWork(Z80State &cpu)
{
    cpu.linePeriod = LinePeriod;
    MidiTicks(int(int64_t(FramePeriod) * 1000 / 3575211));
    PsgSync((MachineWord & MachinePsgMode80) ? 0x82 : 2);
    FmSync(2);
    const uint32_t buttons = ReadPadState();
    KeyboardRows[7] = JoypadWord(buttons, KeyboardRows[7]);
    // One non-maskable interrupt per press of Pause, however long it is held.
    const bool pause = buttons & PadPause;
    const bool pressed = pause && !PauseHeld;
    PauseHeld = pause;
    if (pressed && !IsGameGear())
        return Z80VectorNmi;
    if (QuitFlag)
        return Z80VectorQuit;
    return cpu.pendingInterrupt;
}

// The line counter counts the ends of lines 0-192 and is loaded from
// register 10 at the end of every other line, so each frame starts it full.
// Counting down from 0 it is loaded again and raises the line interrupt:
// with register 10 = n at the end of line n, then of every (n + 1)th line.
//
// On the console the interrupt comes late in the line that counted out, a
// moment before the V counter steps on. A handler that reads port $7E
// about 255 cycles after the interrupt (the accept, a C library's dispatch
// that saves every register, a few checks) reads n + 2 on the console's
// 228-cycle line, whichever instruction the interrupt had to wait for: so
// the V counter steps on within some 25 cycles of the interrupt, about what
// the accept and one IN take, and no handler that saves a register first
// can read the old line. Here the interrupt is raised at the step that
// starts line n + 1, so that handler reads n + 2 as well, and one that
// reads within the line n + 1.
void StepLineCounter(unsigned line)
{
    const unsigned ended = (line - 1) & 0xFF;
    if (ended > 192) {
        LineCounter = VdpRegisters[10];
    } else if (LineCounter) {
        --LineCounter;
    } else {
        if (VdpRegisters[0] & 0x10)
            VdpSetIrq(2);
        VdpLinePending = 1;
        LineCounter = VdpRegisters[10];
    }
}

} // namespace

uint16_t LineHook(Z80State &cpu)
{
    const unsigned line = ++CurrentLine;

    if (line == 193) {
        // The frame flag comes with the step that also counts the end of
        // line 192, so a counter that runs out there and the frame
        // interrupt are one request: the handler's one status read sees
        // $80 and acknowledges both.
        StepLineCounter(line);
        VdpStatus |= VdpStatusFrame;
        if (VdpRegisters[1] & 0x20)
            VdpSetIrq(1);
        return FrameWork(cpu);
    }

    if (line == 0)
        VdpLatchVScroll();
    if (line == 0 || line == 16)
        VdpLatchScroll();
    // Drawn before the line's slice runs, so it shows what the previous
    // line's code left; only while the video has a surface locked. The
    // chip looks for a line's sprites whether or not it is shown, so the
    // overflow and collision flags come on undrawn lines too.
    if (FrameSkipCounter <= 0 && line >= FirstVisibleLine && line <= LastVisibleLine && VdpFrameBuffer)
        VdpModeTable[VdpMode].render(int(line));
    else if (line < 192 && VdpMode == VdpMode4)
        VdpEvaluateSprites(int(line));

    if (line == LastVisibleLine) {
        if (VdpMode != VdpMode4 && SpriteCollision())
            VdpStatus |= VdpStatusCollision;
        FrameDone = 1;
        if (FrameSkipCounter > 0) {
            --FrameSkipCounter;
        } else {
            FrameSkipCounter = FrameSkip > 1 ? FrameSkip - 1 : 0;
            RefreshScreen();
        }
    }
    // Line 255 is the rest of the frame: the console's lines 255-261.
    cpu.linePeriod = line == 255 ? FramePeriod - 255 * LinePeriod : LinePeriod;
    StepLineCounter(line);
    return cpu.pendingInterrupt;
}

namespace {

// Cycles the CPU has run of its current slice, the part EI parked included.
int32_t SliceCyclesDone(const Z80State &cpu)
{
    int32_t left = cpu.cyclesLeft;
    if (cpu.IFF & Z80IffAfterEi)
        left += cpu.savedCyclesLeft - 1;
    const int32_t done = cpu.linePeriod - left;
    return done > 0 ? done : 0;
}

} // namespace

uint8_t VCounter(const Z80State &cpu)
{
    // The NTSC chip counts 00-DA, then jumps back to D5 and counts on to
    // FF; the long last step goes on counting by whole lines.
    const unsigned line = CurrentLine;
    if (line <= 0xDA)
        return uint8_t(line);
    if (line < 255)
        return uint8_t(line - 6);
    const int32_t more = SliceCyclesDone(cpu) / LinePeriod;
    return uint8_t(more >= 0xFF - 0xF9 ? 0xFF : 0xF9 + more);
}

uint8_t HCounter(const Z80State &cpu)
{
    int32_t done = SliceCyclesDone(cpu);
    // The long last step is many lines.
    if (CurrentLine == 255)
        done %= LinePeriod;
    if (done >= LinePeriod)
        done = LinePeriod - 1;
    return uint8_t(done * 256 / LinePeriod);
}

} // namespace Belcrest
