// The state file: what a save and a load carry, what a load refuses, and
// that a refused or failed file changes nothing.
#include "modules/tavrin/files/StateFile.h"

#include "FileSizeLimit.h"
#include "common/zorvan/Console.h"
#include "modules/common/GzipImage.h"
#include "modules/tavrin/bios/BiosCall.h"
#include "modules/tavrin/bus/MemoryBus.h"
#include "modules/tavrin/cart/Eeprom.h"
#include "modules/tavrin/cart/Flash.h"
#include "modules/tavrin/cart/Rtc.h"
#include "modules/tavrin/testing/MachineHarness.h"
#include "modules/tavrin/testing/TestImage.h"
#include "modules/tavrin/machine/LineHook.h"
#include "modules/tavrin/machine/Machine.h"
#include "modules/tavrin/machine/Timers.h"
#include "modules/tavrin/machine/SoundFifo.h"
#include "modules/tavrin/render/RenderState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Tavrin::Test {
namespace {

using Bytes = std::vector<uint8_t>;

// Offsets of the inflated file.
constexpr size_t CpuAt = 16, FlashAt = 332, EepromAt = 352, RtcAt = 392, WordsAt = 432, IwramAt = 1456;
// IoAt lies 0x48000 bytes past IwramAt, at 296368; the save memories start at SaveAt and end the
// file, so a file's length is SaveAt plus their sizes.
constexpr size_t IoAt = IwramAt + 0x8000 + 0x40000, SaveAt = 443824;

// Each test gets a fresh temporary folder, the slot file path in it and a harness machine; the
// globals the machine reads (HardwareGuessOn, the save size exponents) are set by Start, and
// TearDown puts HardwareGuessOn back.
class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the template must be a writable array.
        char name[] = "/tmp/tavrinstateXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        file = (dir / "game.st1").string();
        // The console is cleared so later checks count only the lines this test caused.
        clearConsole();
    }
    void TearDown() override
    {
        machine.Stop();
        // Start turns hardware guessing off, and the flag is global, so it is restored for the
        // next test.
        HardwareGuessOn = 1;
        fs::remove_all(dir);
    }

    // The machine on a cartridge with this complement byte and these save
    // memory sizes (no guess changes them).
    // A game of another variant differs past the header only.
    void Start(uint8_t complement = 0x5C, uint32_t flashExp = 17, uint32_t eepromExp = 6, uint8_t variant = 0)
    {
        // With guessing off, FlashSizeExp and EepromSizeExp stand as given; the state file records
        // both, so tests vary them to make states that do not fit.
        HardwareGuessOn = 0;
        FlashSizeExp = flashExp;
        EepromSizeExp = eepromExp;
        std::vector<uint8_t> image = SpinningImage(0x4000);
        // Offset 0xBD holds the complement byte the state copies (byte 5 of the inflated file);
        // flipping a byte at 0x1000 changes only the contents, so a variant keeps that byte but
        // has another CRC.
        image[0xBD] = complement;
        image[0x1000] ^= variant;
        ASSERT_TRUE(machine.Start(images.Write("game.gba", image)));
    }

    static Bytes ReadRaw(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteRaw(const std::string &path, const Bytes &bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    static Bytes Inflate(const Bytes &gz)
    {
        Bytes out;
        // The 16 MiB bound only guards the inflate; any valid state is far smaller.
        EXPECT_EQ(ConsoleFiles::GunzipBounded(gz, 1u << 24, out), ConsoleFiles::GunzipResult::Ok);
        return out;
    }
    static Bytes Gz(const Bytes &raw)
    {
        Bytes gz;
        EXPECT_TRUE(ConsoleFiles::GzipBytes(raw, gz));
        return gz;
    }
    // Everything the machine holds, as the state file would carry it, plus
    // the derived words a load rebuilds.
    Bytes Snapshot()
    {
        std::string probe = (dir / "probe").string();
        // The probe save goes to its own path so the slot file under test is never touched.
        EXPECT_EQ(SaveStateFile(probe.c_str()), 1);
        Bytes s = Inflate(ReadRaw(probe));
        fs::remove(probe);
        auto put = [&](const void *p, size_t n) {
            const auto *b = static_cast<const uint8_t *>(p);
            s.insert(s.end(), b, b + n);
        };
        // These words are not in the file but are rebuilt by a load; putting them in the snapshot
        // makes a refused load that still changed them fail the comparison.
        put(WaitCycles16, sizeof WaitCycles16);
        put(WaitCycles32, sizeof WaitCycles32);
        for (uint32_t v : {BlendEva, BlendEvb, BlendEvy, BgMosaicH, BgMosaicV, ObjMosaicH, ObjMosaicV, FifoSource[0],
                           FifoSource[1], uint32_t(EepromSizeExp)})
            put(&v, 4);
        put(&RenderDirtyFlags, 1);
        // Every 0x40th read page entry from 0x0E000000 to 0x10000000 is kept, so a load that
        // remapped the save memory's bank shows in the snapshot.
        for (uint32_t page = 0x0E000000 >> PageShift; page < 0x10000000 >> PageShift; page += 0x40)
            put(&ReadPageTable[page], sizeof(uint8_t *));
        return s;
    }
    bool Refused(const Bytes &gz, const char *why = nullptr)
    {
        WriteRaw(file, gz);
        clearConsole();
        // A refused load must print exactly one line, holding the reason when one is given; an
        // accepted load is checked by the caller.
        bool refused = LoadStateFile(file.c_str()) == 0;
        std::string console = getConsole();
        if (refused) {
            EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
            if (why) {
                EXPECT_NE(console.find(why), std::string::npos) << console;
            }
        }
        return refused;
    }

    // Puts something distinctive into every part a state carries.
    static void Scribble(uint8_t seed)
    {
        const ConsoleBlocks &m = MachineBlocks;
        const std::pair<uint8_t *, size_t> blocks[] = {
            {m.ewram, EwramSize}, {m.iwram, IwramSize},          {m.palette, PaletteSize},          {m.vram, VramSize},
            {m.oam, OamSize},     {SaveRam, size_t(SaveRamSize())}, {EepromRam, size_t(EepromRamSize())},
        };
        // The i >> 9 term adds one every 512 bytes, so the pattern does not repeat every 256
        // bytes; with seed 1, byte 7 becomes 7 * 7 + 1 + 0 = 50.
        for (auto [block, size] : blocks)
            for (size_t i = 0; i < size; ++i)
                block[i] = uint8_t(i * 7 + seed + (i >> 9));
        // Palette RAM and OAM are 1 KB, seen sixteen times in their blocks.
        RepeatFirstKilobyte(m.palette);
        RepeatFirstKilobyte(m.oam);
        // Register words the load derives values from: 0x052, 0x054 and 0x04C give the blend and
        // mosaic words, 0x204 the wait tables, and 0x0BC to 0x0CA the sound DMA source registers
        // an older state starts from.
        uint16_t io[][2] = {{0x052, 0x0C13}, {0x054, 0x0007}, {0x04C, 0x4321}, {0x204, 0x4317}, {0x0BC, 0x1236},
                            {0x0BE, 0x0300}, {0x0C8, 0x5678}, {0x0CA, 0x0200}};
        for (auto [offset, value] : io)
            std::memcpy(m.io + offset, &value, 2);
        // The sound DMA's own address past its registers', and a FIFO
        // part played.
        FifoSource[0] = 0x02000100u + 16u * seed;
        FifoSource[1] = 0x02000200u;
        Fifo[0] = DirectFifo{};
        for (uint32_t i = 0; i < FifoBytes; ++i)
            Fifo[0].bytes[i] = uint8_t(i + seed);
        // Head 30, five bytes queued and playing -3 pass the FIFO checks; the first test expects
        // them back.
        Fifo[0].head = 30;
        Fifo[0].count = 5;
        Fifo[0].playing = -3;
        ConsoleCpu.r[3] = 0x12345678u + seed;
        ConsoleCpu.r[15] = 0x08000100;
        ConsoleCpu.cpsr = 0x1F;
        ConsoleCpu.cyclesLeft = -17;
        HaltState = 1;
        const uint32_t order[4] = {0xC0000003u | 1u << 28, 0x80000002u | 2u << 28, 3u << 28, 0x04000000};
        std::memcpy(BgOrder, order, sizeof order);
        TimerPeriod[1] = 64;
        TimerCountdown[1] = 13;
        TimerCounter[1] = 0xFFF0;
        TimerReload[1] = 0x8000 + seed;
        // Puts the timers 5 + seed cycles past the slice's start, the lead the file keeps as word
        // 37 (6 for seed 1).
        TimerClock = SliceEndClock - uint64_t(ConsoleCpu.sliceLength) + 5 + seed;
        Bg2RefX = -1000 - seed;
        Bg3Pd = 77;
        // The 0xAA, 0x55, 0xB0 command writes and then the bank number select flash bank 1, which
        // a load must map again.
        BusWrite8(0x0E005555, 0xAA);
        BusWrite8(0x0E002AAA, 0x55);
        BusWrite8(0x0E005555, 0xB0);
        BusWrite8(0x0E000000, 1);
        EepromWriteBit(1);
        EepromWriteBit(1);
        // Enables the clock port and writes 7 to its word at 0xC6, which a load must put back into
        // the ROM image.
        BusWrite16(0x080000C8, 1);
        BusWrite16(0x080000C6, 7);
    }

    // Starts the machine, fills it from seed and saves it to the slot;
    // returns the file as written.
    Bytes StartAndSave(uint8_t seed)
    {
        Start();
        Scribble(seed);
        // The compressed bytes are returned; callers Inflate them to reach the offsets.
        EXPECT_EQ(SaveStateFile(file.c_str()), 1);
        return ReadRaw(file);
    }

    fs::path dir;
    std::string file;
    TestFolder images;
    MachineHarness machine;
};

TEST_F(StateFileTest, ALoadPutsBackWhatTheSaveSaw)
{
    // Seed 1 makes register 3 0x12345679 and Bg2RefX -1001, values checked after the load below.
    const Bytes saved = Inflate(StartAndSave(1));
    // SaveAt plus 128 KiB of flash (exponent 17) plus 512 bytes of EEPROM (8 << 6).
    ASSERT_EQ(saved.size(), SaveAt + (1u << 17) + 512);
    EXPECT_EQ(saved[5], 0x5C);
    EXPECT_EQ(saved[FlashAt + 18], 1u) << "the flash bank as an offset";
    uint32_t lead;
    std::memcpy(&lead, saved.data() + WordsAt + 37 * 4, 4);
    EXPECT_EQ(lead, 5u + 1) << "timers 6 cycles past the slice's start";
    // The 1024 bytes from WordsAt to IwramAt hold 256 words; those from 58 on are unused and must
    // be zero.
    EXPECT_EQ(Bytes(saved.begin() + WordsAt + 58 * 4, saved.begin() + IwramAt), Bytes(1024 - 58 * 4, 0));

    // The load rebuilds the derived words from what it loaded.
    int32_t want16[16];
    // The expected wait tables are those SetWaitStates builds from 0x4317, the value Scribble put
    // at offset 0x204.
    SetWaitStates(0x4317);
    std::memcpy(want16, WaitCycles16, sizeof want16);
    // Scribble(2) and the resets below move every saved and derived value off what the file holds,
    // so each check after the load proves the load set it.
    Scribble(2);
    ResetWaitCycles();
    // Resetting the flash maps bank 0, so bank 1 after the load can only come from the file.
    FlashReset(0xD4BF, SaveRam, 17, 0);
    BlendEva = BlendEvb = BlendEvy = 0;
    RenderDirtyFlags = 0;
    WaitCallPc = 5;
    ASSERT_EQ(LoadStateFile(file.c_str()), 1) << getConsole();

    std::string again = (dir / "again").string();
    // Saving again and comparing whole files proves every saved byte came back.
    ASSERT_EQ(SaveStateFile(again.c_str()), 1);
    EXPECT_EQ(Inflate(ReadRaw(again)), saved);
    EXPECT_EQ(ConsoleCpu.r[3], 0x12345679u);
    EXPECT_EQ(Bg2RefX, -1001);
    EXPECT_EQ(0, std::memcmp(want16, WaitCycles16, sizeof want16)) << "wait tables from WAITCNT";
    EXPECT_EQ(WaitCycles16[14], 9) << "WAITCNT 0x4317";
    EXPECT_EQ(BlendEva, 16u);
    EXPECT_EQ(BlendEvb, 12u);
    EXPECT_EQ(BlendEvy, 7u);
    EXPECT_EQ(BgMosaicH, 1u);
    EXPECT_EQ(ObjMosaicV, 4u);
    // 0x02000100 + 16 * 1, the address Scribble gave the DMA itself.
    EXPECT_EQ(FifoSource[0], 0x02000110u) << "the DMA's own address, not its register's";
    EXPECT_EQ(Fifo[0].count, 5u);
    EXPECT_EQ(Fifo[0].head, 30u);
    EXPECT_EQ(Fifo[0].playing, -3);
    // Scribble sets bytes[i] to i + seed, so 31 + 1.
    EXPECT_EQ(Fifo[0].bytes[31], 32u);
    EXPECT_EQ(RenderDirtyFlags, 0xFF);
    EXPECT_EQ(WaitCallPc, 0u);
    EXPECT_EQ(BusRead8(0x0E000000), SaveRam[0x10000]) << "bank 1 mapped again";
    EXPECT_EQ(RtcState.rom, MachineBlocks.cart + 0xC4);
    EXPECT_EQ(HostHalf(MachineBlocks.cart + 0xC6), 7u) << "the enabled port's words in the ROM";
}

// States made before the machine kept the timers' lead and the memory
// control word hold 0 in both; the load works them out.
TEST_F(StateFileTest, OlderStatesLoadWithTheWordsTheyLack)
{
    Bytes old = Inflate(StartAndSave(7));
    // 272 is the slice length written into the CPU record; with the blank flag set, the load must
    // end the slice with the line event.
    const uint32_t zero = 0, hblankSlice = 272;
    // Word 37 is the timers' lead, words 38 to 57 include the sound DMA addresses and FIFO, and
    // IoAt + 0x800 is the memory control word; all are zeroed as an older state holds them.
    std::memcpy(old.data() + WordsAt + 37 * 4, &zero, 4);
    std::fill(old.begin() + WordsAt + 38 * 4, old.begin() + WordsAt + 58 * 4, 0);
    std::memcpy(old.data() + IoAt + 0x800, &zero, 4);
    std::memcpy(old.data() + CpuAt + 292, &hblankSlice, 4);
    old[IoAt + 4] |= 2; // in the horizontal blank
    WriteRaw(file, Gz(old));
    ASSERT_EQ(LoadStateFile(file.c_str()), 1) << getConsole();
    EXPECT_EQ(TimerLead(), 0u);
    EXPECT_EQ(SliceEndClock, TimerClock + 272) << "the timers describe the slice's start";
    EXPECT_EQ(LineEventClock, SliceEndClock) << "the slice ends with the blank";
    // A zero memory control word is replaced by 0x0D000020.
    EXPECT_EQ(BusRead32(0x04000800), 0x0D000020u);
    // The sound DMA starts again from its source registers, its FIFO empty.
    EXPECT_EQ(FifoSource[0], 0x03001234u);
    EXPECT_EQ(FifoSource[1], 0x02005678u);
    EXPECT_EQ(Fifo[0].count, 0u);
    // The timer goes on from its loaded words: 13 cycles to its next count.
    EXPECT_EQ(TimerCounter[1], 0xFFF0u);
    // Scribble set TimerCountdown[1] to 13, so 13 cycles on, the counter steps once.
    SyncTimers(TimerClock + 13);
    EXPECT_EQ(TimerCounter[1], 0xFFF1u);
}

// States written while palette and OAM stores reached one copy of their
// 1 KB only: the game saw the first copy, and after the load every mirror
// shows it.
TEST_F(StateFileTest, OlderStatesShowTheFirstKilobyteOfPaletteAndOamEverywhere)
{
    // Offsets of the palette and OAM blocks in the inflated file.
    constexpr size_t PaletteAt = 312752, OamAt = 427440;
    Bytes saved = Inflate(StartAndSave(1));
    // Bytes past each block's first 1 KB get another pattern, as if only the first copy had been
    // written.
    for (size_t at : {PaletteAt, OamAt})
        for (size_t i = 0x400; i < 0x4000; ++i)
            saved[at + i] = uint8_t(i ^ 0xA5);
    WriteRaw(file, Gz(saved));
    // A fresh machine, so nothing left in the mirrors before the load can make the check pass.
    Start();
    ASSERT_EQ(LoadStateFile(file.c_str()), 1) << getConsole();
    for (uint32_t base : {0x05000000u, 0x07000000u}) {
        // The copies 1 KB on, the block's last copy and 16 MiB on must each read as the first
        // kilobyte, at two offsets.
        for (uint32_t mirror : {0x400u, 0x3C00u, 0xFFFC00u}) {
            EXPECT_EQ(BusRead32(base + mirror + 0x3C), BusRead32(base + 0x3C)) << std::hex << base + mirror;
            EXPECT_EQ(BusRead32(base + mirror + 0x3FC), BusRead32(base + 0x3FC)) << std::hex << base + mirror;
        }
    }
    // Scribble's pattern with seed 1 at i = 7: 7 * 7 + 1 + 0 = 50.
    EXPECT_EQ(BusRead8(0x05000007), uint8_t(7 * 7 + 1));
}

// Another game is told by its complement byte or, where that agrees, by the
// CRC-32; states written before the CRC was kept (zeros where it is now)
// load where the byte agrees.
TEST_F(StateFileTest, StatesOfAnotherCartridgeOrSaveMemoryAreRefused)
{
    Bytes otherCart, sameComplement, smallerFlash, largerFlash;
    // Four saves: another complement byte, the same byte with other contents, and flash exponents
    // 16 and 18 against the 17 of the loading machine.
    for (auto [complement, flashExp, variant, bytes] :
         {std::tuple{0x77, 17u, 0, &otherCart}, std::tuple{0x5C, 17u, 1, &sameComplement},
          std::tuple{0x5C, 16u, 0, &smallerFlash}, std::tuple{0x5C, 18u, 0, &largerFlash}}) {
        Start(uint8_t(complement), flashExp, 6, uint8_t(variant));
        ASSERT_EQ(SaveStateFile(file.c_str()), 1);
        *bytes = ReadRaw(file);
    }
    Start();
    Scribble(3);
    const Bytes before = Snapshot();
    EXPECT_TRUE(Refused(otherCart, "saved with another game"));
    EXPECT_TRUE(Refused(sameComplement, "saved with another game"));
    EXPECT_TRUE(Refused(smallerFlash, "flash size"));
    // A 256 KiB flash makes the file longer than any state this machine accepts, so it is refused
    // before it is inflated whole.
    EXPECT_TRUE(Refused(largerFlash, "larger than any state")) << "never inflated past the largest valid size";
    Bytes damagedMark = Inflate(sameComplement);
    // Byte 12 holds the mark; any other value is a damaged header.
    damagedMark[12] = 2;
    EXPECT_TRUE(Refused(Gz(damagedMark), "header"));
    EXPECT_EQ(Snapshot(), before);

    // Byte 12 cleared alone: a checksum with no mark is no older state.
    Bytes unmarked = Inflate(sameComplement);
    unmarked[12] = 0;
    EXPECT_TRUE(Refused(Gz(unmarked), "mark is missing"));
    EXPECT_EQ(Snapshot(), before);

    Bytes older = Inflate(sameComplement);
    // Bytes 8 to 12 all zero read as a state from before the CRC; the complement byte agrees, so
    // it loads although the contents differ.
    std::fill_n(older.begin() + 8, 5, uint8_t(0));
    WriteRaw(file, Gz(older));
    EXPECT_EQ(LoadStateFile(file.c_str()), 1) << getConsole();
}

TEST_F(StateFileTest, AStatesEepromWidthIsAdopted)
{
    // EEPROM exponent 14 puts 8 << 14 = 128 KiB of EEPROM into the file.
    Start(0x5C, 17, 14);
    // Offset 8000 lies past the 512 bytes of the default exponent 6, so it survives only if the
    // load adopts the larger size.
    EepromRam[8000] = 0x99;
    ASSERT_EQ(SaveStateFile(file.c_str()), 1);
    EXPECT_EQ(Inflate(ReadRaw(file)).size(), SaveAt + (1u << 17) + (8u << 14));
    Start();
    ASSERT_EQ(LoadStateFile(file.c_str()), 1) << getConsole();
    EXPECT_EQ(EepromSizeExp, 14u);
    EXPECT_EQ(EepromState.bits, 14u);
    EXPECT_EQ(EepromRam[8000], 0x99);
    // After adopting the size, the EEPROM state must point at the new memory and its echo at
    // DummyPage.
    EXPECT_EQ(EepromState.data, EepromRam);
    EXPECT_EQ(EepromState.echo, DummyPage);
}

TEST_F(StateFileTest, FieldsTheMachineCannotHoldAreRefused)
{
    const Bytes good = Inflate(StartAndSave(4));
    const Bytes before = Snapshot();
    auto put32 = [](Bytes &b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // Each case writes one value at one inflated offset, as its low byte (width 1) or a 32-bit
    // word, and names the reason the console line must hold.
    struct Case {
        const char *why;
        size_t at;
        uint32_t value;
        int width;
    } cases[] = {
        {"not a saved state of this console", 4, 4, 1},
        {"EEPROM size", 7, 10, 1},
        // The CPU image's own reader may refuse these first, as "CPU record".
        {"CPU", CpuAt + 292, 961, 4},
        {"CPU", CpuAt + 292, 0, 4},
        {"CPU", CpuAt + 296, 961, 4},
        {"CPU", CpuAt + 296, uint32_t(-(1 << 24) - 1), 4},
        {"CPU record", CpuAt + 304, 2, 1},
        {"flash record", FlashAt + 4, 8, 1},
        {"flash record", FlashAt + 5, 2, 1},
        {"flash record", FlashAt + 12, 16, 1},
        {"flash record", FlashAt + 16, 0x20000, 4},
        {"flash record", FlashAt + 16, 0x8000, 4},
        {"EEPROM record", EepromAt + 16, 14, 1},
        {"EEPROM record", EepromAt + 24, 9, 1},
        {"EEPROM record", EepromAt + 28, 0x200, 4},
        {"clock record", RtcAt + 6, 4, 1},
        {"clock record", RtcAt + 5, 16, 1},
        {"halt state", WordsAt, 3, 4},
        {"background order", WordsAt + 4, 0, 4},
        {"background order", WordsAt + 8, 0xC0000000u | 2u << 28, 4},
        {"timer period", WordsAt + 20, 3, 4},
        {"timer countdown", WordsAt + 40, 65, 4},
        {"timer countdown", WordsAt + 40, uint32_t(-1), 4},
        {"timer value", WordsAt + 56, 0x10000, 4},
        {"timer value", WordsAt + 72, 0x10000, 4},
        {"timer lead", WordsAt + 37 * 4, (1u << 24) + 1, 4},
        {"sound DMA address", WordsAt + 38 * 4, 0x10000000, 4},
        {"sound DMA address", WordsAt + 39 * 4, 0x02000002, 4},
        {"sound FIFO", WordsAt + 48 * 4, 32, 4},        // head
        {"sound FIFO", WordsAt + 57 * 4, 33u << 8, 4},  // count
        {"sound FIFO", WordsAt + 57 * 4, 1u << 24, 4},
    };
    // Each case starts from the good bytes, so only one field is wrong at a time.
    for (const Case &c : cases) {
        Bytes bad = good;
        if (c.width == 1)
            bad[c.at] = uint8_t(c.value);
        else
            put32(bad, c.at, c.value);
        EXPECT_TRUE(Refused(Gz(bad), c.why)) << c.why << " at " << c.at;
        // ASSERT stops at the first case that changed the machine, since every later snapshot
        // would then differ too.
        ASSERT_EQ(Snapshot(), before) << c.why << " at " << c.at;
    }
}

// The affine words of a state may hold any value: the line step adds them
// with wrap-around, as the renderer does, never overflowing.
TEST_F(StateFileTest, AffineWordsOfAnyValueStepByWrapping)
{
    Bytes bytes = Inflate(StartAndSave(9));
    // Background 2's words start at word 21.
    constexpr size_t Bg2At = WordsAt + 21 * 4; // RefX, RefY, CurX, CurY, Pa, Pb, Pc, Pd
    // RefX and Pb are INT32_MAX, RefY and Pd INT32_MIN, so each line's step overflows a signed
    // add.
    const int32_t words[8] = {INT32_MAX, INT32_MIN, 0, 0, 0x100, INT32_MAX, 0, INT32_MIN};
    std::memcpy(bytes.data() + Bg2At, words, sizeof words);
    WriteRaw(file, Gz(bytes));
    ASSERT_EQ(LoadStateFile(file.c_str()), 1) << getConsole();
    BusWrite16(0x04000000, 0x0402); // mode 2 with background 2 shown
    // Two frames make the lines step from the loaded words.
    ASSERT_EQ(machine.RunFrames(2), 2);
    // The expected sum is taken in uint32_t, so it wraps modulo 2^32 as the machine's step must.
    EXPECT_EQ(uint32_t(BgCurX[0]), uint32_t(INT32_MAX) + 160u * uint32_t(INT32_MAX));
    EXPECT_EQ(uint32_t(BgCurY[0]), uint32_t(INT32_MIN) + 160u * uint32_t(INT32_MIN));
}

TEST_F(StateFileTest, ACutFileIsRefusedWithTheMachineUntouched)
{
    const Bytes gz = StartAndSave(5);
    const Bytes good = Inflate(gz);
    Scribble(6);
    const Bytes before = Snapshot();
    // Cuts at 0, inside and at the end of the 16-byte header, inside the CPU record, at each
    // record's start and one byte short of the whole.
    std::vector<size_t> cuts{0, 15, 16, CpuAt + 315, FlashAt, EepromAt, RtcAt, WordsAt, IwramAt, SaveAt,
                             good.size() - 1};
    for (size_t at = 4096; at < good.size(); at += 4096)
        cuts.push_back(at);
    for (size_t at : cuts)
        EXPECT_TRUE(Refused(Gz(Bytes(good.begin(), good.begin() + at)))) << "inflated cut at " << at;
    // Compressed prefixes in about 64 steps; max keeps the step at least 1 for a small file.
    for (size_t at = 0; at < gz.size(); at += std::max<size_t>(1, gz.size() / 64))
        EXPECT_TRUE(Refused(Bytes(gz.begin(), gz.begin() + at))) << "compressed cut at " << at;
    Bytes longer = good;
    // One byte too many is refused as the wrong length.
    longer.push_back(0);
    EXPECT_TRUE(Refused(Gz(longer), "wrong length"));
    EXPECT_EQ(Snapshot(), before);
}

// Files that never get as far as the checks of their contents: each is
// refused with its own reason and leaves the machine as it was.
TEST_F(StateFileTest, UnreadableFilesAreRefusedWithTheReason)
{
    const Bytes gz = StartAndSave(4);
    Scribble(5);
    const Bytes before = Snapshot();
    Bytes badChecksum = gz;
    badChecksum[gz.size() - 8] ^= 0xFF; // the trailer's CRC of the inflated data
    Bytes badBody = gz;
    // Bytes 20 to 39 lie past gzip's fixed 10-byte header, in the compressed data.
    for (size_t i = 20; i < 40; ++i)
        badBody[i] ^= 0x5A;
    const struct Case {
        const char *name;
        std::function<void()> make;
        const char *why;
    } cases[] = {
        {"missing file", [&] { fs::remove(file); }, "does not exist"},
        {"a folder at the path", [&] { fs::create_directory(file); }, "names no file"},
        {"a named pipe at the path", [&] { mkfifo(file.c_str(), 0644); }, "names no file"},
        {"larger than any state", [&] { WriteRaw(file, Bytes(4u << 20, 0x1F)); }, "larger than any state"},
        {"wrong checksum", [&] { WriteRaw(file, badChecksum); }, "damaged"},
        {"damaged compressed data", [&] { WriteRaw(file, badBody); }, "damaged"},
    };
    for (const Case &c : cases) {
        // remove_all clears whatever the last case left at the path, a folder included.
        fs::remove_all(file);
        c.make();
        clearConsole();
        EXPECT_EQ(LoadStateFile(file.c_str()), 0) << c.name;
        const std::string console = getConsole();
        // Each refusal prints exactly one console line.
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << c.name << ": " << console;
        EXPECT_NE(console.find(c.why), std::string::npos) << c.name << ": " << console;
        ASSERT_EQ(Snapshot(), before) << c.name;
    }
}

TEST_F(StateFileTest, MutatedFilesLoadOrAreRefusedButNeverCrash)
{
    const Bytes gz = StartAndSave(7);
    const Bytes good = Inflate(gz);
    // A fixed seed makes the 300 rounds the same on every run.
    std::mt19937 random(15);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        // Every third round flips bits in the compressed file itself; the others flip inflated
        // bytes and compress again, so the flips reach the content checks.
        Bytes bad = round % 3 == 0 ? gz : good;
        int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // Most flips go where the checks are: the header and records.
            size_t at = round % 3 == 0 ? random() % bad.size() : random() % (random() % 2 ? IwramAt : bad.size());
            bad[at] ^= uint8_t(1u << (random() % 8));
        }
        WriteRaw(file, round % 3 == 0 ? bad : Gz(bad));
        if (LoadStateFile(file.c_str()))
            ++loaded;
        else
            ++refused;
    }
    // Both counts above zero show the flips gave accepted and refused files alike; reaching here
    // at all shows no load crashed.
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

TEST_F(StateFileTest, AFailedSaveKeepsTheSlotsFile)
{
    const Bytes old = StartAndSave(8);
    // Noise in work RAM makes a file far larger than the limit.
    std::mt19937 random(9);
    for (uint32_t i = 0; i < EwramSize; ++i)
        MachineBlocks.ewram[i] = uint8_t(random());
    // The save runs under a 65536-byte file size limit and must report failure.
    EXPECT_EQ(Tavrin::Test::ResultUnderFileSizeLimit(65536, [&] { return SaveStateFile(file.c_str()); }), 0)
        << "the failed save was reported as success";
    // The slot keeps its earlier bytes, and no .tmp file remains in its folder.
    EXPECT_EQ(ReadRaw(file), old);
    for (const auto &entry : fs::directory_iterator(fs::path(file).parent_path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

    // A path through folders that do not exist also fails.
    EXPECT_EQ(SaveStateFile((dir / "no" / "such" / "folder").c_str()), 0);
}

} // namespace
} // namespace Tavrin::Test
