// A frame driven through the line step: slice lengths, line and frame
// interrupts, the end of the frame, frame skip and the Pause button.
#include "modules/belcrest/cpu/Z80Bus.h"
#include "modules/belcrest/testing/MachineStandIns.h"
#include "modules/belcrest/vdp/Vdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

namespace Belcrest::Test {
namespace {

class LineStepTest : public ::testing::Test {
protected:
    void SetUp() override { ResetStandIns(); }
    void TearDown() override { MachineShutdown(); }
    void Start(uint32_t type = MachineMasterSystem) { ASSERT_TRUE(StartWithImage(folder, MakeImage(2), type)); }

    // Steps the line hook until line 0 is entered again; returns the
    // interrupt word of each step.
    struct Step {
        unsigned line;
        int32_t slice;
        uint16_t vector;
        bool frameDone;
    };
    std::vector<Step> RunToLineZero()
    {
        std::vector<Step> steps;
        do {
            FrameDone = 0;
            const uint16_t v = LineHook(MachineCpu);
            steps.push_back({CurrentLine, MachineCpu.linePeriod, v, FrameDone != 0});
        } while (CurrentLine != 0 || steps.size() < 2);
        return steps;
    }
    // Steps to the end of line 255, so the next step is line 0.
    void ToFrameStart()
    {
        while (CurrentLine != 255)
            LineHook(MachineCpu);
    }

