// Start-up on every kind of image, the start state, and shutdown.
#include "modules/tavrin/testing/MachineFixture.h"

#include "common/zorvan/Console.h"
#include "modules/tavrin/cart/Eeprom.h"
#include "modules/tavrin/cart/Flash.h"
#include "modules/tavrin/cart/Rtc.h"
#include "modules/tavrin/machine/CartridgeImage.h"
#include "modules/tavrin/machine/TrackedAlloc.h"
#include "tools/testsupport/TestZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace Tavrin::Test {
namespace {

// Copies the bytes one for one, zeros included, so an image can be passed as a zip member's text.
std::string AsText(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// Reads the whole file into memory. A file that cannot be opened gives an empty vector, which the
// battery-file test uses to tell that nothing was written.
std::vector<uint8_t> FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the bytes as gzip to the path and returns what landed there. The file stays on disk, so
// callers may ignore the result and start from the path. No call here is checked for failure.
std::vector<uint8_t> Gzipped(const std::vector<uint8_t> &bytes, const std::string &path)
{
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, bytes.data(), unsigned(bytes.size()));
    gzclose(out);
    return FileBytes(path);
}

// Reads a cartridge word through the read page table, as the CPU would: the high bits pick the
// page, and the offset is kept word-aligned below 0x4000. For example, 0x080013FC reads offset
// 0x13FC of the page mapped at 0x08000000.
uint32_t CartWord(uint32_t address) { return HostWord(ReadPageTable[address >> PageShift] + (address & 0x3FFC)); }

class MachineStartTest : public ::testing::Test {
protected:
    // Empties the console so each test's Console() sees only its own start-up lines.
    void SetUp() override { clearConsole(); }
    // Starts with the console lines on; a failed start must leave nothing.
    bool Start(const std::string &path, MachineHarness::Options options = {})
    {
        // The console lines are always on, because the cases below look for the start-up's words
        // and reasons in them.
        options.logFlags = 1;
        const bool started = machine.Start(path, options);
        // After a failed start there must be no tracked block, no mapped cartridge page and no
        // cartridge pointer.
        if (!started) {
            EXPECT_EQ(TrackedCount(), 0u) << "a failed start frees every block";
            EXPECT_EQ(ReadPageTable[0x08000000 >> PageShift], DummyPage) << "nothing half-read is mapped";
            EXPECT_EQ(MachineBlocks.cart, nullptr);
        }
        return started;
    }
    std::string Console() const { return getConsole(); }

