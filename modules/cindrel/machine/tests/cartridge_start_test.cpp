// Starting cartridges: console text, header decoding, truncated and hostile
// images, zip archives, palettes, timing, and what each start sets afresh.
#include "modules/cindrel/machine/MapperFramework.h"
#include "modules/cindrel/testing/MachineFixture.h"

#include <algorithm>

#include <zlib.h>

namespace Cindrel::Test {
namespace {

using CartridgeStart = MachineFixture;

// Wraps the fixture's console text in a std::string so the tests can use find, ends_with, substr
// and == on it.
std::string Console() { return getConsole(); }

// Compares the whole console transcript of two starts word for word, so adding, dropping or
// reordering any start-up line makes this test fail.
TEST_F(CartridgeStart, ConsoleTellsEachStep)
{
    // With no name given, the image is opened as game.nes under the test folder, as the expected
    // "Opening" line shows.
    ASSERT_TRUE(Start(IdleCartridge().Vertical()));
    // Mirroring, timing and video lines follow the header. An NTSC image yields 29836 cycles per
    // VBlank and 261 scanlines.
    EXPECT_EQ(Console(), "Allocating 64kB for CPU address space...OK\n"
                         "Allocating 16kB for Video address space...OK\n"
                         "Opening " + Path("game.nes") + "...OK\n"
                         "  2 ROM pages...OK\n"
                         "  1 VROM pages...OK\n"
                         "  Vertical Mirroring\n"
                         "Initializing Hardware and CPU:\n"
                         "  114 CPU cycles per HBlank\n"
                         "  29836 CPU cycles per VBlank\n"
                         "  261 scanlines\n"
                         "  NTSC Video\n"
                         "RUNNING ROM CODE...\n");

    // No pattern ROM pages are given, so no VROM line is expected. Four-screen replaces the
    // mirroring line. The battery flag makes the start open b.sav, which fails because no such
    // file exists yet.
    CartridgeBuilder cart = IdleCartridge(2, 0).Mapper(0x42).Battery().Trainer({1, 2, 3}).FourScreen().Pal();
    ASSERT_TRUE(Start(cart, "b.nes", Path("b.sav")));
    // The trainer is reported before the ROM pages. The save file is opened after every header
    // line and before hardware setup. The mapper 0x42 is printed in decimal as #66.
    EXPECT_EQ(Console(), "Allocating 64kB for CPU address space...OK\n"
                         "Allocating 16kB for Video address space...OK\n"
                         "Opening " + Path("b.nes") + "...OK\n"
                         "  512-byte trainer...OK\n"
                         "  2 ROM pages...OK\n"
                         "  4 Screen Buffers\n"
                         "  Battery-backed RAM\n"
                         "  Memory Mapper #66\n"
                         "Opening " + Path("b.sav") + "...FAILED\n"
                         "Initializing Hardware and CPU:\n"
                         "  114 CPU cycles per HBlank\n"
                         "  35795 CPU cycles per VBlank\n"
                         "  313 scanlines\n"
                         "  PAL Video\n"
                         "RUNNING ROM CODE...\n");
    // The three trainer bytes {1, 2, 3} are copied from $7000 up, so $7000 holds 1 and $7002 holds
    // 3.
    EXPECT_EQ(CpuSpace[0x7000], 1);
    EXPECT_EQ(CpuSpace[0x7002], 3);
    EXPECT_EQ(Cartridge.mapper, 0x42);
}

// Header fields of the older header form. The RAM byte maps 0 to one page, keeps 2, and caps 9 at
// four pages.
TEST_F(CartridgeStart, HeaderFields)
{
    const struct {
        const char *what;
        CartridgeBuilder cart;
        // mirroring is 0 by default and 1 for a vertical image.
        int mapper, ramPages, mirroring;
        bool pal, vs, trash;
    } cases[] = {
        {"plain", IdleCartridge(), 0, 1, 0, false, false, false},
        {"RAM byte 0", IdleCartridge().RamPages(0), 0, 1, 0, false, false, false},
        {"RAM byte 2", IdleCartridge().RamPages(2), 0, 2, 0, false, false, false},
        {"RAM byte 9", IdleCartridge().RamPages(9), 0, 4, 0, false, false, false},
        {"mapper high", IdleCartridge().Mapper(0xA7).VsSystem().Pal(), 0xA7, 1, 0, true, true, false},
        {"trash", IdleCartridge().Mapper(0xA7).RamPages(3).Pal().Vertical().HeaderTail({0, 0, 'x'}), 7, 1, 1, false,
         false, true},
    };
    // Each case starts its own image, and all fields are read from Cartridge after that start.
    for (const auto &c : cases) {
        ASSERT_TRUE(Start(c.cart)) << c.what;
        EXPECT_EQ(Cartridge.mapper, c.mapper) << c.what;
        EXPECT_EQ(Cartridge.ramPages, c.ramPages) << c.what;
        EXPECT_EQ(Cartridge.mirroring, c.mirroring) << c.what;
        EXPECT_EQ(Cartridge.pal, c.pal) << c.what;
        EXPECT_EQ(Cartridge.vsSystem, c.vs) << c.what;
        // Worked "trash" case: a non-zero tail makes the start ignore header byte 7 and later.
        // Mapper 0xA7 keeps only its low nibble, 7. RamPages(3) falls back to 1, PAL is dropped,
        // but vertical mirroring is kept.
        EXPECT_EQ(Console().find("[Trash in the header]\n") != std::string::npos, c.trash) << c.what;
        // Pattern memory starts cleared: no header bytes in tile 0.
        EXPECT_TRUE(std::all_of(VideoSpace, VideoSpace + 0x2000, [](uint8_t b) { return b == 0; })) << c.what;
    }
}

// The NES 2.0 form: bytes 8-15 are sizes, not trash; the mapper number
// takes four more bits; work RAM and pattern RAM come from their size
// bytes (two shift counts each, added), work RAM capped at four pages.
TEST_F(CartridgeStart, Nes2HeaderFields)
{
    // Worked sizes, assuming 64 bytes shifted left by the count. 0x07 is 8 KB, one page. 0x09 is
    // 32 KB, four pattern pages. 0x0B is 128 KB, sixteen pages capped at four. 0x05 is 2 KB,
    // rounded up to one page. 0x77 adds 8 KB and 8 KB for two pages.
    const struct {
        const char *what;
        CartridgeBuilder cart;
        int mapper, submapper, ramPages, patternRamPages;
        bool battery, pal;
    } cases[] = {
        {"no RAM of either kind", IdleCartridge(2, 0).Mapper(4).Nes2(0, 0, 0), 4, 0, 0, 1, false, false},
        {"8 KB work RAM, 32 KB pattern RAM", IdleCartridge(2, 0).Mapper(4).Nes2(0, 0x07, 0x09), 4, 0, 1, 4, false, false},
        {"battery-backed 8 KB", IdleCartridge(2, 1).Mapper(1).Battery().Nes2(0, 0x70, 0), 1, 0, 1, 0, true, false},
        {"8 KB and 8 KB backed", IdleCartridge(2, 1).Mapper(5).Nes2(0, 0x77, 0), 5, 0, 2, 0, false, false},
        {"battery flag with no RAM", IdleCartridge(2, 1).Mapper(1).Battery().Nes2(0, 0, 0), 1, 0, 0, 0, false, false},
        {"128 KB of work RAM", IdleCartridge(2, 1).Mapper(5).Nes2(0, 0x0B, 0), 5, 0, 4, 0, false, false},
        {"2 KB of work RAM", IdleCartridge(2, 1).Nes2(0, 0x05, 0), 0, 0, 1, 0, false, false},
        {"submapper and 12-bit number", IdleCartridge(2, 1).Mapper(0x14E).Nes2(3, 0, 0), 0x14E, 3, 0, 0, false, false},
        {"pattern ROM wins over a pattern-RAM size", IdleCartridge(2, 1).Nes2(0, 0, 0x09), 0, 0, 0, 0, false, false},
    };
    // Battery is true only with both the flag and a non-zero backed size. Thus 0x77 without
    // Battery(), and Battery() with size 0, both read false.
    for (const auto &c : cases) {
        ASSERT_TRUE(Start(c.cart)) << c.what;
        // The NES 2.0 form is recognised from the header alone, without Nes2 being passed to
        // Start.
        EXPECT_TRUE(Cartridge.nes2) << c.what;
        EXPECT_EQ(Cartridge.mapper, c.mapper) << c.what;
        EXPECT_EQ(Cartridge.submapper, c.submapper) << c.what;
        EXPECT_EQ(Cartridge.ramPages, c.ramPages) << c.what;
        EXPECT_EQ(Cartridge.patternRamPages, c.patternRamPages) << c.what;
        EXPECT_EQ(Cartridge.battery, c.battery) << c.what;
        EXPECT_EQ(Cartridge.pal, c.pal) << c.what;
        // Bytes 8-15 are non-zero in several cases, yet the NES 2.0 form never reports trash.
        EXPECT_EQ(Console().find("[Trash in the header]"), std::string::npos) << c.what;
        // A separate pattern-RAM buffer exists only for more than one page. It is sized pages ×
        // 0x2000, so four pages give 0x8000.
        EXPECT_EQ(PatternRamBuffer != nullptr, c.patternRamPages > 1) << c.what;
        EXPECT_EQ(PatternRamBufferSize, c.patternRamPages > 1 ? size_t(c.patternRamPages) * 0x2000 : 0u) << c.what;
    }

    // Byte 12 bit 0 is PAL; byte 9 holds the page counts' high bits.
    std::vector<uint8_t> bytes = IdleCartridge(2, 1).Nes2(0, 0, 0).Bytes();
    // Sets PAL through byte 12 directly, since the builder's Nes2 call here sets no PAL bit.
    bytes[12] = 1;
    WriteFile(Path("pal.nes"), std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(StartImage(Path("pal.nes")));
    EXPECT_TRUE(Cartridge.pal);
    // 256 pages do not fit in byte 4, so the count's high bits go into byte 9. 256 × 16 KB gives 4
    // MB, the size checked next.
    ASSERT_TRUE(Start(IdleCartridge(256, 0).Nes2(0, 0x07, 0)));
    EXPECT_EQ(Cartridge.romPages, 256);
    EXPECT_EQ(RomBufferSize, size_t(4) << 20);
    // The exponent form of a size describes no board here.
    bytes[9] = 0x0F;
    WriteFile(Path("exp.nes"), std::string(bytes.begin(), bytes.end()));
    // A 0x0F nibble in byte 9 selects the exponent form, and the image is refused as not a game
    // image.
    EXPECT_FALSE(StartImage(Path("exp.nes")));
    EXPECT_TRUE(Console().ends_with("...INVALID IMAGE\nThe file is not a game image of this console\n")) << Console();
}

// Work RAM only where the board has it: without, $6000-$7FFF reads the high
// byte of the address (as an empty bus does) and keeps nothing written.
TEST_F(CartridgeStart, WorkRamOnlyWhereTheBoardHasIt)
{
    // Each mapper is started twice: first with no work RAM, then with an 8 KB size byte. The RAM
    // must appear only in the second start.
    for (int mapper : {0, 1, 4, 5, 69}) {
        ASSERT_TRUE(Start(IdleCartridge(8, 1).Mapper(mapper).Nes2(0, 0, 0))) << mapper;
        WriteMemory(0x6000, 0x12);
        WriteMemory(0x7FFF, 0x34);
        // Without work RAM a read returns the address's high byte: $6000 reads 0x60 and $7FFF
        // reads 0x7F, whatever was written.
        EXPECT_EQ(ReadMemory(0x6000), 0x60) << mapper;
        EXPECT_EQ(ReadMemory(0x7FFF), 0x7F) << mapper;
        // Shuts down between the two starts so the second one begins from a stopped machine.
        MachineShutdown();
        ASSERT_TRUE(Start(IdleCartridge(8, 1).Mapper(mapper).Nes2(0, 0x07, 0))) << mapper;
        WriteMemory(0x6000, 0x12);
        WriteMemory(0x7FFF, 0x34);
        // MMC5 keeps its RAM write-protected until both keys are written.
        EXPECT_EQ(ReadMemory(0x6000), mapper == 5 ? 0 : 0x12) << mapper;
        EXPECT_EQ(ReadMemory(0x7FFF), mapper == 5 ? 0 : 0x34) << mapper;
        MachineShutdown();
    }
}

// Cuts the image at each part boundary and one byte short of it. The console must show the part
// that ran short.
TEST_F(CartridgeStart, TruncatedImagesFailAtTheirPart)
{
    const std::vector<uint8_t> whole = IdleCartridge(2, 1).Trainer({}).Bytes();
    // Offsets traced: the trainer ends at 16 + 512 = 528. The ROM ends at 528 + 0x8000 = 33296,
    // and the image at 33296 + 0x2000 = 41488.
    const size_t trainerEnd = 16 + 512, romEnd = trainerEnd + 0x8000, end = romEnd + 0x2000;
    // The console line ends with the start-up's word, the reason follows.
    const std::string cut = "...FAILED\nThe image is cut short: pages of the game are missing\n";
    const struct {
        size_t length;
        std::string ending;
    } cases[] = {
        {0, "...FAILED\nThe file is empty\n"},
        {15, "...FAILED\nThe file is too small to be a game image of this console\n"},
        {16, "  512-byte trainer" + cut},
        {trainerEnd - 1, "  512-byte trainer" + cut},
        {trainerEnd, "  2 ROM pages" + cut},
        {romEnd - 1, "  2 ROM pages" + cut},
        {romEnd, "  1 VROM pages" + cut},
        {end - 1, "  1 VROM pages" + cut},
        {end, "RUNNING ROM CODE...\n"},
        {end + 1000, "RUNNING ROM CODE...\n"}, // trailing bytes ignored
    };
    for (const auto &c : cases) {
        std::string bytes(whole.begin(), whole.end());
        // Shortens the image, or pads it with 0x55 for the longer case. The padding shows that
        // bytes past the last page are ignored.
        bytes.resize(c.length, '\x55');
        WriteFile(Path("cut.nes"), bytes);
        const bool started = StartImage(Path("cut.nes"));
        // Only a length of at least the whole image starts; every shorter cut fails.
        EXPECT_EQ(started, c.length >= end) << c.length;
        const std::string console = Console();
        // Compares the console's tail. The min keeps substr in range when the console is shorter
        // than the expected ending, which then simply fails to match.
        EXPECT_EQ(console.substr(console.size() - std::min(console.size(), c.ending.size())), c.ending)
            << c.length << ":\n" << console;
    }
}

// Images refused before any page is read, each with its console word and reason line.
TEST_F(CartridgeStart, RefusedImages)
{
    const struct {
        const char *what;
        std::string bytes; // empty: no file at all
        const char *ending;
    } cases[] = {
        {"missing", "", "...NOT FOUND\nThe file does not exist\n"},
        {"bad magic", "NES\x1B" + std::string(40000, '\0'),
         "...INVALID IMAGE\nThe file is not a game image of this console\n"},
        {"zero program pages", IdleCartridge(1, 1).Text().replace(4, 1, 1, '\0'),
         "...INVALID IMAGE\nThe file is not a game image of this console\n"},
    };
    for (const auto &c : cases) {
        // Removes the file so the "missing" case, whose bytes are empty, finds nothing.
        std::filesystem::remove(Path("x.nes"));
        if (!c.bytes.empty())
            WriteFile(Path("x.nes"), c.bytes);
        EXPECT_FALSE(StartImage(Path("x.nes"))) << c.what;
        EXPECT_TRUE(Console().ends_with(c.ending)) << c.what << ":\n" << Console();
    }
    // A start after a failed one, and after it again.
    ASSERT_TRUE(Start(IdleCartridge()));
    // A second shutdown after the first must do no harm, and both leave the machine's buffers and
    // fetch slots null.
    MachineShutdown();
    MachineShutdown();
    EXPECT_EQ(CpuSpace, nullptr);
    EXPECT_EQ(RomBuffer, nullptr);
    EXPECT_EQ(FetchMap[7], nullptr);
}

// Buffers round up to a power of two of pages, and the extra pages repeat the real ones. For
// example, 3 ROM pages give 0x10000 with page 3 repeating page 0, and 5 VROM pages give 0x10000
// with pages 5-7 repeating 0-2.
TEST_F(CartridgeStart, BuffersArePowersOfTwoWithMirrorCopies)
{
    const struct {
        int romPages, vromPages;
        size_t romSize, vromSize;
    } cases[] = {{1, 0, 0x8000, 0}, {2, 1, 0x8000, 0x2000}, {3, 3, 0x10000, 0x8000}, {8, 5, 0x20000, 0x10000}};
    for (const auto &c : cases) {
        CartridgeBuilder cart = IdleCartridge(c.romPages, c.vromPages);
        // Marks the first byte of every page so each copy in the buffer can be traced to its
        // source page.
        for (int p = 0; p < c.romPages; ++p)
            cart.RomAt(size_t(p) * 0x4000, {uint8_t(0x10 + p)});
        for (int p = 0; p < c.vromPages; ++p)
            cart.VromAt(size_t(p) * 0x2000, {uint8_t(0x20 + p)});
        ASSERT_TRUE(Start(cart));
        ASSERT_EQ(RomBufferSize, c.romSize);
        ASSERT_EQ(VromBufferSize, c.vromSize);
        // Page p of the buffer must hold the mark of page p % romPages. With 3 pages, p = 3 reads
        // 0x10.
        for (size_t p = 0; p < c.romSize / 0x4000; ++p)
            EXPECT_EQ(RomBuffer[p * 0x4000], 0x10 + p % c.romPages) << c.romPages;
        for (size_t p = 0; p < c.vromSize / 0x2000; ++p)
            EXPECT_EQ(VromBuffer[p * 0x2000], 0x20 + p % c.vromPages) << c.vromPages;
        // Default mapping: first 16 KB at $8000, the last at $C000.
        EXPECT_EQ(ReadMemory(0x8000), 0x10);
        // $C000 shows the last real page; with a single ROM page that is page 0 again, 0x10.
        EXPECT_EQ(ReadMemory(0xC000), 0x10 + c.romPages - 1);
        // The checksum covers the loaded bytes only.
        const std::vector<uint8_t> bytes = cart.Bytes();
        // The checksum covers only the image's ROM bytes after the 16-byte header, not the
        // repeated copies.
        EXPECT_EQ(CartridgeChecksum(), RomChecksum(bytes.data() + 16, size_t(c.romPages) * 0x4000));
        // Every bank formula stays inside, whatever the bank number.
        for (uint32_t n : {0u, 1u, 9u, 255u, 0xFFFFFFFFu}) {
            EXPECT_LE(RomBank32(n) + 0x8000, RomBuffer + RomBufferSize);
            EXPECT_LE(RomBank16(n) + 0x4000, RomBuffer + RomBufferSize);
            EXPECT_LE(RomBank8(n) + 0x2000, RomBuffer + RomBufferSize);
            // Images without pattern ROM have no VromBuffer, so the pattern-bank checks are
            // skipped.
            if (VromBuffer) {
                EXPECT_LE(PatternBank8(n) + 0x2000, VromBuffer + VromBufferSize);
                EXPECT_LE(VromBank1(n) + 0x400, VromBuffer + VromBufferSize);
            }
        }
    }
    // On a 128 KB program ROM, 16 KB bank 9 selects bank 1.
    ASSERT_TRUE(Start(IdleCartridge(8, 0)));
    // 128 KB is 8 pages of 16 KB, so bank 9 wraps to 9 mod 8 = 1.
    EXPECT_EQ(RomBank16(9), RomBank16(1));
}

// An unknown mapper still starts, with a note, and runs on the same fixed mapping as mapper 0.
TEST_F(CartridgeStart, UnknownMappersRunOnTheDefaultMapping)
{
    ASSERT_TRUE(Start(IdleCartridge(4, 2).Mapper(200)));
    EXPECT_NE(Console().find("  Memory Mapper #200\n  Mapper 200 is not supported; the game may not run\n"),
              std::string::npos)
        << Console();
    // A supported mapper gets no "not supported" note.
    ASSERT_TRUE(Start(IdleCartridge(4, 2).Mapper(4)));
    EXPECT_EQ(Console().find("not supported"), std::string::npos);
    for (int mapper : {0, 200}) {
        ASSERT_TRUE(Start(IdleCartridge(4, 2).Mapper(mapper).RomAt(0x4000 * 3, {0x33})));
        // No mapper write handler is installed, so the writes below leave the mapping as it was.
        EXPECT_EQ(MapperWrite, nullptr);
        EXPECT_EQ(FetchMap[4], RomBuffer);
        // Slot 6 points at the last of the four 16 KB pages. The marker 0x33 placed there is what
        // $C000 reads.
        EXPECT_EQ(FetchMap[6], RomBuffer + 3 * 0x4000);
        EXPECT_EQ(VideoPageMap[0], VromBuffer);
        WriteMemory(0x8000, 0x01);
        WriteMemory(0xFFFF, 0x01);
        EXPECT_EQ(FetchMap[4], RomBuffer);
        EXPECT_EQ(ReadMemory(0xC000), 0x33);
    }
}

TEST_F(CartridgeStart, ZipArchives)
{
    // Each archive's image carries its own mark in ROM byte 0, so the test can tell which member
    // was loaded.
    auto marked = [](uint8_t mark) { return IdleCartridge(2, 1).RomAt(0, {mark}); };
    const std::string longName = std::string(296, 'n') + ".nes";
    // order.zip checks member choice. The readme is skipped, and "a.NES" is taken before "b.nes",
    // so the extension match ignores case.
    WriteZip(folder_ / "order.zip", {{"readme.txt", "hello"}, {"a.NES", marked(0xA1).Text()}, {"b.nes", marked(0xB1).Text()}});
    WriteZip(folder_ / "none.zip", {{"readme.txt", "hello"}, {"game.bin", marked(0xC1).Text()}});
    WriteZip(folder_ / "long.zip", {{longName, marked(0xD1).Text()}});
    WriteZip(folder_ / "short.zip", {{"cut.nes", marked(0xE1).Text().substr(0, 1000)}});
    // An archive named .bin is still opened as a zip, recognised by its signature.
    WriteZip(folder_ / "archive.bin", {{"z.nes", marked(0xF1).Text()}}); // zip by its signature
    std::filesystem::create_directories(folder_ / "zip.folder");
    // A dot-zip folder name must not make a plain image inside it count as an archive.
    marked(0x91).Write(folder_ / "zip.folder" / "plain.nes"); // "zip" in a folder name

    const struct {
        const char *file;
        const char *member; // the engine's choice
        int mark;           // -1: refused
        const char *ending; // the console's word, then the reason
    } cases[] = {
        {"order.zip", "", 0xA1, "RUNNING ROM CODE...\n"},
        {"order.zip", "b.nes", 0xB1, "RUNNING ROM CODE...\n"},
        {"order.zip", "gone.nes", 0xA1, "RUNNING ROM CODE...\n"},
        {"none.zip", "", -1, "...FAILED\nThe zip archive holds no game image of this console\n"},
        {"long.zip", "", 0xD1, "RUNNING ROM CODE...\n"},
        {"short.zip", "", -1, "  2 ROM pages...FAILED\nThe image is cut short: pages of the game are missing\n"},
        {"archive.bin", "", 0xF1, "RUNNING ROM CODE...\n"},
        {"zip.folder/plain.nes", "", 0x91, "RUNNING ROM CODE...\n"},
        {"missing.zip", "", -1, "...NOT FOUND\nThe file does not exist\n"},
    };
    for (const auto &c : cases) {
        // Shuts down and clears the console so each case's ending comes from its own start only.
        MachineShutdown();
        clearConsole();
        // MachineStart returns 1 on success. A named member that is absent, "gone.nes", falls back
        // to the first image, as its expected mark 0xA1 shows.
        const bool started = MachineStart(Path(c.file), c.member, "") == 1;
        EXPECT_EQ(started, c.mark >= 0) << c.file << " " << c.member;
        if (started) {
            EXPECT_EQ(RomBuffer[0], c.mark) << c.file << " " << c.member;
        }
        EXPECT_TRUE(Console().ends_with(c.ending)) << c.file << ":\n" << Console();
    }
    // An encrypted member, and one whose data does not match its checksum.
    const std::string image = marked(0x81).Text();
    // Builds two single-member archives: one password-protected, one later damaged. The first
    // letter of the name picks which.
    for (const char *name : {"locked.zip", "damaged.zip"}) {
        const bool locked = name[0] == 'l';
        zipFile zip = zipOpen(Path(name).c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        zip_fileinfo info{};
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(image.data()), uInt(image.size()));
        // Method 0 stores the image uncompressed, which lets the damaged copy be located and
        // altered below. The CRC is passed because minizip needs it to encrypt a member.
        ASSERT_EQ(zipOpenNewFileInZip3(zip, "g.nes", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS,
                                       DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, locked ? "secret" : nullptr, crc),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, image.data(), unsigned(image.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    }
    std::string damaged = ReadFile(Path("damaged.zip"));
    // Finds the stored image by its first 64 bytes. Flipping a byte 20000 bytes in stays within
    // the roughly 41 KB image.
    const size_t data = damaged.find(image.substr(0, 64));
    ASSERT_NE(data, std::string::npos);
    damaged[data + 20000] ^= 0x40; // stored, not compressed: the image lies as it is
    WriteFile(Path("damaged.zip"), damaged);
    // The encrypted member cannot be opened, and the console says so.
    EXPECT_FALSE(StartImage(Path("locked.zip")));
    EXPECT_TRUE(Console().ends_with("...FAILED TO OPEN FIRST FILE\nThe game in the zip archive cannot be opened\n"))
        << Console();
    EXPECT_FALSE(StartImage(Path("damaged.zip")));
    // The altered data no longer matches its checksum, so the archive is reported as damaged.
    EXPECT_TRUE(Console().ends_with("...FAILED\nThe zip archive is damaged\n")) << Console();

    // A file named .zip that is no archive.
    WriteFile(Path("fake.zip"), IdleCartridge().Text());
    // A plain image named .zip fails as an archive, so the .zip ending alone sends it down the
    // archive path.
    EXPECT_FALSE(StartImage(Path("fake.zip")));
    EXPECT_TRUE(Console().ends_with("...FAILED TO FIND FIRST FILE\nNo file could be read from the zip archive\n"))
        << Console();
}

// Palette files named after the cartridge: lines of three hex values, read until the first bad
// line, at most 64 entries.
TEST_F(CartridgeStart, PaletteFiles)
{
    std::string seventy;
    for (int i = 0; i < 70; ++i) {
        char line[32];
        // Line i is i, 255 - i and i*3 & 255. Entry 63 therefore has blue 189, and only 64 of the
        // 70 lines are used.
        std::snprintf(line, sizeof line, "%02X %02X %02X\n", i, 255 - i, i * 3 & 255);
        seventy += line;
    }
    std::filesystem::create_directories(folder_ / "my.folder");
    const struct {
        const char *cartridge;
        const char *palette;
        std::string text;
        // Worked counts: "zz" on the third line stops the reading at 2 entries. A name without an
        // extension, or with a dot only in its folder, still gets ".pal" appended. Binary text
        // loads 0 entries but still prints the line.
        int loaded; // -1: no file, nothing shown
    } cases[] = {
        {"game.nes", "game.pal", seventy, 64},
        {"game.nes", "game.pal", "01 02 03\n04 05 06\nzz 07 08\n09 0A 0B\n", 2},
        {"my.folder/game", "my.folder/game.pal", "10 20 30\n", 1},
        {"plain", "plain.pal", "10 20 30", 1},
        {"long.nes", "long.pal", std::string(100000, '7') + " 1 2\n", 1},
        {"bin.nes", "bin.pal", std::string("\0\xFF\n", 3), 0},
        {"game.nes", "", "", -1},
    };
    for (const auto &c : cases) {
        // Removes game.pal so the last case, which writes no file, finds none left by earlier
        // cases.
        std::filesystem::remove(Path("game.pal"));
        if (*c.palette)
            WriteFile(Path(c.palette), c.text);
        // Clears the recorded palette calls and colours so each case counts only its own start.
        ResetStandIns();
        ASSERT_TRUE(Start(IdleCartridge(), c.cartridge));
        // The line is expected even when 0 colours load; only a missing file prints nothing.
        const std::string line = "Loaded " + std::to_string(c.loaded) + " colors from " + Path(c.palette) + "\n";
        if (c.loaded >= 0)
            EXPECT_NE(Console().find(line), std::string::npos) << c.palette << ":\n" << Console();
        else
            EXPECT_EQ(Console().find("Loaded"), std::string::npos);
        // The palette is pushed once for each emphasis, however many entries the file gave.
        EXPECT_EQ(StandIns.paletteCalls, EmphasisColourCount) << "the 64 colours under each emphasis";
        if (c.loaded >= 2) {
            // Entry 1's red comes from the file: 1 from the generated lines, 4 from the "04 05 06"
            // line.
            EXPECT_EQ(StandIns.colors[1][0], c.loaded == 64 ? 1 : 4);
        }
        // Entries past the loaded ones keep the defaults ($0012B0 is entry 2
        // unless loaded; $000000 is 13).
        EXPECT_EQ(StandIns.colors[13][0], c.loaded > 13 ? 13 : 0);
        EXPECT_EQ(StandIns.colors[63][2], c.loaded == 64 ? (63 * 3) & 255 : 0x11);
    }
}

// Each start resets timing, PAL flag and frame skip from the new image rather than keeping the
// previous ones.
TEST_F(CartridgeStart, EachStartSetsTimingAfresh)
{
    ASSERT_TRUE(Start(IdleCartridge().Pal()));
    // A PAL image gives 35795, and the next NTSC start must bring 29836 back.
    EXPECT_EQ(VPeriod, 35795);
    ASSERT_TRUE(Start(IdleCartridge(), "ntsc.nes"));
    EXPECT_EQ(VPeriod, 29836);
    EXPECT_FALSE(Cartridge.pal);
    // The CPU record runs with the line period, no unknown-opcode report and
    // interrupts acknowledged when taken.
    EXPECT_EQ(Cpu.trapUnknownOpcodes, 0);
    EXPECT_EQ(Cpu.autoClear, 1);
    // FrameSkip is set to 0 on purpose, and the next start must put it back to 1.
    FrameSkip = 0;
    ASSERT_TRUE(Start(IdleCartridge(), "skip.nes"));
    EXPECT_EQ(FrameSkip, 1);
}

// A reset keeps the PPU status, vertical scroll and line step, and clears the rest of the scroll
// and sprite state.
TEST_F(CartridgeStart, ResetKeepsStatusScrollYAndStep)
{
    ASSERT_TRUE(Start(IdleCartridge()));
    // Runs two frames first so the reset acts on a machine that has run.
    RunFrames(2);
    PpuRegisters[2] = 0x80;
    ScrollY = 77;
    ScrollX = 12;
    WriteToggle = 2;
    SpriteRam[5] = 9;
    const int step = LineStep;
    MachineReset();
    // The status register, ScrollY and LineStep survive the reset. ScrollX, the write toggle,
    // sprite RAM and the second PPU register are cleared.
    EXPECT_EQ(PpuRegisters[2], 0x80);
    EXPECT_EQ(ScrollY, 77u);
    EXPECT_EQ(LineStep, step);
    EXPECT_EQ(ScrollX, 0u);
    EXPECT_EQ(WriteToggle, 0);
    EXPECT_EQ(SpriteRam[5], 0);
    EXPECT_EQ(PpuRegisters[1], 0); // the picture off, as at power-on
    EXPECT_EQ(Cpu.PC, 0xC000);
    EXPECT_EQ(DiskSide, 255);
}

} // namespace
} // namespace Cindrel::Test