    TempFolder folder;
};

// The console's frame: 262 lines of 228 cycles, 59,736 cycles, at the
// CPU's 3,579,545 Hz 59.9227 frames a second. Lines 0-254 are one step
// each; the step of line 255 is the console's last seven lines.
TEST_F(LineStepTest, SlicesMakeTheConsolesFrame)
{
    EXPECT_EQ(DefaultLinePeriod, 228);
    EXPECT_EQ(DefaultFramePeriod, 59736);
    EXPECT_NEAR(double(CpuClock) / DefaultFramePeriod, 59.9227, 0.00005);
    Start();
    ToFrameStart();
    const auto steps = RunToLineZero();
    // Line 0 of this frame through line 255; the last step entered line 0
    // of the next frame.
    ASSERT_EQ(steps.size(), 257u);
    int64_t total = 0;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        EXPECT_EQ(steps[i].line, i);
        EXPECT_EQ(steps[i].slice, i == 255 ? 7 * 228 : 228) << "line " << i;
        total += steps[i].slice;
    }
    EXPECT_EQ(total, 59736);
}

TEST_F(LineStepTest, LineInterruptsFollowRegister10)
{
    for (uint8_t reload : {0, 1, 5}) {
        SCOPED_TRACE(int(reload));
        ResetStandIns();
        Start();
        VdpWriteRegister(10, reload);
        VdpWriteRegister(0, 0x14); // mode 4, line interrupts on
        ToFrameStart();
        VdpReadStatus(); // what the frame before left pending
        std::vector<unsigned> fired, expected;
        do {
            LineHook(MachineCpu);
            if (VdpLinePending) {
                fired.push_back(CurrentLine);
                EXPECT_EQ(MachineCpu.pendingInterrupt, 0x00FF);
                VdpReadStatus();
            }
        } while (CurrentLine != 255);
        for (unsigned line = reload + 1u; line <= 193; line += reload + 1u)
            expected.push_back(line);
        EXPECT_EQ(fired, expected);
        MachineShutdown();
    }
}

// The frame flag and its request come at the step that starts line 193,
// the step that also counts the end of line 192: a line counter that runs
// out there makes the same request, and one status read clears both.
TEST_F(LineStepTest, FrameInterruptAtTheStartOfLine193)
{
    for (uint8_t reload : {191, 192, 255}) {
        SCOPED_TRACE(int(reload));
        ResetStandIns();
        Start();
        VdpWriteRegister(10, reload);
        VdpWriteRegister(0, 0x14); // line interrupts on
        VdpWriteRegister(1, 0x60); // display and frame interrupt on
        ToFrameStart();
        while (CurrentLine != 191)
            LineHook(MachineCpu);
        VdpReadStatus(); // what the frame before left pending
        EXPECT_EQ(LineHook(MachineCpu), reload == 191 ? 0x00FF : Z80VectorNone); // line 192
        EXPECT_FALSE(VdpStatus & VdpStatusFrame);
        EXPECT_EQ(VdpLinePending, reload == 191);
        VdpReadStatus();
        EXPECT_EQ(LineHook(MachineCpu), 0x00FF); // line 193
        EXPECT_TRUE(VdpStatus & VdpStatusFrame);
        EXPECT_EQ(VdpLinePending, reload == 192);
        EXPECT_EQ(VdpReadStatus(), VdpStatusFrame);
        EXPECT_EQ(VdpLinePending, 0);
        EXPECT_EQ(MachineCpu.pendingInterrupt, Z80VectorNone);
        MachineShutdown();
    }
}

TEST_F(LineStepTest, FrameEndsAtTheLastVisibleLine)
{
    for (auto [type, last] : {std::pair{MachineMasterSystem, 191u}, std::pair{MachineGameGear, 167u}}) {
        ResetStandIns();
        Start(type);
        ToFrameStart();
        std::vector<unsigned> done;
        for (const Step &s : RunToLineZero())
            if (s.frameDone)
                done.push_back(s.line);
        EXPECT_EQ(done, std::vector<unsigned>{last});
        MachineShutdown();
    }
}

TEST_F(LineStepTest, FrameSkipDrawsEveryThirdFrameButEndsEach)
{
    Start();
    FrameSkip = 3;
    int ended = 0, drawn = 0;
    for (int frame = 0; frame < 6; ++frame) {
        Surface[size_t(100) * VdpSurfaceWidth + 100] = 0xDEADBEEF;
        ended += MachineRunFrame();
        drawn += Surface[size_t(100) * VdpSurfaceWidth + 100] != 0xDEADBEEF;
    }
    EXPECT_EQ(ended, 6);
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(Hooks.refreshes, 2);
}

TEST_F(LineStepTest, DrawnLinesPerMachine)
{
    for (auto [type, first, last] : {std::tuple{MachineMasterSystem, 0, 191}, std::tuple{MachineGameGear, 24, 167}}) {
        ResetStandIns();
        Start(type);
        std::fill(Surface.begin(), Surface.end(), 0xDEADBEEF);
        MachineRunFrame();
        MachineRunFrame();
        for (int line = 0; line < 192; ++line) {
            const bool drawn = Surface[size_t(line + 8) * VdpSurfaceWidth + 100] != 0xDEADBEEF;
            EXPECT_EQ(drawn, line >= first && line <= last) << "line " << line;
        }
        MachineShutdown();
    }
}

TEST_F(LineStepTest, PauseGivesOneNmiPerPress)
{
    for (auto [type, nmis] : {std::pair{MachineMasterSystem, 2}, std::pair{MachineGameGear, 0}}) {
        ResetStandIns();
        Start(type);
        const uint32_t held[] = {PadPause, PadPause, PadPause, 0, PadPause, PadPause};
        int count = 0;
        for (uint32_t pad : held) {
            Hooks.pad = pad;
            while (CurrentLine != 192)
                LineHook(MachineCpu);
            count += LineHook(MachineCpu) == Z80VectorNmi; // line 193
        }
        EXPECT_EQ(count, nmis);
        MachineShutdown();
    }
}

// A program that records each new value of port $7E in RAM from $C001 on:
// the counter as a game's region check sees it over whole frames.
TEST_F(LineStepTest, VCounterCountsAsTheNtscChipOverAFrame)
{
    const std::vector<uint8_t> code = {
        0xF3,             // DI
        0x21, 0x00, 0xC0, // LD HL,$C000
        0xDB, 0x7E,       // loop: IN A,($7E)
        0xBE,             // CP (HL)
        0x28, 0xFB,       // JR Z,loop
        0x23,             // INC HL
        0x77,             // LD (HL),A
        0x18, 0xF7,       // JR loop
    };
    ASSERT_TRUE(StartWithImage(folder, MakeImage(2, code)));
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(MachineRunFrame());
    std::vector<uint8_t> expected;
    for (unsigned v = 0; v <= 0xDA; ++v)
        expected.push_back(uint8_t(v));
    for (unsigned v = 0xD5; v <= 0xFF; ++v)
        expected.push_back(uint8_t(v));
    // From the first wrap to 00: one whole frame, then 00 again.
    const uint8_t *seen = CpuSpace.get() + 0xC001;
    size_t start = 1;
    while (start < 600 && !(seen[start] == 0 && seen[start - 1] == 0xFF))
        ++start;
    ASSERT_LT(start, 600u);
    EXPECT_EQ(std::vector<uint8_t>(seen + start, seen + start + expected.size()), expected);
    EXPECT_EQ(seen[start + expected.size()], 0);
}

enum class Handler { Short, Dispatch };

// The program of the test below: it sets register 10 to reload and takes
// the line interrupt through the handler of that kind.
std::vector<uint8_t> LineInterruptProgram(Handler kind, uint8_t reload)
{
    const uint8_t start[] = {
        0xF3,             // DI
        0xED, 0x56,       // IM 1
        0x31, 0xF0, 0xDF, // LD SP,$DFF0
        0xD9,             // EXX
        0x21, 0x00, 0xC0, // LD HL,$C000: HL' is where the next value goes
        0xD9,             // EXX
        0x3E, reload,     // LD A,n
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0x8A,       // LD A,$8A: register 10
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0x14,       // LD A,$14: mode 4, line interrupts on
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0x80,       // LD A,$80: register 0
        0xD3, 0xBF,       // OUT ($BF),A
        0xAF,             // XOR A: no frame interrupt
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0x81,       // LD A,$81: register 1
        0xD3, 0xBF,       // OUT ($BF),A
        0xDB, 0x7E,       // wait: IN A,($7E)
        0xFE, 0xC8,       // CP $C8
        0x20, 0xFA,       // JR NZ,wait
        0xDB, 0xBF,       // IN A,($BF): nothing pending
        0xFB,             // EI
        0x18, 0xFE,       // $002B spin: JR spin
    };
    // Filled in place: GCC 12 warns, falsely, on growing a vector made from a list.
    std::vector<uint8_t> code(0x38, 0x00);
    std::copy(std::begin(start), std::end(start), code.begin());
    const std::vector<uint8_t> shortHandler = {
        0xF5, 0xC5, 0xD5, 0xE5, // PUSH AF, BC, DE, HL: 44
        0xDD, 0xE5, 0xFD, 0xE5, // PUSH IX, IY: 30
        0xDB, 0x7E,             // IN A,($7E)
        0xD9, 0x77, 0x23, 0xD9, // EXX, LD (HL),A, INC HL, EXX
        0xDB, 0xBF,             // IN A,($BF): acknowledge
        0x31, 0xF0, 0xDF,       // LD SP,$DFF0
        0xFB,                   // EI
        0xC3, 0x2B, 0x00,       // JP spin
    };
    // The dispatch at $0040, the game's handler at $0070, its address
    // at $0068. The count that the checks read stays 0 (the increment
    // goes elsewhere), so every interrupt is recorded.
    const std::vector<uint8_t> dispatch = {
        0xF5,             // $0040 PUSH AF: 11
        0xE5,             // PUSH HL: 11
        0xDB, 0xBF,       // IN A,($BF): 11, acknowledge
        0x32, 0x00, 0xD0, // LD ($D000),A: 13
        0x07,             // RLCA: 4
        0xD2, 0x4B, 0x00, // JP NC,line: 10 (a frame interrupt would go elsewhere)
        0x2A, 0x68, 0x00, // line: LD HL,($0068): 16
        0xC5,             // PUSH BC: 11
        0xD5,             // PUSH DE: 11
        0xFD, 0xE5,       // PUSH IY: 15
        0xCD, 0x5E, 0x00, // CALL $005E: 17
        0xFD, 0xE1,       // POP IY
        0xD1, 0xC1,       // POP DE, POP BC
        0xE1, 0xF1,       // POP HL, POP AF
        0xFB,             // EI
        0xED, 0x4D,       // RETI
        0xE9,             // $005E JP (HL): 4
    };
    const std::vector<uint8_t> game = {
        0x3A, 0x02, 0xD0,       // $0070 LD A,($D002): 13
        0xD6, 0x10,             // SUB $10: 7
        0xD0,                   // RET NC: 5
        0x3A, 0x02, 0xD0,       // LD A,($D002): 13
        0x4F,                   // LD C,A: 4
        0x3C,                   // INC A: 4
        0x32, 0x03, 0xD0,       // LD ($D003),A: 13
        0x21, 0x10, 0xD0,       // LD HL,$D010: 10
        0x06, 0x00,             // LD B,0: 7
        0x09,                   // ADD HL,BC: 11
        0xDB, 0x7E,             // IN A,($7E)
        0xD9, 0x77, 0x23, 0xD9, // EXX, LD (HL),A, INC HL, EXX
        0xC9,                   // RET
    };
    if (kind == Handler::Short) {
        code.insert(code.end(), shortHandler.begin(), shortHandler.end());
    } else {
        const uint8_t jump[] = {0xC3, 0x40, 0x00}; // $0038 JP $0040: 10
        code.insert(code.end(), std::begin(jump), std::end(jump));
        code.resize(0x40, 0x00);
        code.insert(code.end(), dispatch.begin(), dispatch.end());
        code.resize(0x68, 0x00);
        code.push_back(0x70);
        code.push_back(0x00);
        code.resize(0x70, 0x00);
        code.insert(code.end(), game.begin(), game.end());
    }
    return code;
}

// A program takes the line interrupt and records the V counter that its
// handler reads, from $C000 on (HL' points past the last value). It sets
// register 10 and enables the interrupt in the vertical blank, so the first
// frame it records is whole. With register 10 = n the count runs out at the
// end of line n, then of every (n + 1)th line, as the V counter steps on:
// a handler that reads port $7E within that line reads the line after, one
// that reads it more than a line later the one after that. Two handlers:
// - short: six pushes, then the read 74 cycles after the accept;
// - dispatch: the way a game built with a usual C library takes it, as the
//   probe program does: a dispatch that saves every register and calls the
//   game's handler through a pointer, whose checks and index arithmetic
//   come before its read, 231 cycles after the accept (the console's accept
//   adds 13 more; the CPU here charges none).
TEST_F(LineStepTest, LineInterruptHandlerReadsTheVCounter)
{
    struct Case {
        Handler handler;
        uint8_t reload;
        std::vector<uint8_t> firstFrame; // V counter values read in one frame
    };
    const auto every = [](unsigned first, unsigned step) {
        std::vector<uint8_t> v;
        for (unsigned line = first; line <= 193; line += step)
            v.push_back(uint8_t(line));
        return v;
    };
    const Case cases[] = {
        {Handler::Short, 0, every(1, 1)},      // $01 $02 ... $C1: at the end of every line from 0 to 192
        {Handler::Short, 1, every(2, 2)},      // $02 $04 ... $C0
        {Handler::Short, 9, every(10, 10)},    // $0A $14 $1E ... $BE
        {Handler::Short, 191, {0xC0}},         // at the end of line 191
        {Handler::Short, 192, {0xC1}},         // at the end of line 192
        {Handler::Short, 193, {}},             // never: the count lasts past line 192
        {Handler::Dispatch, 9, every(11, 10)}, // $0B $15 $1F $29 $33 $3D ... $BF
        {Handler::Dispatch, 191, {0xC1}},      // $C1: more than a line after the interrupt
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.handler == Handler::Short ? "short " : "dispatch ") << int(c.reload));
        ResetStandIns();
        ASSERT_TRUE(StartWithImage(folder, MakeImage(2, LineInterruptProgram(c.handler, c.reload))));
        // The first run sets up and waits for line $C8 of the next; from
        // there the program records one whole frame, then the next up to
        // where the third run returns, in the step of line 191.
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_TRUE(MachineRunFrame());
        // What a frame's handlers read before the run returns, and after.
        std::vector<uint8_t> before, after;
        for (uint8_t v : c.firstFrame)
            (v < 191 ? before : after).push_back(v);
        std::vector<uint8_t> expected = c.firstFrame;
        expected.insert(expected.end(), before.begin(), before.end());
        const std::vector<uint8_t> seen(CpuSpace.get() + 0xC000, CpuSpace.get() + MachineCpu.HL2.w);
        EXPECT_EQ(seen, expected);
        // A state saved where the run returns (a handler just entered, or
        // halfway to its read) reads the same lines after loading: the rest
        // of this frame, then the next up to line 191.
        std::vector<uint8_t> next = after;
        next.insert(next.end(), before.begin(), before.end());
        const auto state = (folder / "line.sta").string();
        ASSERT_TRUE(SaveStateFile(state));
        const auto nextFrame = [] {
            const uint16_t from = MachineCpu.HL2.w;
            EXPECT_TRUE(MachineRunFrame());
            return std::vector<uint8_t>(CpuSpace.get() + from, CpuSpace.get() + MachineCpu.HL2.w);
        };
        EXPECT_EQ(nextFrame(), next);
        ASSERT_TRUE(LoadStateFile(state));
        EXPECT_EQ(nextFrame(), next);
        MachineShutdown();
    }
}