    TestFolder folder;
    MachineHarness machine;
};

TEST_F(MachineStartTest, SmallImageFillsOnePageWithZeros)
{
    // The spinning image's word at offset o holds o / 4, so 0x400 reads 0x100 and 0x13FC, the
    // image's last word, reads 0x4FF. Past 5 KB, up to the end of the one page, the words read
    // zero.
    ASSERT_TRUE(Start(folder.Write("small.gba", SpinningImage(5 * 1024))));
    EXPECT_EQ(MachineBlocks.cartSize, PageSize);
    EXPECT_EQ(CartWord(0x08000400), 0x100u);
    EXPECT_EQ(CartWord(0x080013FC), 0x4FFu);
    EXPECT_EQ(CartWord(0x08001400), 0u);
    EXPECT_EQ(CartWord(0x08003FFC), 0u);
    // The same page is seen at 0x0A000000 and 0x0C000000.
    EXPECT_EQ(CartWord(0x0A000400), 0x100u) << "second mirror";
    EXPECT_EQ(CartWord(0x0C000400), 0x100u) << "third mirror";
    EXPECT_NE(Console().find("Allocating 5kB..."), std::string::npos);
}

TEST_F(MachineStartTest, ImagesThatCannotStart)
{
    // Zeros a megabyte past the largest image. Gzipped, they make a small file, so the size limit
    // must be applied to the inflated data as well.
    std::vector<uint8_t> huge(MaxImageSize + 1024 * 1024);
    const std::string bombPath = folder.Path("bomb.gba.gz");
    Gzipped(huge, bombPath);
    std::vector<uint8_t> damaged = Gzipped(SpinningImage(0x40000), folder.Path("damaged.gz"));
    // Flipping 64 bytes in the middle of the compressed stream makes inflating it fail.
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i)
        damaged[i] ^= 0x5A;
    // A folder given a game's name, for the "names no file" case.
    std::filesystem::create_directories(folder.Path("folder.gba"));
    std::vector<uint8_t> header = SpinningImage(0x4000);
    // A 192-byte image is rejected as too small, while the 196-byte image at the end of the test
    // starts.
    header.resize(192);
    // The start-up's word ("FAILED", or "NOT FOUND" for a file that cannot
    // be read), then the reason.
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {folder.Write("empty.gba", {}), "FAILED\nThe file is empty\n"},
        {folder.Write("one.gba", {0x00}), "FAILED\nThe file is too small to be a game image of this console\n"},
        {folder.Write("header.gba", header), "FAILED\nThe file is too small to be a game image of this console\n"},
        {folder.Write("huge.gba", huge), "FAILED\nThe file is larger than any game image of this console\n"},
        {bombPath, "FAILED\nThe file is larger than any game image of this console\n"},
        {folder.Write("damaged.gba", damaged), "FAILED\nThe gzip data is damaged\n"},
        {folder.Path("missing.gba"), "NOT FOUND\nThe file does not exist\n"},
        {folder.Path("folder.gba"), "NOT FOUND\nThe path names no file (a pipe, a device or a folder)\n"},
        {folder.Write("text.gba", std::vector<uint8_t>(300, 'a')), "FAILED\nThe file is text, not a game image\n"},
    };
    // Each case clears the console first, so the reason found belongs to that case alone.
    for (const auto &c : cases) {
        clearConsole();
        EXPECT_FALSE(Start(c.path)) << c.path;
        EXPECT_NE(Console().find(c.reason), std::string::npos) << Console();
        // The image is judged before the machine allocates anything.
        EXPECT_EQ(Console().find("Allocating"), std::string::npos) << Console();
    }
    // The first image longer than its header starts.
    EXPECT_TRUE(Start(folder.Write("smallest.gba", SpinningImage(196))));
}

TEST_F(MachineStartTest, GzipImageEqualsThePlainOne)
{
    // A 0x6000-byte image is placed in a block rounded up to 0x8000, the same size as from the
    // plain file.
    const std::vector<uint8_t> plain = SpinningImage(0x6000);
    ASSERT_TRUE(Start(folder.Write("game.gba.gz", Gzipped(plain, folder.Path("tmp.gz")))));
    EXPECT_EQ(MachineBlocks.cartSize, 0x8000u);
    EXPECT_EQ(std::memcmp(MachineBlocks.cart, plain.data(), plain.size()), 0);
    // Two members, the last one short: its size, the hint the image is
    // inflated by, falls short, and the image moves to a larger block on
    // the way, its tail still zero.
    const std::vector<uint8_t> head(plain.begin(), plain.end() - 0x100), end(plain.end() - 0x100, plain.end());
    std::vector<uint8_t> members = Gzipped(head, folder.Path("head.gz"));
    const std::vector<uint8_t> last = Gzipped(end, folder.Path("end.gz"));
    // The two members are joined into one file, and both must be inflated.
    members.insert(members.end(), last.begin(), last.end());
    ASSERT_TRUE(Start(folder.Write("members.gba.gz", members)));
    EXPECT_EQ(MachineBlocks.cartSize, 0x8000u);
    EXPECT_EQ(std::memcmp(MachineBlocks.cart, plain.data(), plain.size()), 0);
    // The bytes between the image's end and the block's end stay zero after the move to a larger
    // block.
    EXPECT_TRUE(std::all_of(MachineBlocks.cart + plain.size(), MachineBlocks.cart + MachineBlocks.cartSize,
                            [](uint8_t b) { return b == 0; }));
    // A folder whose name holds "zip" is no archive.
    ASSERT_TRUE(Start(folder.Write("zipped/game.gba", plain)));
    EXPECT_EQ(std::memcmp(MachineBlocks.cart, plain.data(), plain.size()), 0);
}

