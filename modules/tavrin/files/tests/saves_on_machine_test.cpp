// The save hardware on the whole machine: the EEPROM driven by DMA as games
// drive it, the battery file across start and shutdown, a state of a
// running machine, and the public save programs.
#include "modules/common/GzipImage.h"
#include "modules/tavrin/bus/MemoryBus.h"
#include "modules/tavrin/cart/Eeprom.h"
#include "modules/tavrin/cart/Flash.h"
#include "common/zorvan/SafeFile.h"
#include "modules/tavrin/files/BatteryFile.h"
#include "modules/tavrin/files/StateFile.h"
#include "modules/tavrin/testing/MachineHarness.h"
#include "modules/tavrin/testing/PublicPrograms.h"
#include "modules/tavrin/testing/TestImage.h"
#include "modules/tavrin/machine/Machine.h"
#include "tools/testsupport/KilledWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Tavrin::Test {
namespace {

// Base address of work RAM on the bus; requests are built here and replies land at 0x1000 above
// it.
constexpr uint32_t Ewram = 0x02000000;

// Reads at most 1 MB and fails the test on a read error.
std::vector<uint8_t> ReadFileBytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(Zorvan::ReadFileBounded(path, 1 << 20, bytes), Zorvan::ReadResult::Ok) << path;
    return bytes;
}

// Runs a small spinning test image on the whole machine, with an optional battery file named at
// start.
class SavesOnMachine : public ::testing::Test {
protected:
    // An empty name starts the machine with no battery file.
    void Start(const std::string &save = {})
    {
        MachineHarness::Options options;
        options.saveFileName = save;
        ASSERT_TRUE(machine.Start(game, options));
    }
    // A 16-bit immediate DMA on channel 3, as games move EEPROM bits.
    static void Dma(uint32_t src, uint32_t dst, uint32_t units)
    {
        // Source, destination, unit count, then the control word. 0x8000 sets the enable bit with
        // 16-bit units and immediate start, so the copy happens during this write.
        BusWrite32(0x040000D4, src);
        BusWrite32(0x040000D8, dst);
        BusWrite16(0x040000DC, units);
        BusWrite16(0x040000DE, 0x8000);
    }
    // Puts a request into work RAM, one bit per halfword, and sends it.
    static void SendRequest(bool read, uint32_t block, uint32_t bits, const uint64_t *data)
    {
        // Each request opens with a 1, then 1 for a read or 0 for a write.
        std::vector<uint16_t> units{1, uint16_t(read)};
        // Address bits go most significant first.
        for (int i = int(bits) - 1; i >= 0; --i)
            units.push_back(uint16_t((block >> i) & 1));
        // A write appends 64 data bits, also most significant first; a read passes null and sends
        // none.
        for (int i = 63; data && i >= 0; --i)
            units.push_back(uint16_t((*data >> i) & 1));
        // A closing 0 ends the request. A 14-bit write is 2 + 14 + 64 + 1 = 81 units and a 14-bit
        // read request is 2 + 14 + 1 = 17.
        units.push_back(0);
        std::memcpy(MachineBlocks.ewram, units.data(), 2 * units.size());
        // One 16-bit unit per bit, all copied to the EEPROM's address in a single DMA.
        Dma(Ewram, 0x0D000000, uint32_t(units.size()));
    }
    static void WriteBlock(uint32_t block, uint32_t bits, uint64_t value) { SendRequest(false, block, bits, &value); }
    // Sends the read request, then pulls the reply back into work RAM.
    static uint64_t ReadBlock(uint32_t block, uint32_t bits)
    {
        SendRequest(true, block, bits, nullptr);
        // The reply is 68 units: 4 dummy bits, then 64 data bits.
        Dma(0x0D000000, Ewram + 0x1000, 68);
        uint64_t v = 0;
        // Shifting each data bit in from the right puts the first one received in the most
        // significant place.
        for (int i = 0; i < 68; ++i) {
            uint16_t unit;
            std::memcpy(&unit, MachineBlocks.ewram + 0x1000 + 2 * i, 2);
            // The first four units carry no data and must read 0.
            if (i < 4)
                EXPECT_EQ(unit & 1, 0) << "dummy bit " << i;
            else
                v = v << 1 | (unit & 1);
        }
        return v;
    }