enum class StatusRead { Early, Late };

// A program with the frame interrupt and the line interrupt both on, as a
// game built with a usual C library sets them (register 0 = $34, register
// 1 = $60, register 10 = reload), whose handler reads the status port once,
// early (26 cycles after the accept) or late (54, as such a game's does),
// and records the status and the V counter at $C100 on ($C000 points past
// the last pair).
std::vector<uint8_t> BothInterruptsProgram(StatusRead read, uint8_t reload)
{
    std::vector<uint8_t> code = {
        0xF3,             // DI
        0xED, 0x56,       // IM 1
        0x31, 0xF0, 0xDF, // LD SP,$DFF0
        0x21, 0x00, 0xC1, // LD HL,$C100
        0x22, 0x00, 0xC0, // LD ($C000),HL
        0xAF,             // XOR A: VRAM $3F00, no sprites
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0x7F,       // LD A,$7F
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0xD0,       // LD A,$D0
        0xD3, 0xBE,       // OUT ($BE),A
        0x3E, reload,     // LD A,reload
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0x8A,       // LD A,$8A: register 10
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0x34,       // LD A,$34: mode 4, line interrupts on
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0x80,       // LD A,$80: register 0
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0x60,       // LD A,$60: display and frame interrupt on
        0xD3, 0xBF,       // OUT ($BF),A
        0x3E, 0x81,       // LD A,$81: register 1
        0xD3, 0xBF,       // OUT ($BF),A
        0xDB, 0xBF,       // IN A,($BF): nothing pending
        0xFB,             // EI
        0x18, 0xFE,       // spin: JR spin
    };
    code.resize(0x38, 0x00);
    const std::vector<uint8_t> early = {
        0xF5,             // $0038 PUSH AF: 11
        0x00,             // NOP: 4
        0xDB, 0xBF,       // IN A,($BF): 11, acknowledge
        0xE5,             // PUSH HL
        0xC5,             // PUSH BC
        0xC3, 0x60, 0x00, // JP record
    };
    const std::vector<uint8_t> late = {
        0xF5,             // $0040 PUSH AF: 11
        0xE5,             // PUSH HL: 11
        0xC5,             // PUSH BC: 11
        0xDB, 0xBF,       // IN A,($BF): 11, acknowledge
        0xC3, 0x60, 0x00, // JP record
    };
    const std::vector<uint8_t> record = {
        0x2A, 0x00, 0xC0, // $0060 LD HL,($C000)
        0x77,             // LD (HL),A
        0x23,             // INC HL
        0xDB, 0x7E,       // IN A,($7E)
        0x77,             // LD (HL),A
        0x23,             // INC HL
        0x22, 0x00, 0xC0, // LD ($C000),HL
        0xC1, 0xE1, 0xF1, // POP BC, POP HL, POP AF
        0xFB,             // EI
        0xED, 0x4D,       // RETI
    };
    if (read == StatusRead::Early) {
        code.insert(code.end(), early.begin(), early.end());
    } else {
        const uint8_t jump[] = {0xC3, 0x40, 0x00}; // $0038 JP $0040: 10
        code.insert(code.end(), std::begin(jump), std::end(jump));
        code.resize(0x40, 0x00);
        code.insert(code.end(), late.begin(), late.end());
    }
    code.resize(0x60, 0x00);
    code.insert(code.end(), record.begin(), record.end());
    return code;
}

