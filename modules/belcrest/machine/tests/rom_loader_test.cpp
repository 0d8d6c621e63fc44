// Loading images: sizes, the header retry, zip archives and the messages of
// each failure; the machine type from the file name; a clean second start.
#include "common/zorvan/Console.h"
#include "modules/belcrest/cpu/Z80Bus.h"
#include "modules/belcrest/testing/MachineStandIns.h"
#include "modules/belcrest/vdp/Vdp.h"
#include "tools/testsupport/TestZip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace Belcrest::Test {
namespace {

class RomLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetStandIns();
        VerboseFlags = 1;
        clearConsole();
    }
    void TearDown() override
    {
        // Shuts down whatever the test started, and sets VerboseFlags back to 0 for the tests that
        // follow.
        MachineShutdown();
        VerboseFlags = 0;
    }
    // Searches for a substring across the whole console text, so a message matches wherever it
    // appears in it.
    static bool ConsoleHas(const char *text) { return std::strstr(getConsole(), text) != nullptr; }
    TempFolder folder;
};

// Copies the bytes one for one into a string, the form that WriteZip members take.
std::string AsText(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// Bytes counting up, so pages and mirrors can be told apart.
std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The i/251 term breaks the 256-byte period of i*7. Byte 0 is 0, but byte 256 is 1792 mod 256
    // plus 1, which is 1.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

TEST_F(RomLoaderTest, SizesGivePagesOrAMessage)
{
    struct Case {
        const char *name;
        size_t size;
        unsigned pages; // 0: the load fails
        // The page count rounded up to a power of two, less one: 2 pages give 1, 3 give 3, 7 give
        // 7, and 256 give 255.
        uint8_t mask;
        size_t start;        // where page 0 starts in the file
        const char *refusal; // why the load fails
    };
    // Both sizes under 1 KB share this refusal; 1024 bytes is the first size that loads.
    const char *const small = "too small to be a game image";
    const Case cases[] = {
        {"empty", 0, 0, 0, 0, "The file is empty"},
        {"300 bytes", 300, 0, 0, 0, small},
        {"1023 bytes", 1023, 0, 0, 0, small},
        {"1 KB", 1024, 1, 0, 0, nullptr},
        {"8 KB, mirrored", 0x2000, 1, 0, 0, nullptr},
        {"10,000 bytes", 10000, 1, 0, 0, nullptr},
        {"16,000 bytes", 16000, 1, 0, 0, nullptr},
        {"16 KB + 512-byte header", 0x4200, 1, 0, 512, nullptr},
        {"20 KB", 0x5000, 2, 1, 0, nullptr},
        {"40 KB: the last 8 KB mirrored", 0xA000, 3, 3, 0, nullptr},
        {"98 KB (100,352 bytes)", 100352, 7, 7, 0, nullptr},
        {"4 MB + 512-byte header: the largest", 0x400200, 256, 255, 512, nullptr},
        {"4 MB + 16 KB: larger than any image", 0x404000, 0, 0, 0, "larger than any game image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetStandIns();
        VerboseFlags = 1;
        clearConsole();
        const std::vector<uint8_t> image = Counting(c.size);
        const bool started = StartWithImage(folder, image);
        // A case with no pages expects the start to fail, and then only its message is checked.
        EXPECT_EQ(started, c.pages != 0);
        if (!started) {
            EXPECT_TRUE(ConsoleHas(c.refusal)) << getConsole();
            // Shuts down after a refusal too, so the next case starts from nothing.
            MachineShutdown();
            continue;
        }
        EXPECT_EQ(RomPageCount, c.pages);
        EXPECT_EQ(RomPageMask, c.mask);
        // Every page as the file has it, a short last page padded with 0xFF
        // to 8 KB and a lone 8 KB half mirrored.
        for (unsigned p = 0; p < c.pages; ++p) {
            // Pages are 16 KB, as the 4 MB case's 256 pages imply, and they begin after any
            // header. With the 512-byte header, page 0 begins at file byte 512.
            const size_t from = c.start + size_t(p) * RomPageSize;
            // The last page may be short: for 20 KB, page 1 starts at 0x4000 and holds 0x1000
            // bytes.
            const size_t got = std::min<size_t>(RomPageSize, c.size - from);
            std::vector<uint8_t> want(image.begin() + long(from), image.begin() + long(from + got));
            // Up to 8 KB of data is padded to 8 KB and then doubled. So 20 KB's page 1 is 4 KB of
            // data, 4 KB of 0xFF, then those 8 KB again. 10,000 bytes is more than 8 KB, so it is
            // padded with 0xFF to the full page instead.
            want.resize(got <= 0x2000 ? 0x2000 : RomPageSize, 0xFF);
            if (want.size() == 0x2000)
                want.insert(want.end(), want.begin(), want.end());
            ASSERT_EQ(std::memcmp(RomPages[p].get(), want.data(), RomPageSize), 0) << "page " << p;
        }
        EXPECT_TRUE(ConsoleHas("pages loaded"));
        MachineShutdown();
    }
}

TEST_F(RomLoaderTest, MissingFileIsNotFound)
{
    // Fixes the type before the start.
    MachineWord = MachineMasterSystem;
    EXPECT_FALSE(MachineStart((folder / "none.sms").string()));
    EXPECT_TRUE(ConsoleHas("NOT FOUND"));
}

TEST_F(RomLoaderTest, ZipArchives)
{
    const std::string page0 = AsText(MakeImage(1));
    const std::string page2 = AsText(MakeImage(2)).substr(0, RomPageSize);
    // Differs from page0 only in its first byte, so RomPages[0][0] shows which member was loaded.
    std::string other = page0;
    other[0] = 0x42;
    // 296 characters plus ".sms" make the 300-byte name.
    const std::string longName = std::string(296, 'n') + ".sms";

    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> members;
        std::string chosen; // the member the engine chose, or empty
        bool loads;
        uint8_t firstByte;
        const char *message;
    };
    // "\x01short" plus 1100 bytes is 1106 bytes, over 1 KB, so it loads with first byte 1. "short"
    // alone is 5 bytes and gets the text message instead.
    const Case cases[] = {
        {"first .sms member", {{"readme.txt", "hello"}, {"game.sms", page0}}, "", true, 0x00, "pages loaded"},
        {"upper-case .GG matches", {{"GAME.GG", other}}, "", true, 0x42, "pages loaded"},
        {"the engine's choice wins", {{"a.sms", page0}, {"b.sms", other}}, "b.sms", true, 0x42, "pages loaded"},
        {"a 300-byte member name", {{longName, other}}, "", true, 0x42, "pages loaded"},
        {"'.sms' inside a name is not an ending", {{"x.sms.txt", page0}}, "", false, 0, "FAILED"},
        {"no matching member", {{"readme.txt", "hello"}}, "", false, 0, "FAILED"},
        {"a choice the archive lacks is no choice", {{"a.sms", other}}, "b.sms", true, 0x42, "pages loaded"},
        {"a short member runs padded", {{"a.sms", "\x01short" + std::string(1100, 's')}}, "", true, 1, "pages loaded"},
        {"a text member", {{"a.sms", "short"}}, "", false, 0, "text, not a game image"},
        {"an empty member", {{"a.sms", ""}}, "", false, 0, "The file is empty"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetStandIns();
        VerboseFlags = 1;
        clearConsole();
        // Each case writes its own archive name.
        const auto path = folder / ("set" + std::to_string(n++) + ".zip");
        WriteZip(path, c.members);
        // Set before every start; TypeFromTheFileName sets it to 0 instead, to let the name
        // choose.
        MachineWord = MachineMasterSystem;
        // An empty chosen name passes no choice.
        EXPECT_EQ(MachineStart(path.string(), c.chosen), c.loads);
        EXPECT_TRUE(ConsoleHas(c.message)) << getConsole();
        if (c.loads) {
            EXPECT_EQ(RomPages[0][0], c.firstByte);
        }
        MachineShutdown();
    }
}

TEST_F(RomLoaderTest, DamagedArchives)
{
    const auto crc = folder / "crc.zip";
    WriteZip(crc, {{"game.sms", AsText(MakeImage(1))}});
    // Only the checksums are spoiled, so the failure expected is the damage message.
    SpoilZipChecksums(crc);
    MachineWord = MachineMasterSystem;
    EXPECT_FALSE(MachineStart(crc.string()));
    EXPECT_TRUE(ConsoleHas("FAILED\nThe zip archive is damaged")) << getConsole();
    MachineShutdown();

    // Cleared so the first archive's FAILED line cannot satisfy the second check.
    clearConsole();
    const auto fake = folder / "fake.zip";
    // Plain text under a .zip name.
    WriteFile(fake, {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'});
    MachineWord = MachineMasterSystem;
    EXPECT_FALSE(MachineStart(fake.string()));
    EXPECT_TRUE(ConsoleHas("FAILED TO FIND FIRST FILE")) << getConsole();
}

TEST_F(RomLoaderTest, ZipInAFolderNameIsAPlainFile)
{
    // "zip" appears only in a folder name, and the file inside still loads as a plain image of two
    // pages.
    std::filesystem::create_directories(folder / "zipped");
    const std::vector<uint8_t> image = MakeImage(2);
    WriteFile(folder / "zipped" / "game.sms", image);
    MachineWord = MachineMasterSystem;
    EXPECT_TRUE(MachineStart((folder / "zipped" / "game.sms").string()));
    EXPECT_EQ(RomPageCount, 2u);
}

TEST_F(RomLoaderTest, TypeFromTheFileName)
{
    struct Case {
        const char *path;
        uint32_t type;
    };
    // The type comes from the extension in either case, and .bin falls back to Master System.
    const Case cases[] = {
        {"sg/game.sms", MachineMasterSystem}, // the folder name has no dot
        {"game.sg", MachineSg1000},
        {"game.SC", MachineSc3000},
        {"game.GG", MachineGameGear},
        {"game.bin", MachineMasterSystem},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ResetStandIns();
        const auto path = folder / c.path;
        std::filesystem::create_directories(path.parent_path());
        WriteFile(path, MakeImage(2));
        // A machine word of 0 leaves the type to the file name.
        MachineWord = 0;
        EXPECT_TRUE(MachineStart(path.string()));
        EXPECT_EQ(MachineType(), c.type);
        MachineShutdown();
    }
}

TEST_F(RomLoaderTest, GameGearHeaderSetsTheCountry)
{
    for (auto [header, country] : {std::pair{0x5C, MachineCountryJapan}, std::pair{0x7C, MachineCountryExport}}) {
        ResetStandIns();
        VerboseFlags = 1;
        clearConsole();
        std::vector<uint8_t> image = MakeImage(2);
        // 0x7FFF is the last byte of the 32 KB image that MakeImage(2) gives, matching the "Size:
        // 32kB" line.
        image[0x7FFF] = uint8_t(header);
        ASSERT_TRUE(StartWithImage(folder, image, MachineGameGear, "game.gg"));
        EXPECT_EQ(MachineWord & MachineCountryMask, country);
        EXPECT_TRUE(ConsoleHas("  Size:    32kB\n")) << getConsole();
        MachineShutdown();
    }
}

TEST_F(RomLoaderTest, SecondStartBeginsClean)
{
    // Starts with eight pages first, so the second start's count of 2 and mask of 1 show the page
    // table was rebuilt.
    ASSERT_TRUE(StartWithImage(folder, MakeImage(8)));
    // 0x0C at $FFFC is the value that maps two cartridge RAM pages in the battery tests.
    WriteMemory(0xFFFC, 0x0C);
    WriteMemory(0xC000, 0x99);
    // The two control writes address VRAM 0 for writing, so 0x77 lands in Vram[0], which the last
    // checks expect to be 0 again.
    VdpWriteControl(0x00);
    VdpWriteControl(0x40);
    VdpWriteData(0x77);
    MachineShutdown();
    ResetStandIns();
    ASSERT_TRUE(StartWithImage(folder, MakeImage(2)));
    EXPECT_EQ(RomPageCount, 2u);
    EXPECT_EQ(RomPageMask, 1);
    EXPECT_EQ(CartRamPagesUsed, 0);
    EXPECT_EQ(CpuSpace[0xC000 + 0x123], 0);
    EXPECT_EQ(Vram[0], 0) << "VRAM starts cleared";
    EXPECT_EQ(RegionWritable[2], 0);
}

} // namespace
} // namespace Belcrest::Test