    // A gzip file as it inflates (empty when it does not).
    static std::vector<uint8_t> Inflated(const std::string &path)
    {
        // Both the read and the inflate are bounded to 16 MB.
        std::vector<uint8_t> gz, raw;
        if (Zorvan::ReadFileBounded(path, 1u << 24, gz) != Zorvan::ReadResult::Ok ||
            ConsoleFiles::GunzipBounded(gz, 1u << 24, raw) != ConsoleFiles::GunzipResult::Ok)
            raw.clear();
        return raw;
    }

    // Declared before game, whose initialiser writes into this folder; members are constructed in
    // declaration order.
    TestFolder folder;
    // A 0x4000-byte spinning image written as game.gba in the test folder.
    std::string game = folder.Write("game.gba", SpinningImage(0x4000));
    MachineHarness machine;
};

TEST_F(SavesOnMachine, EepromBlocksRoundTripThroughDmaAtBothWidths)
{
    Start();
    // Block 5 at width 6 is a 73-unit request.
    WriteBlock(5, 6, 0x0123456789ABCDEFull);
    EXPECT_EQ(ReadBlock(5, 6), 0x0123456789ABCDEFull);
    EXPECT_EQ(EepromState.bits, 6u);
    // Block 5 begins at byte 40, eight bytes per block, and holds the low byte of the value first.
    EXPECT_EQ(EepromRam[40], 0xEF);

    // A game whose first request has 14 address bits.
    Start();
    ASSERT_EQ(EepromState.bits, 6u);
    // A fresh start reports width 6 until this request arrives.
    WriteBlock(700, 14, 0xFEDCBA9876543210ull);
    EXPECT_EQ(EepromState.bits, 14u) << "switched by the 81-unit write";
    EXPECT_EQ(EepromSizeExp, 14u);
    EXPECT_EQ(ReadBlock(700, 14), 0xFEDCBA9876543210ull);
    // Block 700 begins at byte 5600; again the low byte comes first.
    EXPECT_EQ(EepromRam[700 * 8], 0x10);

    Start();
    // The blank EEPROM reads as all ones.
    EXPECT_EQ(ReadBlock(3, 14), ~0ull) << "a 17-unit read request switches too; blank reads as erased";
    EXPECT_EQ(EepromState.bits, 14u);
}

