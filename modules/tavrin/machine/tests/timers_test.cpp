// The timers against the machine's clock: what a load sees at a chosen
// cycle for each prescaler and along count-up chains, the start and reload
// rules, and the overflow interrupt that ends the CPU's slice at its cycle.
#include "modules/tavrin/testing/MachineFixture.h"

#include "modules/tavrin/cpu/ArmHooks.h"
#include "modules/tavrin/machine/LineHook.h"
#include "modules/tavrin/machine/Timers.h"
#include "modules/tavrin/testing/ArmAsm.h"

#include <array>
#include <cstring>

#include <vector>

namespace Tavrin::Test {
namespace {

class TimerTest : public MachineTest {
protected:
    // Puts the CPU at cycle c of the clock, making the line steps on the way
    // as the run loop makes them.
    void RunTo(uint64_t c)
    {
        ASSERT_GE(c, CpuClock());
        while (SliceEndClock <= c) {
            cpu.cyclesLeft = 0;
            LineHook(&cpu);
            cpu.cyclesLeft += cpu.sliceLength;
        }
        cpu.cyclesLeft = int32_t(SliceEndClock - c);
    }
    // Loads as the CPU makes them, through the bus: the access begins at
    // the CPU's cycle and takes one.
    static uint32_t Counter(uint32_t n) { return BusRead16(0x04000100 + 4 * n); }
    static uint32_t Flags() { return BusRead16(0x04000202); }
    static void Start(uint32_t n, uint32_t reload, uint32_t control)
    {
        WriteIo(0x04000100 + 4 * n, reload);
        WriteIo(0x04000102 + 4 * n, control);
    }
};

// A 16-bit counter started at reload and given counts: its value, and how
// often it ran over.
struct Counted {
    uint64_t value, overflows;
};
Counted Count(uint64_t reload, uint64_t counts)
{
    const uint64_t v = reload + counts;
    if (v <= 0xFFFF)
        return {v, 0};
    const uint64_t m = 0x10000 - reload;
    return {reload + (v - 0x10000) % m, (v - 0x10000) / m + 1};
}

// The counts of a timer `after` cycles past the store that started it: it
// counts from the start latency on.
uint64_t CountsAfter(uint64_t after, uint32_t prescale)
{
    return after >= uint64_t(TimerStartLatency) ? (after - TimerStartLatency) / prescale : 0;
}

TEST_F(TimerTest, ALoadSeesTheCounterOfItsOwnCycle)
{
    const uint64_t start = 100;
    const uint32_t prescale[4] = {1, 64, 256, 1024};
    const uint32_t reload[4] = {0xFFF0, 0xFF00, 0xFFFC, 0x8000};
    RunTo(start);
    for (uint32_t n = 0; n < 4; ++n)
        Start(n, reload[n], 0x80 | n); // timer n on prescaler n
    // Right after the start, through its latency, around each timer's
    // first count, around line events and across whole frames. Each load
    // takes a cycle: the timers are read in turn, one cycle apart.
    for (uint64_t after : {0, 5, 61, 65, 69, 252, 256, 260, 856, 860, 864, 1019, 1023, 1027, 1128, 1132, 5000,
                           70000, 280897, 2000001}) {
        RunTo(start + after);
        for (uint32_t n = 0; n < 4; ++n)
            EXPECT_EQ(Counter(n), Count(reload[n], CountsAfter(after + n, prescale[n])).value)
                << "timer " << n << ", " << after << " cycles after the start";
    }
}

TEST_F(TimerTest, CountUpTimersTakeOneCountPerOverflowBelow)
{
    struct Chain {
        uint32_t reload[3]; // timer 0 (one cycle a count), then two count-up timers
    };
    const Chain chains[] = {
        {{0xFFF0, 0xFFFE, 0xFFFF}}, // every timer runs over often
        {{0xFF00, 0x0000, 0xFFF0}},
        {{0xFFFF, 0xFFFD, 0x1000}}, // timer 0 runs over every cycle
    };
    for (const Chain &c : chains) {
        MachineReset();
        const uint64_t start = CpuClock() + 40;
        RunTo(start);
        Start(2, c.reload[2], 0x84);
        Start(1, c.reload[1], 0x84);
        Start(0, c.reload[0], 0x80);
        // The three counters of the chain `after` cycles past the start.
        const auto chain = [&](uint64_t after) {
            const Counted t0 = Count(c.reload[0], CountsAfter(after, 1));
            const Counted t1 = Count(c.reload[1], t0.overflows);
            return std::array<Counted, 3>{t0, t1, Count(c.reload[2], t1.overflows)};
        };
        for (uint64_t after : {0, 5, 15, 18, 21, 254, 257, 260, 960, 4096, 100000}) {
            RunTo(start + after);
            // One load a cycle: timer n is read n cycles later.
            for (uint32_t n = 0; n < 3; ++n)
                EXPECT_EQ(Counter(n), chain(after + n)[n].value)
                    << "timer " << n << ", " << std::hex << c.reload[n] << std::dec << " after " << after;
        }
    }
}

TEST_F(TimerTest, StartingLoadsTheCounterAndAReloadStoreWaitsForIt)
{
    RunTo(49);
    WriteIo(0x04000108, 0x1234);
    EXPECT_EQ(Counter(2), 0u) << "a stopped timer keeps its counter";
    WriteIo(0x0400010A, 0x0080); // at cycle 50
    EXPECT_EQ(Counter(2), 0x1234u) << "the start loads the reload value";
    RunTo(60);
    EXPECT_EQ(Counter(2), 0x1234u + 10 - TimerStartLatency);
    WriteIo(0x04000108, 0xFFFE);
    RunTo(70);
    EXPECT_EQ(Counter(2), 0x1234u + 20 - TimerStartLatency) << "a running timer goes on from its counter";
    const uint64_t overflow = 50 + TimerStartLatency + 0x10000 - 0x1234;
    RunTo(overflow - 1);
    EXPECT_EQ(Counter(2), 0xFFFFu);
    RunTo(overflow);
    EXPECT_EQ(Counter(2), 0xFFFEu) << "the overflow takes the new reload value";
    RunTo(overflow + 100);
    WriteIo(0x0400010A, 0x0000);
    const uint32_t stopped = Counter(2);
    RunTo(overflow + 1000);
    EXPECT_EQ(Counter(2), stopped) << "a stopped timer holds its count";
    WriteIo(0x0400010A, 0x0080);
    EXPECT_EQ(Counter(2), 0xFFFEu) << "a restart loads the reload value again";

    // Rewriting the control of a running timer with the same prescaler
    // keeps its count going; another prescaler starts the count afresh.
    const uint64_t t = overflow + 2000;
    RunTo(t);
    Start(3, 0, 0x81);
    RunTo(t + 32);
    WriteIo(0x0400010E, 0x00C1);
    RunTo(t + TimerStartLatency + 63);
    EXPECT_EQ(Counter(3), 0u);
    RunTo(t + TimerStartLatency + 64);
    EXPECT_EQ(Counter(3), 1u);
    RunTo(t + 100);
    WriteIo(0x0400010E, 0x00C2);
    RunTo(t + 100 + 255);
    EXPECT_EQ(Counter(3), 1u);
    RunTo(t + 100 + 256);
    EXPECT_EQ(Counter(3), 2u);
}

TEST_F(TimerTest, AnEnabledOverflowInterruptEndsTheSliceAtItsCycle)
{
    // With the interrupt not enabled no slice is cut, yet the flag comes at
    // its cycle (the start latency and two counts of 64 after the start)
    // for a load to see.
    RunTo(10);
    Start(0, 0xFFFE, 0xC1);
    EXPECT_EQ(SliceEndClock, 960u);
    RunTo(139);
    EXPECT_EQ(Flags() & 8, 0u);
    RunTo(140);
    EXPECT_EQ(Flags() & 8, 8u);

    // Enabled, it ends the slice even without the master enable: it wakes
    // a halted CPU all the same.
    MachineReset();
    WriteIo(0x04000200, 0x0018); // timers 0 and 1
    RunTo(100);
    Start(0, 0xFFFE, 0xC1); // runs over every 128 cycles, the first at 230
    EXPECT_EQ(SliceEndClock, 230u);
    RunTo(228);
    EXPECT_EQ(Flags() & 8, 0u);
    WriteIo(0x04000208, 1);
    cpu.cyclesLeft = 0;
    EXPECT_EQ(LineHook(&cpu), 8u) << "the line step at the overflow's cycle returns it";
    EXPECT_EQ(SliceEndClock, 960u) << "a flagged interrupt ends no slice";

    // Acknowledged, the next overflow ends the slice again.
    cpu.cyclesLeft = int32_t(SliceEndClock - 300);
    WriteIo(0x04000202, 0x0008);
    EXPECT_EQ(SliceEndClock, 358u);
    EXPECT_EQ(CpuClock(), 300u) << "the CPU stays where it is";

    // A count-up timer's interrupt comes with the overflow below that
    // completes its count: timer 1 needs 3 of timer 0's, at 358, 486 and 614.
    Start(1, 0xFFFD, 0xC4);
    WriteIo(0x04000200, 0x0010);
    RunTo(358);
    EXPECT_EQ(SliceEndClock, 614u);
    RunTo(613);
    cpu.cyclesLeft = 0;
    EXPECT_EQ(LineHook(&cpu), 0x10u);
}

// A load and a store whose access falls in the cycle of an overflow: the
// load comes before it and does not yet see the flag; the store lands after
// it, so an acknowledgement clears the flag just raised and a stop lets the
// timer make that last count. One cycle earlier, the store comes first.
TEST_F(TimerTest, InTheOverflowsCycleALoadComesFirstAndAStoreLast)
{
    enum Access { LoadFlags, Acknowledge, Stop };
    struct Case {
        Access access;
        int64_t at; // the access begins this many cycles after the overflow's
        uint32_t flag; // the timer's flag seen by the load, or seen later
    } const cases[] = {
        {LoadFlags, -2, 0}, {LoadFlags, -1, 0}, {LoadFlags, 0, 8},
        {Acknowledge, -2, 8}, {Acknowledge, -1, 0}, {Acknowledge, 0, 0},
        {Stop, -2, 0}, {Stop, -1, 8}, {Stop, 0, 8},
    };
    for (const Case &c : cases) {
        MachineReset();
        const uint64_t start = 100;
        RunTo(start);
        Start(0, 0xFFE0, 0xC0); // 32 counts of one cycle
        const uint64_t overflow = start + TimerStartLatency + 32;
        RunTo(uint64_t(int64_t(overflow) + c.at));
        uint32_t seen;
        if (c.access == LoadFlags) {
            seen = Flags() & 8;
        } else {
            if (c.access == Acknowledge)
                BusWrite16(0x04000202, 8);
            else
                BusWrite16(0x04000102, 0);
            RunTo(overflow + 10);
            seen = Flags() & 8;
        }
        EXPECT_EQ(seen, c.flag) << "access " << c.access << " at " << c.at;
    }
}

TEST_F(TimerTest, AHaltedCpuWakesAtTheOverflowsCycle)
{
    // The CPU halts in the middle of line 0; the timer runs over during the
    // horizontal blank of line 5.
    const uint64_t overflow = 5 * 1232 + 1000;
    WriteIo(0x04000200, 0x0008);
    WriteIo(0x04000208, 1);
    RunTo(300);
    Start(0, uint32_t(0x10000 - (overflow - 300 - TimerStartLatency)), 0xC0);
    RunTo(500);
    cpu.cpsr = 0x1F;
    cpu.r[15] = 0x08000104;
    WriteIo(0x04000300, 0);
    ASSERT_EQ(HaltState, 1u);
    EXPECT_EQ(cpu.cyclesLeft, 0) << "the rest of the slice is charged at once";
    EXPECT_EQ(LineHook(&cpu), 8u);
    EXPECT_EQ(HaltState, 2u);
    EXPECT_EQ(SliceEndClock - uint64_t(cpu.sliceLength), overflow) << "woken at the overflow";
    EXPECT_EQ(cpu.cyclesLeft, 0);
    EXPECT_EQ(IoGet(Io::VCount), 5u);

    // Nothing to wake it: the halt lasts to the frame's end, and the next
    // slice runs no instruction either.
    MachineReset();
    WriteIo(0x04000200, 0x0080);
    WriteIo(0x04000208, 1);
    cpu.r[15] = 0x08000104;
    WriteIo(0x04000300, 0);
    EXPECT_EQ(LineHook(&cpu), 0u);
    EXPECT_EQ(FrameEnded, 1);
    EXPECT_EQ(IoGet(Io::VCount), 160u);
    EXPECT_EQ(cpu.cyclesLeft + cpu.sliceLength, 0);
}

TEST(TimerPolling, ALoopWaitingOnATimerLeavesAtTheCountItWaitsFor)
{
    using namespace Tavrin::Test::Asm;
    // Waits for timer 0, 64 cycles a count, to reach 0x100, then keeps the
    // count it left on. Two turns in a row see the same count, yet the loop
    // must not be taken for one that waits for nothing.
    const uint32_t loop = 0x08000014;
    const uint32_t program[] = {
        DpImm(MOV, false, 0, 0, 4, 4),                 // r0 = 0x04000000
        DpImm(ADD, false, 4, 0, 1, 12),                // r4 = 0x04000100
        DpImm(MOV, false, 2, 0, 1, 12),                // r2 = 0x100
        DpImm(MOV, false, 1, 0, 0x81),
        MemHalf(false, 1, true, true, false, 1, 4, 2), // start, 64 cycles a count
        MemHalf(true, 1, true, true, false, 1, 4, 0),  // loop: the counter
        DpReg(CMP, true, 0, 1, 2),
        Branch(loop + 8, loop, false, CC),
        DpImm(MOV, false, 3, 0, 3, 4),                 // r3 = 0x03000000
        Mem(false, false, true, true, false, 1, 3, 0),
        SpinArm,
    };
    std::vector<uint8_t> image(0x4000);
    std::memcpy(image.data(), program, sizeof program);
    TestFolder folder;
    MachineHarness machine;
    ASSERT_TRUE(machine.Start(folder.Write("poll.gba", image)));
    machine.RunFrames(2);
    EXPECT_EQ(BusRead32(0x03000000), 0x100u);
}

} // namespace
} // namespace Tavrin::Test
