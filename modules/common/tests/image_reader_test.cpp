// The consoles' one image reader on files of every shape a user may hand
// over: plain, gzip, zip archives with decoys, members that climb out of
// the archive, archives inside archives, sizes that lie and members cut
// short. Each case is read under the rule of a console that reads gzip
// and of one that does not; small limits keep the large cases cheap.
#include "modules/common/ImageReader.h"

#include "common/zorvan/Refusal.h"
#include "tools/testsupport/TestGzip.h"
#include "tools/testsupport/TestZip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace ConsoleFiles::Test {
namespace {

namespace fs = std::filesystem;
namespace Refusals = Zorvan::Refusals;

constexpr size_t Largest = 0x10000;
constexpr const char *Extensions[] = {".img", ".alt"};
constexpr ConsoleMark Foreign[] = {NesHeaderMark, SegaHeaderMark};
// A console that reads gzip and knows the other consoles' images, and one
// that reads neither.
constexpr ImageRule GzipRule{Extensions, Largest, 16, true, Foreign};
constexpr ImageRule PlainRule{Extensions, Largest, 16, false, {}};

// Bytes no one would take for text and that do not compress, told apart by
// their first byte.
std::string Game(char first, size_t size = 0x1000)
{
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (char &c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    bytes[0] = first;
    return bytes;
}

void WriteBytes(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ZipBytes(const fs::path &scratch, const std::vector<std::pair<std::string, std::string>> &members)
{
    WriteZip(scratch, members);
    return ReadBytes(scratch);
}

uint32_t Le32(const std::string &b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
void PutLe32(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// Sets the uncompressed size that the local and central headers of every
// member state.
std::string StatingSize(std::string zip, uint32_t size)
{
    for (size_t i = 0; i + 30 < zip.size(); ++i) {
        if (zip.compare(i, 4, "PK\x03\x04") == 0)
            PutLe32(zip, i + 22, size);
        if (zip.compare(i, 4, "PK\x01\x02") == 0)
            PutLe32(zip, i + 24, size);
    }
    return zip;
}

// An archive of one member whose last `cut` bytes of data are gone; its
// headers and member list still stand.
std::string CutShort(std::string zip, size_t cut)
{
    const size_t end = zip.size() - 22; // the end record, without a comment
    const uint32_t directory = Le32(zip, end + 16);
    zip.erase(directory - cut, cut);
    PutLe32(zip, end - cut + 16, uint32_t(directory - cut));
    return zip;
}

// What a read gives: accepted with these bytes, or refused with this word
// and reason.
struct Outcome {
    const char *word = nullptr;
    const char *reason = nullptr;
    std::string bytes;
};
Outcome Accepted(std::string bytes) { return {nullptr, nullptr, std::move(bytes)}; }
Outcome Refused(const char *word, const char *reason) { return {word, reason, {}}; }

class ImageReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("image_reader_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

TEST_F(ImageReaderTest, EveryShapeOfFileIsReadOrRefusedWithTheSharedWording)
{
    const std::string a = Game('a'), b = Game('b');
    const std::string nes = std::string("NES\x1A\x01\x01", 6) + Game('n').substr(6);
    std::string sega = Game('s', 0x8000);
    sega.replace(0x7FF0, 8, "TMR SEGA");
    const fs::path scratch = root / "scratch.zip";
    auto zip = [&](std::vector<std::pair<std::string, std::string>> members) { return ZipBytes(scratch, members); };
    const std::string zeros(Largest + 1, '\0');
    const std::string gzipA = GzipBytes(a), cutGzip = gzipA.substr(0, gzipA.size() / 2);
    const std::string zipA = zip({{"game.img", a}});

    const Outcome tooLarge = Refused("FAILED", Refusals::ImageTooLarge);
    const Outcome noImage = Refused("FAILED", Refusals::ArchiveWithoutImage);
    const Outcome damaged = Refused("FAILED", Refusals::ArchiveDamaged);
    const Outcome another = Refused("FAILED", Refusals::NotAnImageOfThisConsole);

    struct Case {
        const char *what;
        const char *name;   // the file's name
        std::string bytes;  // its bytes (ignored for a missing file)
        std::string chosen; // the member the engine chose
        Outcome gzipConsole, plainConsole;
    };
    const Case cases[] = {
        {"a plain image", "game.img", a, "", Accepted(a), Accepted(a)},
        {"an empty file", "game.img", "", "", Refused("FAILED", Refusals::ImageEmpty),
         Refused("FAILED", Refusals::ImageEmpty)},
        {"text", "game.img", "404 Not Found\n", "", Refused("FAILED", Refusals::ImageIsText),
         Refused("FAILED", Refusals::ImageIsText)},
        {"one byte past the largest image", "game.img", zeros, "", tooLarge, tooLarge},
        {"a missing file", "missing.img", "", "", Refused("NOT FOUND", Refusals::FileMissing),
         Refused("NOT FOUND", Refusals::FileMissing)},

        // Gzip: read by the console that reads it; to the other one it is
        // bytes like any.
        {"a gzip image", "game.img.gz", GzipBytes(a), "", Accepted(a), Accepted(GzipBytes(a))},
        {"a gzip bomb", "bomb.gz", GzipBytes(zeros), "", tooLarge, Accepted(GzipBytes(zeros))},
        {"gzip data cut short", "game.gz", cutGzip, "", Refused("FAILED", Refusals::GzipDamaged), Accepted(cutGzip)},
        {"gzip inside gzip", "game.gz", GzipBytes(GzipBytes(a)), "", another, Accepted(GzipBytes(GzipBytes(a)))},
        {"a zip inside gzip", "game.gz", GzipBytes(zip({{"game.img", a}})), "", another,
         Accepted(GzipBytes(zip({{"game.img", a}})))},
        {"the 6502 console's image, gzipped", "game.nes.gz", GzipBytes(nes), "", another, Accepted(GzipBytes(nes))},
        {"a Z80 console's image, gzipped", "game.sms.gz", GzipBytes(sega), "", another, Accepted(GzipBytes(sega))},
        {"the 6502 console's image, plain", "game.img", nes, "", another, Accepted(nes)},

        // Which member: the engine's choice, else the first whose name ends
        // in one of the console's extensions, in any case.
        {"a decoy holding the extension, then the game", "game.zip", zip({{"notes.img.txt", b}, {"game.img", a}}), "",
         Accepted(a), Accepted(a)},
        {"the game, then the decoy", "game.zip", zip({{"game.img", a}, {"notes.img.txt", b}}), "", Accepted(a),
         Accepted(a)},
        {"the first of two games", "game.zip", zip({{"readme.txt", b}, {"dir/A.IMG", a}, {"b.alt", b}}), "",
         Accepted(a), Accepted(a)},
        {"the engine's choice", "game.zip", zip({{"a.img", a}, {"b.img", b}}), "b.img", Accepted(b), Accepted(b)},
        {"a choice the archive lacks", "game.zip", zip({{"a.img", a}}), "c.img", Accepted(a), Accepted(a)},
        {"the extension inside a longer name only", "game.zip", zip({{"game.img.bak", a}}), "", noImage, noImage},
        {"no member of the console", "game.zip", zip({{"readme.txt", a}}), "", noImage, noImage},

        // Names that climb out of the archive are never taken, chosen or not.
        {"a chosen name climbing out", "game.zip", zip({{"../b.img", b}, {"a.img", a}}), "../b.img", Accepted(a),
         Accepted(a)},
        {"only names climbing out", "game.zip",
         zip({{"../game.img", a}, {"dir/../../game.img", a}, {"/game.img", a}, {"..\\game.img", a}}), "", noImage,
         noImage},
        {"a name with two dots that stays inside", "game.zip", zip({{"dir/..game.img", a}}), "", Accepted(a),
         Accepted(a)},

        // Archives inside the archive are not opened; gzip is the console's
        // own form where it reads gzip.
        {"a zip inside the zip", "game.zip", zip({{"inner.img", zip({{"game.img", a}})}}), "", noImage, noImage},
        {"a gzip member", "game.zip", zip({{"game.img", GzipBytes(a)}}), "", Accepted(a), noImage},
        {"gzip inside gzip inside the zip", "game.zip", zip({{"game.img", GzipBytes(GzipBytes(a))}}), "", noImage,
         noImage},
        {"the 6502 console's image, zipped", "game.zip", zip({{"game.img", nes}}), "", another, Accepted(nes)},

        // Sizes: a member is never read past the largest image, whatever its
        // headers say, and a size that understates it fails the data's check.
        {"a member past the largest image", "game.zip", zip({{"game.img", zeros}}), "", tooLarge, tooLarge},
        {"headers stating a huge size", "game.zip", StatingSize(zipA, 0xFFFFFFF0u), "", tooLarge, tooLarge},
        {"headers stating a small size", "game.zip", StatingSize(zipA, 16), "", damaged, damaged},
        {"a member cut short", "game.zip", CutShort(zipA, 100), "", damaged, damaged},
        {"an archive without a member list", "game.zip", zipA.substr(0, zipA.size() / 2), "",
         Refused("FAILED TO FIND FIRST FILE", Refusals::ArchiveEmpty),
         Refused("FAILED TO FIND FIRST FILE", Refusals::ArchiveEmpty)},
        {"an empty member", "game.zip", zip({{"game.img", ""}}), "", Refused("FAILED", Refusals::ImageEmpty),
         Refused("FAILED", Refusals::ImageEmpty)},
    };
    int n = 0;
    for (const Case &c : cases) {
        const fs::path folder = root / std::to_string(n++);
        const fs::path path = folder / c.name;
        if (std::string(c.name) != "missing.img")
            WriteBytes(path, c.bytes);
        for (bool gzip : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (gzip ? ", a console that reads gzip" : ", a plain console"));
            const Outcome &want = gzip ? c.gzipConsole : c.plainConsole;
            ImageBytes out;
            const ImageRefusal got = ReadImage(path.string(), c.chosen, gzip ? GzipRule : PlainRule, out);
            if (!want.reason) {
                EXPECT_FALSE(got) << got.reason;
                EXPECT_TRUE(std::string(reinterpret_cast<const char *>(out.data()), out.size()) == want.bytes)
                    << out.size() << " bytes read, starting with " << int(out.size() ? out.data()[0] : -1);
                continue;
            }
            ASSERT_TRUE(got);
            EXPECT_STREQ(got.word, want.word);
            EXPECT_STREQ(got.reason, want.reason);
            EXPECT_EQ(out.size(), 0u) << "nothing of a refused image is handed on";
        }
    }
}

// A file far larger than any image is refused by its size: a sparse 3 GB
// file would take seconds to read.
TEST_F(ImageReaderTest, AHugeFileIsRefusedUnread)
{
    const fs::path path = root / "huge.img";
    WriteBytes(path, "");
    fs::resize_file(path, uintmax_t(3) << 30);
    for (const ImageRule *rule : {&GzipRule, &PlainRule}) {
        ImageBytes out;
        const ImageRefusal got = ReadImage(path.string(), "", *rule, out);
        ASSERT_TRUE(got);
        EXPECT_STREQ(got.reason, Refusals::ImageTooLarge);
    }
}

// The block an accepted image arrives in: whole pages, zero past the image,
// from the allocator the caller gave, and its own once given away.
TEST_F(ImageReaderTest, TheImageArrivesInWholeZeroTailedPagesOfTheCallersBlock)
{
    static int allocated = 0, released = 0;
    allocated = released = 0;
    auto allocate = [](size_t size) -> void * {
        ++allocated;
        return std::calloc(size, 1);
    };
    auto release = [](void *block) {
        ++released;
        std::free(block);
        return 1;
    };
    const std::string a = Game('a', 5000);
    const fs::path path = root / "game.img.gz";
    WriteBytes(path, GzipBytes(a));
    size_t blockSize = 0;
    uint8_t *block = nullptr;
    {
        ImageBytes out(allocate, release);
        ASSERT_FALSE(ReadImage(path.string(), "", GzipRule, out));
        ASSERT_EQ(out.size(), a.size());
        block = out.Give(blockSize);
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(blockSize % ImageBytes::PageSize, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(block), a.size()), a);
    EXPECT_TRUE(std::all_of(block + a.size(), block + blockSize, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(released, allocated - 1) << "every other block was released";
    release(block);
}

} // namespace
} // namespace ConsoleFiles::Test
