// Lines kept and copied against lines drawn in full: a machine runs the same
// frames twice, once keeping lines and once drawing every line, and each
// frame (into two buffers by turns, as the video swaps them) and its sprite
// zero flag must come out the same. Each step changes one input of the
// picture alone and then holds it for some frames, in the blank or in the
// middle of the frame; a line copied after an input changed shows the
// change missing.
#include "modules/cindrel/cpu/CpuBus.h"
#include "modules/cindrel/machine/Machine.h"
#include "modules/cindrel/testing/CartridgeBuilder.h"
#include "modules/cindrel/testing/Harness.h"
#include "modules/cindrel/video/KeptLines.h"
#include "modules/cindrel/video/LineRenderers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace Cindrel::Test {
namespace {

// A store the NMI handler makes: after `delay` waits of about 18 lines
// from the start of the blank (0: at once, in the blank).
struct Store {
    uint8_t delay;
    uint16_t address;
    uint8_t value;
};
using Script = std::vector<Store>;

// The NMI handler runs the script of 4-byte records (delay, address low,
// high, value; delay $FF ends it) at $0300; the reset code waits.
CartridgeBuilder ScriptCartridge(int vromPages, int mapper)
{
    CartridgeBuilder cart(2, vromPages);
    cart.Mapper(mapper).Vertical();
    cart.Code(0xC000, {0x4C, 0x00, 0xC0})
        .Code(0xC100, {0xA2, 0x00,             // LDX #0
                       0xBD, 0x00, 0x03,       // next: LDA $0300,X
                       0xC9, 0xFF, 0xF0, 0x27, // CMP #$FF; BEQ done
                       0xA8, 0xF0, 0x0C,       // TAY; BEQ store
                       0xA9, 0x00, 0x85, 0x20, // wait: LDA #0; STA $20
                       0xE6, 0x20, 0xD0, 0xFC, // INC $20; BNE (256 rounds)
                       0x88, 0xD0, 0xF5, 0xEA, // DEY; BNE wait; NOP
                       0xBD, 0x01, 0x03, 0x85, 0x10, // store: address to $10
                       0xBD, 0x02, 0x03, 0x85, 0x11,
                       0xBD, 0x03, 0x03, 0xA0, 0x00, 0x91, 0x10, // STA ($10),Y
                       0xE8, 0xE8, 0xE8, 0xE8, 0x4C, 0x02, 0xC1, // next record
                       0x40})                  // done: RTI
        .Code(0x8010, {0xFF}) // a bank register store meets no bus conflict
        .Vectors(0xC100, 0xC000, 0xC130);
    // Pattern ROM, when there is some: every bank its own tiles.
    for (size_t i = 0; i < cart.Vrom().size(); ++i)
        cart.Vrom()[i] = uint8_t((i * 37) ^ (i >> 5) ^ (i >> 13) * 0x5B);
    return cart;
}

void Put(uint16_t address, uint8_t value) { WriteMemory(address, value); }

void PutVideo(uint16_t address, uint8_t value)
{
    Put(0x2006, uint8_t(address >> 8));
    Put(0x2006, uint8_t(address));
    Put(0x2007, value);
}

// The picture the steps start from, stored with rendering off.
void SetUpPicture(bool patternRam)
{
    Put(0x2001, 0);
    Put(0x2000, 0x80);
    if (patternRam)
        for (int i = 0; i < 0x2000; ++i)
            PutVideo(uint16_t(i), uint8_t((i * 29) ^ (i >> 4) * 0x35));
    for (int i = 0; i < 0x800; ++i)
        PutVideo(uint16_t(0x2000 + i), uint8_t(i * 7 + (i >> 5)));
    for (int i = 0; i < 32; ++i)
        PutVideo(uint16_t(0x3F00 + i), uint8_t((i * 11 + 1) & 0x3F));
    // Sprite 0 on the background (its hit flag), nine on one line (the
    // overflow), others here and there; page 2 holds another table.
    for (int s = 0; s < 64; ++s) {
        const uint8_t bytes[4] = {uint8_t(s < 9 ? 100 : (s * 53) % 240), uint8_t(s * 3 + 1), uint8_t(s & 0x23),
                                  uint8_t(s < 9 ? 20 + s * 24 : (s * 97) % 256)};
        Put(0x2003, uint8_t(s * 4));
        for (uint8_t b : bytes)
            Put(0x2004, b);
        for (int i = 0; i < 4; ++i)
            Put(uint16_t(0x0200 + s * 4 + i), uint8_t(bytes[i] + (s == 5 ? 2 : 0)));
    }
    Put(0x2000, 0x80);
    Put(0x2005, 0);
    Put(0x2005, 0);
    Put(0x2001, 0x1E);
}

void LoadScript(const Script &script)
{
    uint16_t at = 0x0300;
    for (const Store &s : script) {
        Put(at++, s.delay);
        Put(at++, uint8_t(s.address));
        Put(at++, uint8_t(s.address >> 8));
        Put(at++, s.value);
    }
    Put(at, 0xFF);
}

// Stores through $2006/$2007 in the blank, then the scroll set back.
Script VideoStore(uint16_t address, uint8_t value)
{
    return {{0, 0x2006, uint8_t(address >> 8)}, {0, 0x2006, uint8_t(address)}, {0, 0x2007, value},
            {0, 0x2000, 0x80},                  {0, 0x2005, 0},                 {0, 0x2005, 0}};
}

struct Scenario {
    const char *name;
    int vromPages; // 0: pattern RAM
    int mapper;
    std::vector<Script> steps;
};

std::vector<Scenario> Scenarios()
{
    return {
        {"pattern RAM and the registers",
         0,
         0,
         {
             {},
             VideoStore(0x0012, 0x5A),                   // a pattern row
             VideoStore(0x1235, 0x81),                   // in the half no line shows yet
             VideoStore(0x2045, 0x03),                   // a tile number
             VideoStore(0x23C9, 0xE4),                   // an attribute byte
             VideoStore(0x2846, 0x09),                   // through the mirrored table
             VideoStore(0x3F05, 0x16),                   // a background colour
             VideoStore(0x3F11, 0x2A),                   // a sprite colour
             VideoStore(0x3F10, 0x0F),                   // the backdrop through its twin
             {{0, 0x2001, 0x3E}},                        // emphasis
             {{0, 0x2001, 0xDE}},
             {{0, 0x2001, 0x1F}},                        // grey
             {{0, 0x2001, 0x18}},                        // the left columns hidden
             {{0, 0x2001, 0x0E}},                        // sprites off
             {{0, 0x2001, 0x16}},                        // background off
             {{0, 0x2001, 0x1E}, {0, 0x2000, 0x90}},     // background half
             {{0, 0x2000, 0x88}},                        // sprite half
             {{0, 0x2000, 0xA0}},                        // tall sprites
             {{0, 0x2005, 3}, {0, 0x2005, 5}},           // scroll
             {{0, 0x2005, 0}, {0, 0x2005, 0}, {0, 0x2003, 3}, {0, 0x2004, 60}}, // sprite 0 moves
             {{0, 0x2003, 2}, {0, 0x2004, 0x20}},        // behind the background
             {{0, 0x2003, 9}, {0, 0x2004, 0x40}},        // a sprite turned
             {{0, 0x4014, 0x02}},                        // sprite DMA: one sprite moves
             {{0, 0x2005, 0}, {0, 0x2005, 0}, {4, 0x2005, 40}, {4, 0x2005, 0}}, // a split
             {{0, 0x2005, 0}, {0, 0x2005, 0}, {3, 0x2005, 40}, {3, 0x2005, 0}}, // it moves
             {{0, 0x2001, 0x1E}, {5, 0x2001, 0x9E}},     // emphasis from the middle
             {{0, 0x2000, 0x80}, {6, 0x2000, 0x90}},     // background half from the middle
         }},
        {"pattern ROM banks",
         4,
         3,
         {
             {},
             {{0, 0x8010, 1}},                   // another bank
             {{0, 0x8010, 1}, {5, 0x8010, 2}},   // switched in the middle of the frame
             {{0, 0x8010, 1}, {5, 0x8010, 3}},
             {{0, 0x8010, 0}},
         }},
    };
}

struct Recorded {
    std::vector<std::vector<uint32_t>> frames;
    std::vector<int> hits;
};

constexpr int FramesPerStep = 3;

Recorded RunScenario(const Scenario &scenario, const std::filesystem::path &image, bool kept)
{
    PpuLinesKept = kept;
    Recorded run;
    EXPECT_TRUE(StartImage(image.string()));
    PpuLineRenderers = LineRenderersFor(PpuDepth::Bits32);
    for (int i = 0; i < EmphasisColourCount; ++i)
        PpuColorTable.c32[i] = uint32_t(i * 0x10101 + 1);
    std::vector<uint32_t> buffers[2] = {std::vector<uint32_t>(FrameWidth * FrameHeight),
                                        std::vector<uint32_t>(FrameWidth * FrameHeight)};
    PpuFrameBuffer = buffers[0].data();
    SetUpPicture(scenario.vromPages == 0);
    int frame = 0;
    for (const Script &step : scenario.steps) {
        LoadScript(step);
        for (int n = 0; n < FramesPerStep; ++n, ++frame) {
            std::vector<uint32_t> &buffer = buffers[frame & 1];
            PpuFrameBuffer = buffer.data();
            EXPECT_EQ(RunFrames(1), 1);
            std::vector<uint32_t> shown;
            for (int line = 0; line < FrameHeight; ++line)
                shown.insert(shown.end(), buffer.begin() + line * FrameWidth + 8,
                             buffer.begin() + line * FrameWidth + 264);
            run.frames.push_back(std::move(shown));
            run.hits.push_back(PpuRegisters[2] & 0x40);
        }
    }
    PpuFrameBuffer = nullptr;
    MachineShutdown();
    PpuLinesKept = true;
    return run;
}

TEST(KeptLines, EachInputChangedAloneShowsAsIfEveryLineWereDrawn)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cindrel_kept_lines_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const Scenario &scenario : Scenarios()) {
        SCOPED_TRACE(scenario.name);
        const std::filesystem::path image = folder / "script.nes";
        ScriptCartridge(scenario.vromPages, scenario.mapper).Write(image);
        const uint64_t reusedBefore = PpuLinesReused;
        const Recorded kept = RunScenario(scenario, image, true);
        const uint64_t reused = PpuLinesReused - reusedBefore;
        const Recorded drawn = RunScenario(scenario, image, false);
        ASSERT_EQ(kept.frames.size(), drawn.frames.size());
        // Still frames follow every step: most of their lines are copies.
        EXPECT_GT(reused, uint64_t(kept.frames.size()) * FrameHeight / 3);
        for (size_t f = 0; f < kept.frames.size(); ++f) {
            const size_t step = f / FramesPerStep;
            EXPECT_EQ(kept.hits[f], drawn.hits[f]) << "step " << step << ", frame " << f;
            for (int line = 0; line < FrameHeight; ++line) {
                const auto begin = size_t(line) * 256;
                if (!std::equal(kept.frames[f].begin() + begin, kept.frames[f].begin() + begin + 256,
                                drawn.frames[f].begin() + begin)) {
                    ADD_FAILURE() << "step " << step << ", frame " << f << ": line " << line << " is stale";
                    break;
                }
            }
        }
        // The steps change the picture (nearly all of them): a run showing
        // one frame throughout would prove nothing.
        int changes = 0;
        for (size_t f = FramesPerStep; f < drawn.frames.size(); f += FramesPerStep)
            changes += drawn.frames[f + FramesPerStep - 1] != drawn.frames[f - 1];
        EXPECT_GE(changes, int(scenario.steps.size()) - 3);
        std::printf("%s: %d steps, %d change the picture, %llu lines copied\n", scenario.name,
                    int(scenario.steps.size()), changes, static_cast<unsigned long long>(reused));
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace Cindrel::Test