TEST_F(MachineStartTest, ZipTakesTheFirstGbaMemberWhateverItsCase)
{
    const std::vector<uint8_t> image = SpinningImage(0x4000);
    const std::string path = folder.Path("game.ZIP");
    // The first member ending in .gba, in any case and in any folder, is taken; "other.gba" after
    // it is ignored.
    WriteZip(path, {{"readme.txt", "not a game"}, {"dir/GAME.GBA", AsText(image)}, {"other.gba", "x"}});
    ASSERT_TRUE(Start(path));
    EXPECT_EQ(std::memcmp(MachineBlocks.cart, image.data(), image.size()), 0);

    // The .bin name does not stop the zip header being recognised.
    const std::string signed_ = folder.Path("archive.bin");
    WriteZip(signed_, {{"a.gba", AsText(image)}});
    EXPECT_TRUE(Start(signed_)) << "a zip header makes an archive whatever the name";

    // Headers that understate the member's size: the data read up to the
    // stated size fails its checksum, so the start fails rather than map a
    // part of the image.
    const std::string lying = folder.Path("lying.zip");
    WriteZip(lying, {{"game.gba", AsText(image)}});
    std::vector<uint8_t> bytes = FileBytes(lying);
    // Finds each local (PK 3 4) and central (PK 1 2) header. At 22 and 24 respectively they hold
    // the uncompressed size, whose two low bytes are set to 0x10 and 0. The 0x4000-byte image is
    // then stated as 16 bytes.
    for (size_t i = 0; i + 30 < bytes.size(); ++i) {
        const bool local = bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 3 && bytes[i + 3] == 4;
        const bool central = bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2;
        if (local || central)
            bytes[i + (local ? 22 : 24)] = 0x10, bytes[i + (local ? 23 : 25)] = 0;
    }
    EXPECT_FALSE(Start(folder.Write("lying.zip", bytes)));

    const std::string none = folder.Path("none.zip");
    WriteZip(none, {{"readme.txt", "no game here"}});
    EXPECT_FALSE(Start(none));
    // Only the local header's signature and two bytes: a truncated archive.
    EXPECT_FALSE(Start(folder.Write("broken.zip", {'P', 'K', 3, 4, 0, 0})));
}

TEST_F(MachineStartTest, BiosImageIsUsedOnlyAtItsExactSize)
{
    const std::string game = folder.Write("game.gba", SpinningImage(0x4000));
    // 15 KB and 17 KB lie on either side of the one accepted size, 16 KB.
    for (size_t size : {15 * 1024, 17 * 1024}) {
        MachineHarness::Options options;
        options.biosPath = folder.Write("bios.bin", std::vector<uint8_t>(size, 0xAB));
        ASSERT_TRUE(Start(game, options));
        // Bit 0 of BiosLoaded stays clear, and the built-in vectors remain at the start of the
        // BIOS block.
        EXPECT_EQ(BiosLoaded & 1, 0u) << size;
        uint32_t first;
        std::memcpy(&first, MachineBlocks.bios, 4);
        EXPECT_EQ(first, BuiltInVectors[0]) << size;
        // The 0xAB fill has left nothing behind; the built-in byte at 0x100 is still there.
        EXPECT_EQ(MachineBlocks.bios[0x100], 0x11) << "nothing of a wrong-sized image stays";
        // Without a BIOS the CPU begins at the cartridge.
        EXPECT_EQ(ConsoleCpu.r[15], 0x08000000u);
    }
    MachineHarness::Options options;
    options.biosPath = folder.Write("bios.bin", std::vector<uint8_t>(16 * 1024, 0xAB));
    ASSERT_TRUE(Start(game, options));
    // At the exact size the file is loaded and the CPU begins at 0 in supervisor mode with IRQ and
    // FIQ masked (0xD3).
    EXPECT_EQ(BiosLoaded & 1, 1u);
    EXPECT_EQ(MachineBlocks.bios[0], 0xAB);
    EXPECT_EQ(ConsoleCpu.r[15], 0u);
    EXPECT_EQ(ConsoleCpu.cpsr, 0xD3u);
}