TEST_F(SavesOnMachine, SaveMemorySurvivesARestartAndSoDoesAnErase)
{
    const std::string save = folder.Path("game.sav");
    Start(save);
    EXPECT_EQ(TakeBatteryNote(), "");
    // Address 0x1234 in the save-memory area.
    EXPECT_EQ(BusRead8(0x0E001234), 0xFFu) << "blank save memory reads as an erased chip";
    BusWrite8(0x0E001234, 0x5A);
    // Stopping writes the battery file; the next Start reads it back.
    machine.Stop();

    Start(save);
    EXPECT_EQ(TakeBatteryNote(), "");
    EXPECT_EQ(BusRead8(0x0E001234), 0x5Au);
    // Clearing both memories is the change saved here, so a zero file has to come back zero on the
    // next start.
    std::memset(SaveRam, 0, size_t(SaveRamSize()));
    std::memset(EepromRam, 0, size_t(EepromRamSize()));
    machine.Stop();

    Start(save);
    EXPECT_EQ(BusRead8(0x0E001234), 0u) << "the erase stayed";
    machine.Stop();

    // A damaged file: the game starts blank and the file stays as it is
    // until the game's save replaces it.
    folder.Write("game.sav", {1, 2, 3});
    // The damaged file is reported at start, and the game starts on blank memory.
    Start(save);
    EXPECT_NE(TakeBatteryNote().find("not a save of this game"), std::string::npos);
    EXPECT_EQ(BusRead8(0x0E001234), 0xFFu);
    machine.RunFrames(2);
    machine.Stop();
    // Two frames and a stop with memory untouched leave the damaged file as it was.
    EXPECT_EQ(ReadFileBytes(save), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(TakeBatteryNote(), "");

    Start(save);
    // A write by the game is what lets the stop replace the damaged file.
    BusWrite8(0x0E001234, 0x5A);
    machine.Stop();
    // The note is read after Stop, which is when the file was moved aside.
    EXPECT_NE(TakeBatteryNote().find("moved aside as " + std::filesystem::path(save).filename().string() + ".damaged"),
              std::string::npos);
    EXPECT_EQ(ReadFileBytes(save + ".damaged"), (std::vector<uint8_t>{1, 2, 3}));
    Start(save);
    EXPECT_EQ(BusRead8(0x0E001234), 0x5Au);
}

TEST_F(SavesOnMachine, AStateOfARunningMachineComesBackWhole)
{
    Start();
    machine.RunFrames(3);
    const std::string slot = folder.Path("game.st1"), check = folder.Path("check.st1");
    // SaveStateFile returns bool, so true compares equal to 1.
    ASSERT_EQ(SaveStateFile(slot.c_str()), 1);
    const std::vector<uint8_t> ewram(MachineBlocks.ewram, MachineBlocks.ewram + EwramSize);
    const ArmState cpu = ConsoleCpu;

    machine.RunFrames(2);
    std::memset(MachineBlocks.ewram, 0x33, EwramSize);
    // Changes WAITCNT after the save, so the check below only passes if the load brings the saved
    // value back.
    BusWrite16(0x04000204, 0x4317);
    ASSERT_EQ(LoadStateFile(slot.c_str()), 1);
    EXPECT_EQ(std::vector<uint8_t>(MachineBlocks.ewram, MachineBlocks.ewram + EwramSize), ewram);
    EXPECT_EQ(std::memcmp(&ConsoleCpu, &cpu, sizeof cpu), 0);
    // The lookup table is rebuilt from the loaded register, not merely the register restored.
    EXPECT_EQ(WaitCycles16[8], 3) << "wait states of the loaded WAITCNT";
    // A second state of the loaded machine; its inflated image must match the first byte for byte.
    ASSERT_EQ(SaveStateFile(check.c_str()), 1);
    std::vector<uint8_t> gz, first, again;
    ASSERT_EQ(Zorvan::ReadFileBounded(slot, 1u << 24, gz), Zorvan::ReadResult::Ok);
    ASSERT_EQ(ConsoleFiles::GunzipBounded(gz, 1u << 24, first), ConsoleFiles::GunzipResult::Ok);
    ASSERT_EQ(Zorvan::ReadFileBounded(check, 1u << 24, gz), Zorvan::ReadResult::Ok);
    ASSERT_EQ(ConsoleFiles::GunzipBounded(gz, 1u << 24, again), ConsoleFiles::GunzipResult::Ok);
    // Compared after inflating, so differences in compression alone cannot fail the test.
    EXPECT_TRUE(first == again) << "every record, word and block as saved";
    EXPECT_EQ(machine.RunFrames(2), 2) << "the loaded machine runs on";
}

// A flash chip left in ID mode shows its ID over the first two bytes of the
// bank: the battery file still gets the game's bytes, and nothing of that
// chip reaches the next game's save memory (whose block may lie where the
// old one did). The state route is the one users take: a state saved in ID
// mode, loaded, then another game.
TEST_F(SavesOnMachine, AFlashLeftInIdModeKeepsItsBytesAndReachesNoOtherGame)
{
    // The three-write command sequence: 0xAA to 0x5555, 0x55 to 0x2AAA, then the command code to
    // 0x5555.
    const auto command = [](uint8_t code) {
        BusWrite8(0x0E005555, 0xAA);
        BusWrite8(0x0E002AAA, 0x55);
        BusWrite8(0x0E005555, code);
    };
    const std::string save = folder.Path("game.sav"), slot = folder.Path("game.st1");
    Start(save);
    BusWrite8(0x0E000000, 0x12);
    BusWrite8(0x0E000001, 0x34);
    // Command 0x90 enters ID mode.
    command(0x90);
    ASSERT_EQ(BusRead8(0x0E000000), 0xBFu) << "the chip's ID shows";
    ASSERT_EQ(SaveStateFile(slot.c_str()), 1);
    command(0xF0);
    machine.Stop();
    Start(save);
    // The chip is back in ID mode after the load, as the state recorded it.
    ASSERT_EQ(LoadStateFile(slot.c_str()), 1);
    ASSERT_EQ(BusRead8(0x0E000000), 0xBFu);
    machine.Stop();
    const std::vector<uint8_t> battery = Inflated(save);
    ASSERT_GE(battery.size(), 18u);
    // The battery file holds the bytes the game wrote, not the ID that covered them on the bus.
    EXPECT_EQ(battery[16], 0x12) << "the game's byte, not the ID";
    EXPECT_EQ(battery[17], 0x34);

    const std::string other = folder.Path("other.sav");
    Start(other);
    BusWrite8(0x0E000000, 0x56);
    machine.Stop();
    Start(other);
    EXPECT_EQ(BusRead8(0x0E000000), 0x56u);
    // A byte the other game never wrote reads as erased, so nothing of the first chip carried
    // over.
    EXPECT_EQ(BusRead8(0x0E000001), 0xFFu);
}

TEST_F(SavesOnMachine, TheGuessSeesTheWholeImageAndNothingCarriesToTheNextCartridge)
{
    std::vector<uint8_t> image = SpinningImage(0x8000);
    // The string sits at 0x6000, in the half beyond the default image's size, so the guess only
    // finds it if it scans the whole image.
    std::memcpy(image.data() + 0x6000, "FLASH1M_V103", 12);
    ASSERT_TRUE(machine.Start(folder.Write("large.gba", image)));
    EXPECT_EQ(FlashChipId, 0x09C2u);
    EXPECT_EQ(FlashState.chipId, 0x09C2u);
    // The default image lacks the string, and the chip ID goes back to the default one.
    Start();
    EXPECT_EQ(FlashChipId, 0xD4BFu);
    EXPECT_EQ(FlashState.chipId, 0xD4BFu);
}

// The state and battery writers killed at random points: each file
// inflates whole, holds the save memory of one round (every byte of one
// value), and the state loads.
TEST_F(SavesOnMachine, WritersKilledAtRandomLeaveWholeFiles)
{
    const std::string save = folder.Path("game.sav"), slot = folder.Path("game.st1");
    Start(save);
    const size_t size = size_t(SaveRamSize());
    // True when the block starting at from is all there and every byte equals its first byte.
    const auto uniform = [&](const std::vector<uint8_t> &bytes, size_t from) {
        return bytes.size() >= from + size &&
               std::count(bytes.begin() + from, bytes.begin() + from + size, bytes[from]) == long(size);
    };
    QuintarTest::KillWritersAtRandom(
        10, 28,
        [&](uint32_t n) {
            // A different odd value each round, so a file mixing two rounds shows as bytes that
            // are not all the same.
            std::memset(SaveRam, uint8_t(n | 1), size);
            SaveStateFile(slot.c_str());
            SaveBatteryFile(save.c_str());
        },
        [&](int) {
            const std::vector<uint8_t> state = Inflated(slot), battery = Inflated(save);
            // 443824 is where the save memory starts in the inflated state image, checked against
            // the running machine's save size.
            EXPECT_TRUE(uniform(state, 443824)) << "the state's save memory, " << state.size() << " bytes";
            EXPECT_TRUE(uniform(battery, 16)) << "the battery file, " << battery.size() << " bytes";
            EXPECT_EQ(LoadStateFile(slot.c_str()), 1);
        });
}

struct SaveProgram {
    const char *file;
    uint32_t expected;
    const char *why;
};

// Lets gtest name a failing case by its program file.
void PrintTo(const SaveProgram &c, std::ostream *out) { *out << c.file; }

class PublicSavePrograms : public ::testing::TestWithParam<SaveProgram> {};

TEST_P(PublicSavePrograms, ReportTheirResultWithAnEmptySaveFolder)
{
    const SaveProgram &c = GetParam();
    const std::string path = PublicProgramPath(c.file);
    if (path.empty())
        GTEST_SKIP() << "test program " << c.file << " not found: set QUINTAR_TESTROMS";
    TestFolder folder;
    MachineHarness machine;
    MachineHarness::Options options;
    options.saveFileName = folder.Path("game.sav");
    ASSERT_TRUE(machine.Start(path, options));
    // The program ends in a spin loop; the pc is printed when it is not reached within 60 frames.
    ASSERT_TRUE(machine.RunUntilSpin(60)) << "no spin within 60 frames, pc=0x" << std::hex
                                          << MachineHarness::Cpu().r[15];
    // These programs leave their result in r12; 0 is expected from each of them.
    EXPECT_EQ(MachineHarness::Cpu().r[12], c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Jsmolka, PublicSavePrograms,
    ::testing::Values(SaveProgram{"jsmolka_save_none.gba", 0, ""},
                      SaveProgram{"jsmolka_save_flash64.gba", 0, ""},
                      SaveProgram{"jsmolka_save_flash128.gba", 0, ""},
                      SaveProgram{"jsmolka_save_sram.gba", 0, ""}),
    [](const ::testing::TestParamInfo<SaveProgram> &info) {
        // The case name is the file name up to its first dot.
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        return name;
    });

} // namespace
} // namespace Tavrin::Test