// The (status, V counter) pairs that the handler above records over a
// frame. The counter that runs out at the end of line 192 and the frame
// interrupt are one interrupt, whenever the handler reads: status $80 at V
// $C1, and its line path never runs; with register 10 = 191 the line
// interrupt comes a line before it ($00 at $C0). So the console's screens of
// the shared probes show (register 10 = 192, 191), with a handler that
// reads 55 cycles after the accept.
TEST_F(LineStepTest, FrameAndLineInterruptsAsOneHandlerSeesThem)
{
    using Pairs = std::vector<std::pair<uint8_t, uint8_t>>;
    const auto everyLine = [] {
        Pairs p;
        for (unsigned line = 1; line <= 192; ++line)
            p.push_back({0x00, uint8_t(line)});
        p.push_back({0x80, 0xC1});
        return p;
    };
    struct Case {
        StatusRead read;
        uint8_t reload;
        Pairs frame; // in line order
    };
    const Case cases[] = {
        {StatusRead::Early, 0, everyLine()},
        {StatusRead::Late, 0, everyLine()},
        {StatusRead::Early, 191, {{0x00, 0xC0}, {0x80, 0xC1}}},
        {StatusRead::Late, 191, {{0x00, 0xC0}, {0x80, 0xC1}}},
        {StatusRead::Early, 192, {{0x80, 0xC1}}},
        {StatusRead::Late, 192, {{0x80, 0xC1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.read == StatusRead::Early ? "early " : "late ") << int(c.reload));
        ResetStandIns();
        ASSERT_TRUE(StartWithImage(folder, MakeImage(2, BothInterruptsProgram(c.read, c.reload))));
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_TRUE(MachineRunFrame());
        const auto pointer = [] { return uint16_t(CpuSpace[0xC000] | CpuSpace[0xC001] << 8); };
        const uint16_t from = pointer();
        ASSERT_TRUE(MachineRunFrame());
        Pairs seen;
        for (uint16_t a = from; a + 1 < pointer(); a = uint16_t(a + 2))
            seen.push_back({CpuSpace[a], CpuSpace[a + 1]});
        // The run returns in the step of line 191, before that line's
        // handler has run: the frame's last interrupts come first.
        Pairs expected;
        for (auto p : c.frame)
            if (p.second >= 191)
                expected.push_back(p);
        for (auto p : c.frame)
            if (p.second < 191)
                expected.push_back(p);
        EXPECT_EQ(seen, expected);
        MachineShutdown();
    }
}

// A state saved on the 216-cycle line of before (its CPU image holds that
// slice and what was left of it) loads and plays on the console's line:
// the next frame is the console's, with one interrupt a frame.
TEST_F(LineStepTest, StateOfTheOldLineLengthPlaysOn)
{
    ResetStandIns();
    FramePeriod = 65232;
    LinePeriod = 216;
    const auto image = MakeImage(2, BothInterruptsProgram(StatusRead::Late, 192));
    ASSERT_TRUE(StartWithImage(folder, image));
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(MachineRunFrame());
    ASSERT_EQ(MachineCpu.linePeriod, 216);
    const auto state = (folder / "old.sta").string();
    ASSERT_TRUE(SaveStateFile(state));
    MachineShutdown();

    ResetStandIns();
    ASSERT_TRUE(StartWithImage(folder, image));
    ASSERT_TRUE(LoadStateFile(state));
    EXPECT_EQ(CurrentLine, 191);
    const uint16_t from = uint16_t(CpuSpace[0xC000] | CpuSpace[0xC001] << 8);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(MachineRunFrame());
        EXPECT_EQ(MachineCpu.linePeriod, 228);
    }
    const uint16_t to = uint16_t(CpuSpace[0xC000] | CpuSpace[0xC001] << 8);
    ASSERT_EQ(to - from, 2 * 3);
    for (uint16_t a = from; a < to; a = uint16_t(a + 2))
        EXPECT_EQ(std::make_pair(CpuSpace[a], CpuSpace[a + 1]), std::make_pair(uint8_t(0x80), uint8_t(0xC1)));
}