TEST_F(MachineStartTest, StartStateWithoutBios)
{
    ASSERT_TRUE(Start(folder.Write("game.gba", SpinningImage(0x4000))));
    const ArmState &cpu = ConsoleCpu;
    // 0x1F is system mode, the state a BIOS would leave before jumping to the game.
    EXPECT_EQ(cpu.cpsr, 0x1Fu);
    EXPECT_EQ(cpu.r[13], 0x03007F00u);
    EXPECT_EQ(cpu.r13Svc, 0x03007FE0u);
    EXPECT_EQ(cpu.r13Irq, 0x03007FA0u);
    EXPECT_EQ(cpu.r[14], 0x08000000u);
    EXPECT_EQ(cpu.r[15], 0x08000000u);
    EXPECT_EQ(cpu.sliceLength, 960);
    EXPECT_EQ(HostWord(MachineBlocks.iwram + 0x7FFC), 0x28u);
    // The vectors are seen only from code inside the BIOS area.
    EXPECT_EQ(BusRead32(0), 0xFF00FF11u);
    // With the PC moved inside the BIOS area, the same read returns the vector word.
    ConsoleCpu.r[15] = 0x100;
    EXPECT_EQ(BusRead32(0), 0xE3A0F302u);
    // The PC is put back so the rest of the test sees the start state.
    ConsoleCpu.r[15] = 0x08000000;

    const std::pair<uint32_t, uint32_t> registers[] = {
        {Io::DispCnt, 0x0080}, {Io::KeyInput, 0xFFFF}, {Io::SoundCntH, 0x880E}, {0x088, 0x0200},
        {0x134, 0x8000},       {0x020, 0x0100},        {0x026, 0x0100},         {0x036, 0x0100},
    };
    for (auto [offset, value] : registers)
        EXPECT_EQ(IoGet(offset), value) << std::hex << offset;
    // Samples the first, second and last OAM entries. Each holds 0x0200 in its first halfword, and
    // the fourth halfword alternates between 0x0100 and 0 from one entry to the next.
    for (uint32_t entry : {0u, 1u, 127u}) {
        EXPECT_EQ(HostHalf(MachineBlocks.oam + 8 * entry), 0x0200u);
        EXPECT_EQ(HostHalf(MachineBlocks.oam + 8 * entry + 6), entry % 2 ? 0u : 0x0100u);
    }
    EXPECT_EQ(RenderDirtyFlags, 0xFF);
    // The save devices start reset on the machine's blocks.
    EXPECT_EQ(FlashState.base, SaveRam);
    EXPECT_EQ(FlashState.bank, SaveRam);
    EXPECT_EQ(FlashState.chipId, 0xD4BFu);
    EXPECT_EQ(EepromState.data, EepromRam);
    EXPECT_EQ(EepromState.echo, DummyPage);
    EXPECT_EQ(EepromState.bits, 6u);
    EXPECT_EQ(RtcState.rom, MachineBlocks.cart + 0xC4);
}

// What one game (or a state loaded into it) left in the CPU's banks never
// reaches the next start, nor survives the console's reset.
TEST_F(MachineStartTest, BankedRegistersStartAsTheResetLeavesThem)
{
    const std::string game = folder.Write("game.gba", SpinningImage(0x4000));
    ASSERT_TRUE(Start(game));
    // The state a clean start leaves, which each restart below must match.
    const ArmState fresh = ConsoleCpu;
    // Both ways back are checked: a second Start of the same game, then a console reset.
    for (const std::function<void()> &restart :
         std::initializer_list<std::function<void()>>{[&] { ASSERT_TRUE(Start(game)); }, [] { MachineReset(); }}) {
        ArmState &cpu = ConsoleCpu;
        // Puts a marker value in every banked register and saved status word.
        for (uint32_t *word : {&cpu.r13Usr, &cpu.r14Usr, &cpu.spsrSvc, &cpu.r14Svc, &cpu.spsrAbt, &cpu.r13Abt,
                               &cpu.r14Abt, &cpu.spsrIrq, &cpu.r14Irq, &cpu.spsrUnd, &cpu.r13Und, &cpu.r14Und,
                               &cpu.spsrFiq})
            *word = 0xDEAD0000;
        cpu.r13Svc = cpu.r13Irq = 0x0300DEAD;
        restart();
        // Compares every field laid out from r13Usr up to reserved132. This relies on the banked
        // registers lying between those two fields of ArmState.
        EXPECT_EQ(std::memcmp(&ConsoleCpu.r13Usr, &fresh.r13Usr, offsetof(ArmState, reserved132) -
                                                                   offsetof(ArmState, r13Usr)),
                  0);
        EXPECT_EQ(ConsoleCpu.spsrIrq, 0u);
        EXPECT_EQ(ConsoleCpu.r13Abt, 0u);
        EXPECT_EQ(ConsoleCpu.r13Svc, 0x03007FE0u);
    }
}

