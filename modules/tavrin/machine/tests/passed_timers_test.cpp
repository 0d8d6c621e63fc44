// The line step passes over the timer overflows that only count and move
// direct-sound bytes from a FIFO to its ring, and stops at those that raise
// an interrupt flag or make a FIFO ask its DMA for more. Games that stream
// their sound by DMA and keep time with timers must show the same with the
// passing over as with every line step bringing the timers forward.
#include "modules/tavrin/testing/ByteHash.h"
#include "modules/tavrin/testing/HeadlessHost.h"
#include "modules/tavrin/testing/MachineHarness.h"
#include "modules/tavrin/testing/PublicPrograms.h"
#include "modules/tavrin/machine/IoRegisters.h"
#include "modules/tavrin/machine/Machine.h"
#include "modules/tavrin/machine/SoundFifo.h"
#include "modules/tavrin/machine/Timers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tavrin::Test {
namespace {

// Per frame, a hash of what anyone can look at between frames: the picture,
// the I/O registers, the CPU record, the timer words, and both FIFOs with
// their rings and counts. A and Start are pressed now and then, so that
// the games go on past their title screens.
std::vector<uint64_t> FrameHashes(const std::string &path, bool passedOver, int frames)
{
    TimersPassedOver = passedOver;
    std::vector<uint64_t> hashes;
    MachineHarness machine;
    if (!machine.Start(path))
        return hashes;
    for (int frame = 0; frame < frames; ++frame) {
        HeadlessHost.padState = frame % 97 < 4 ? 0x001 : frame % 151 < 4 ? 0x008 : 0;
        if (machine.RunFrames(1) != 1)
            break;
        ByteHash h;
        const std::vector<uint16_t> picture = machine.Picture();
        h.Add(picture.data(), picture.size() * 2);
        h.Add(IoPage, 0x400);
        h.Add(&MachineHarness::Cpu(), sizeof(ArmState));
        h.AddTimers();
        for (int c = 0; c < 2; ++c) {
            h.Add(Fifo[c].bytes, sizeof Fifo[c].bytes);
            h.Add(&Fifo[c].head, sizeof Fifo[c].head);
            h.Add(&Fifo[c].count, sizeof Fifo[c].count);
            h.Add(&Fifo[c].playing, sizeof Fifo[c].playing);
            // FifoSource is left out: a machine start does not clear it, so it
            // tells the second run from the first; what the refills read
            // shows in the FIFO bytes.
            for (const uint32_t *word : {&PcmWritten[c], &PcmWritePos[c]})
                h.Add(word, sizeof *word);
            if (PcmBuffer[c])
                h.Add(PcmBuffer[c], PcmBufferSize);
        }
        hashes.push_back(h.value);
    }
    TimersPassedOver = true;
    return hashes;
}

TEST(PassedTimers, GamesShowTheSameAsWithEveryLineStepBringingTheTimersForward)
{
    constexpr int Frames = 900;
    int found = 0;
    for (const char *game : {"games/pillowfort.gba", "games/too-butano.gba", "games/gbajam2022.gba"}) {
        const std::string path = PublicProgramPath(game);
        if (path.empty())
            continue;
        ++found;
        const std::vector<uint64_t> stepped = FrameHashes(path, false, Frames);
        const std::vector<uint64_t> passed = FrameHashes(path, true, Frames);
        ASSERT_EQ(stepped.size(), size_t(Frames)) << game;
        ASSERT_EQ(passed.size(), size_t(Frames)) << game;
        for (int frame = 0; frame < Frames; ++frame)
            ASSERT_EQ(passed[frame], stepped[frame]) << game << ": first difference in frame " << frame;
    }
    if (found == 0)
        GTEST_SKIP() << "no shared game found: set QUINTAR_TESTROMS";
}

} // namespace
} // namespace Tavrin::Test