// Port $7F: the CPU's position in its line, 0-255 over the line's cycles,
// across the long last step and EI's shadow.
TEST_F(LineStepTest, HCounterFollowsTheCpuThroughTheLine)
{
    Start();
    struct Case {
        const char *name;
        unsigned line;
        int32_t slice, left, parked; // parked: cycles EI set aside (0: none)
        uint8_t h;
    };
    const Case cases[] = {
        {"start of a line", 10, 228, 228, 0, 0},
        {"one cycle in", 10, 228, 227, 0, 1},
        {"halfway", 10, 228, 114, 0, 128},
        {"last cycle", 10, 228, 1, 0, 254},
        {"an instruction past the end", 10, 228, -7, 0, 254},
        {"overshoot carried in", 10, 228, 223, 0, 5},
        {"line 192", 192, 228, 114, 0, 128},
        {"long last step, its fourth line", 255, 1596, 1596 - 3 * 228 - 114, 0, 128},
        {"in EI's shadow", 10, 228, 1, 114, 128},
    };
    for (const Case &c : cases) {
        CurrentLine = uint8_t(c.line);
        MachineCpu.linePeriod = c.slice;
        MachineCpu.cyclesLeft = c.left;
        MachineCpu.savedCyclesLeft = c.parked;
        MachineCpu.IFF = c.parked ? Z80IffAfterEi : 0;
        EXPECT_EQ(ReadPort(0x7F), c.h) << c.name;
    }
    // The long last step goes on counting lines up to FF.
    CurrentLine = 255;
    MachineCpu.IFF = 0;
    MachineCpu.linePeriod = 1596;
    for (auto [done, v] : {std::pair{0, 0xF9}, std::pair{227, 0xF9}, std::pair{228, 0xFA}, std::pair{6 * 228, 0xFF},
                           std::pair{1595, 0xFF}}) {
        MachineCpu.cyclesLeft = 1596 - done;
        EXPECT_EQ(ReadPort(0x7E), v) << done;
    }
}