TEST_F(MachineStartTest, ResetPutsEverySaveDeviceBack)
{
    ASSERT_TRUE(Start(folder.Write("game.gba", SpinningImage(0x4000))));
    // The image's own words under the clock port, taken before the port is enabled over them.
    const uint32_t portWords[2] = {CartWord(0x080000C4), CartWord(0x080000C8)};
    // A 0x11 fill makes both the chip-ID bytes and their return after the reset visible.
    std::memset(SaveRam, 0x11, size_t(SaveRamSize()));
    // Flash: bank 1 selected, then ID mode over it.
    const std::pair<uint32_t, uint32_t> commands[] = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xB0}, {0x0000, 0x01},
                                                      {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}};
    for (auto [offset, byte] : commands)
        BusWrite8(0x0E000000 + offset, byte);
    // Bank 1 starts 0x10000 bytes into the save memory.
    ASSERT_EQ(FlashState.bank, SaveRam + 0x10000);
    ASSERT_EQ(SaveRam[0x10000], 0xBF) << "the chip ID covers the bank's first bytes";
    // EEPROM: a request begun; clock: the port enabled over the ROM bytes.
    BusWrite16(0x0D000000, 1);
    ASSERT_NE(EepromState.requestLeft, 0u);
    // Enabling the port changes what the cartridge reads at 0x080000C4.
    BusWrite16(0x080000C8, 1);
    ASSERT_NE(CartWord(0x080000C4), portWords[0]);

    MachineReset();
    EXPECT_EQ(FlashState.bank, SaveRam) << "bank 0 mapped again";
    EXPECT_EQ(FlashState.idMode, 0u);
    EXPECT_EQ(SaveRam[0x10000], 0x11) << "the bytes the ID hid are back";
    EXPECT_EQ(SaveRam[0x10001], 0x11);
    EXPECT_EQ(EepromState.requestLeft, 0u);
    EXPECT_EQ(RtcState.control, 0u);
    EXPECT_EQ(CartWord(0x080000C4), portWords[0]) << "the image's own bytes under the port";
    EXPECT_EQ(CartWord(0x080000C8), portWords[1]);
}

TEST_F(MachineStartTest, WrongHeaderComplementFailsOnlyWhenChecked)
{
    const std::string game = folder.Write("game.gba", SpinningImage(0x4000));
    MachineHarness::Options options;
    // With the check on, the spinning image's header complement fails; with it off, the same image
    // starts.
    options.headerCheck = 1;
    EXPECT_FALSE(Start(game, options));
    EXPECT_NE(Console().find("CMP CHECK FAILED!\n"), std::string::npos);
    options.headerCheck = 0;
    EXPECT_TRUE(Start(game, options));
}