// The chip looks for a line's sprites whether or not the line is drawn: a
// ninth sprite on a line sets the overflow flag in skipped frames too.
TEST_F(LineStepTest, SpriteOverflowAlsoInSkippedFrames)
{
    Start();
    VdpWriteRegister(1, 0x40);
    VdpWriteRegister(5, 0xFF);
    for (unsigned i = 0; i < 9; ++i) {
        Vram[0x3F00 + i] = 99;
        Vram[0x3F80 + 2 * i] = uint8_t(20 * i);
    }
    Vram[0x3F09] = 0xD0;
    FrameSkip = 3;
    for (int frame = 0; frame < 3; ++frame) {
        const int refreshes = Hooks.refreshes;
        VdpReadStatus();
        ASSERT_TRUE(MachineRunFrame());
        EXPECT_EQ(VdpStatus & VdpStatusOverflow, VdpStatusOverflow) << "frame " << frame;
        EXPECT_EQ(Hooks.refreshes - refreshes, frame == 0 ? 1 : 0) << "frame " << frame;
    }
}

TEST_F(LineStepTest, QuitEndsTheFrameRun)
{
    Start();
    EXPECT_TRUE(MachineRunFrame());
    QuitFlag = 1;
    EXPECT_FALSE(MachineRunFrame()); // at line 193
    QuitFlag = 0;
}

} // namespace
} // namespace Belcrest::Test