TEST_F(MachineStartTest, TheBatteryFileIsReadAtStartAndWrittenAtShutdown)
{
    const std::string game = folder.Write("game.gba", SpinningImage(0x4000));
    MachineHarness::Options options;
    options.saveFileName = folder.Path("game.sav");
    ASSERT_TRUE(Start(game, options));
    // The battery file is tried at start even when it does not exist yet, and the memory then
    // reads blank (0xFF).
    EXPECT_NE(Console().find("game.sav...FAILED\n"), std::string::npos) << "no file yet";
    EXPECT_EQ(SaveRam[0x10], 0xFF) << "blank memory";
    // A byte stored through the bus at 0x0E000010 lands at SaveRam[0x10].
    BusWrite8(0x0E000010, 0x5A);
    EepromRam[3] = 0x77;
    // Stop writes both the flash bytes and the EEPROM bytes to the battery file.
    machine.Stop();
    const std::vector<uint8_t> written = FileBytes(options.saveFileName);
    ASSERT_FALSE(written.empty()) << "written at shutdown";

    clearConsole();
    ASSERT_TRUE(Start(game, options));
    EXPECT_NE(Console().find("game.sav...OK\n"), std::string::npos);
    EXPECT_EQ(SaveRam[0x10], 0x5A);
    EXPECT_EQ(EepromRam[3], 0x77);
    machine.Stop();

    // With no file name nothing is read at start, and the store below is never written: the
    // earlier file stays byte for byte.
    options.saveFileName.clear();
    ASSERT_TRUE(Start(game, options));
    EXPECT_EQ(SaveRam[0x10], 0xFF) << "no file name, no battery file";
    BusWrite8(0x0E000010, 0x01);
    machine.Stop();
    EXPECT_EQ(FileBytes(folder.Path("game.sav")), written);
    size_t files = 0;
    // Counts every entry in the test folder, the game included.
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder.Path("")))
        ++files;
    EXPECT_EQ(files, 3u) << "the game, its one battery file and the battery file's record";
    // Stop frees every tracked block and clears the save memory pointer.
    EXPECT_EQ(TrackedCount(), 0u);
    EXPECT_EQ(SaveRam, nullptr);
}

TEST_F(MachineStartTest, GuessedSaveSizeGetsItsOwnBlock)
{
    // Save memory is allocated at the option's size before the header is
    // read; a cartridge naming the 128 KB flash chip gets the guess's size.
    const uint32_t exp = FlashSizeExp;
    FlashSizeExp = 16;
    std::vector<uint8_t> image = SpinningImage(0x4000);
    // Puts the chip's name inside the image, which the guess finds after the 64 KB block is made.
    std::memcpy(image.data() + 0x2000, "FLASH1M_V103", 12);
    const std::string game = folder.Write("game.gba", image);
    MachineHarness::Options options;
    options.saveFileName = folder.Path("game.sav");
    ASSERT_TRUE(Start(game, options));
    // 0x20000 is 128 KB, the guessed chip's size.
    EXPECT_EQ(SaveRamSize(), 0x20000u);
    // The option's block, the guess, then the guess's block.
    const std::string console = Console();
    // Each line is searched for from where the previous one was found, so the three must appear in
    // this order.
    size_t at = 0;
    for (const char *line : {"Allocating 64kB Cartridge SRAM/FlashROM...", "FlashID=0x09C2...OK\n",
                             "Allocating 128kB Cartridge SRAM/FlashROM..."}) {
        at = console.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in\n" << console;
    }
    // 0x1FFFF is the last byte of the 128 KB block, and after the restart it shows that the whole
    // block was saved.
    SaveRam[0x1FFFF] = 1;
    SaveRam[0x20] = 3;
    EXPECT_EQ(BusRead8(0x0E000020), 3u) << "the new block is the one mapped";
    BusWrite8(0x0E000010, 2);
    EXPECT_EQ(SaveRam[0x10], 2) << "and the one the flash chip stores into";
    machine.Stop();

    ASSERT_TRUE(Start(game, options));
    EXPECT_EQ(SaveRam[0x1FFFF], 1) << "all 128 KB went to the battery file";
    EXPECT_EQ(SaveRam[0x10], 2);
    machine.Stop();
    FlashSizeExp = exp;
}

TEST(TrackedAllocTest, HoldsAtMost256Blocks)
{
    // Asking for zero bytes gives no block.
    EXPECT_EQ(TrackedAlloc(0), nullptr);
    // Exactly MaxTrackedBlocks blocks fit, and one more is refused until FreeAllTracked empties
    // the list.
    for (uint32_t i = 0; i < MaxTrackedBlocks; ++i)
        ASSERT_NE(TrackedAlloc(16), nullptr);
    EXPECT_EQ(TrackedAlloc(16), nullptr);
    FreeAllTracked();
    EXPECT_EQ(TrackedCount(), 0u);
    EXPECT_NE(TrackedAlloc(16), nullptr);
    FreeAllTracked();
}

} // namespace
} // namespace Tavrin::Test
