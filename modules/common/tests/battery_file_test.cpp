// The battery file all consoles share, session after session as a user
// plays: two images of one file name in turn, writes that fail, names near
// the file systems' limit, links, and writers killed part way. After each
// session the save folder is written out in a short form and compared:
//   save=3X  the save holds 3s, and its record says image X wrote it
//   save=9   a save without a record (written before records were kept)
//   X=1      the save of image X kept under X's own name, holding 1s
//   bak=1    the backup; damaged=7 a file kept aside as no save
//   unknown=9 a save whose writer is unknown, kept by its content's CRC
// Any other name (a temporary file left behind) shows as itself.
#include "modules/common/BatteryFile.h"
#include "modules/common/KeptFiles.h"
#include "modules/common/StateSlots.h"

#include "common/zorvan/SafeFile.h"
#include "tools/testsupport/ImmutableFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace ConsoleFiles::Test {
namespace {

namespace fs = std::filesystem;
using QuintarTest::SetImmutable;
using Bytes = std::vector<uint8_t>;

// Three images: X and Y keep 16 bytes of RAM, Z 32 (another game that
// happens to have X's file name).
struct Image {
    char letter;
    uint32_t crc;
    size_t ram;
};
const Image kImages[] = {{'X', 0x0000AAAAu, 16}, {'Y', 0x0000BBBBu, 16}, {'Z', 0x0000CCCCu, 32}};
const Image &ImageOf(char letter)
{
    return *std::find_if(std::begin(kImages), std::end(kImages), [&](const Image &i) { return i.letter == letter; });
}

bool Judge(const Bytes &file, Bytes &ram)
{
    if (file.size() != ram.size())
        return false;
    ram = file;
    return true;
}
const BatteryRule kRule{64, Judge, nullptr};

Bytes ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const fs::path &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}
Bytes Filled(uint8_t value, size_t size = 16) { return Bytes(size, value); }

// "3" for a file of 3s, "?" for anything else.
std::string FillOf(const Bytes &bytes)
{
    if (bytes.empty() || std::any_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b != bytes[0]; }))
        return "?";
    return std::to_string(bytes[0]);
}

// What may go wrong while a session runs.
enum class Fault { None, TemporaryTaken, SaveImmutable, RecordDamaged };

struct Session {
    char image;
    int startsFrom; // the RAM as the game starts: filled with this; 0 empty
    int writes;     // what the game writes; 0: it changes nothing
    Fault fault;
    const char *after; // the save folder afterwards
    const char *told;  // a piece of what the user hears; "" nothing
};

class BatteryFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/batteryfileXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        saves = root / "saves";
        elsewhere = root / "elsewhere";
        fs::create_directories(saves);
        fs::create_directories(elsewhere);
    }
    void TearDown() override
    {
        for (const auto &entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                SetImmutable(entry.path(), false);
        fs::remove_all(root);
    }

    // The save folder in the short form above.
    std::string Describe(const fs::path &save) const
    {
        const std::string path = save.string();
        std::map<std::string, std::string> labels = {
            {Zorvan::NameWith(path, ".bak"), "bak"},
            {Zorvan::NameWith(path, ".damaged"), "damaged"},
        };
        for (const Image &image : kImages)
            labels[BatteryFile::ImageSaveName(path, image.crc)] = std::string(1, image.letter);
        std::vector<std::string> tokens;
        for (const auto &entry : fs::directory_iterator(save.parent_path())) {
            const std::string name = entry.path().string();
            if (entry.path().filename().string().size() > Zorvan::LongestName)
                tokens.push_back("too-long:" + entry.path().filename().string());
            else if (name == path)
                tokens.push_back("save=" + FillOf(ReadAll(save)) + OwnerOf(save));
            else if (name == BatteryFile::RecordName(path))
                continue; // told with the save
            else if (labels.count(name))
                tokens.push_back(labels[name] + "=" + FillOf(ReadAll(entry.path())));
            else if (name.rfind(path + ".", 0) == 0 && name.size() == path.size() + 9)
                tokens.push_back("unknown=" + FillOf(ReadAll(entry.path()))); // kept by its content's CRC
            else
                tokens.push_back(entry.path().filename().string());
        }
        std::sort(tokens.begin(), tokens.end());
        std::string text;
        for (const std::string &token : tokens)
            text.append(text.empty() ? "" : " ").append(token);
        return text;
    }

    // The letter of the image the save's record names; "!" for a record of
    // other bytes than the save's.
    static std::string OwnerOf(const fs::path &save)
    {
        const Bytes record = ReadAll(BatteryFile::RecordName(save.string()));
        unsigned image = 0, crc = 0;
        if (record.empty() ||
            std::sscanf(std::string(record.begin(), record.end()).c_str(), "image %x save %x", &image, &crc) != 2)
            return "";
        const Bytes bytes = ReadAll(save);
        if (crc != uint32_t(crc32(0, bytes.data(), uInt(bytes.size()))))
            return "!";
        for (const Image &i : kImages)
            if (i.crc == image)
                return std::string(1, i.letter);
        return "?";
    }

    // Names ending in ".tmp" anywhere under the case's folders.
    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> left;
        for (const auto &entry : fs::recursive_directory_iterator(root))
            if (entry.path().extension() == ".tmp")
                left.push_back(entry.path().string());
        return left;
    }

    // Runs one session: starts the image on the save, checks what it starts
    // from, lets it write and shuts it down. Returns whether it saved and
    // appends what the user was told.
    bool Play(const fs::path &save, const Session &s, std::string &told)
    {
        const Image &image = ImageOf(s.image);
        BatteryFile battery;
        Bytes ram(image.ram, 0);
        battery.Load(save.string(), kRule, ram, image.crc);
        told += battery.TakeNote();
        EXPECT_EQ(ram, Filled(uint8_t(s.startsFrom), image.ram)) << "the RAM the game starts with";
        if (s.writes == 0)
            return false;
        const bool saved = battery.Save(Filled(uint8_t(s.writes), image.ram));
        told += battery.TakeNote();
        return saved;
    }

    fs::path root, saves, elsewhere;
};

// A program that died while it wrote the file at path left its temporary
// file there: the name its writer took, of a process that has gone.
void LeaveKilledWritersTemporary(const fs::path &path)
{
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(Zorvan::NextTemporaryNameOf(path.string()).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        _exit(fd >= 0 && write(fd, "half a sa", 9) == 9 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct Case {
    const char *name;
    size_t saveNameLength; // of the save's file name; 0: "game.save"
    // Files in place before the first session.
    std::function<void(const fs::path &save, const fs::path &elsewhere)> before;
    std::vector<Session> sessions;
};

const auto kNothing = [](const fs::path &, const fs::path &) {};

// Images X, Y, X, Y played in turn and a long name's sessions, shared by
// several cases.
const std::vector<Session> kLongNameSessions = {
    {'X', 0, 1, Fault::None, "save=1X", ""},
    {'X', 1, 2, Fault::None, "bak=1 save=2X", ""},
    {'Y', 2, 3, Fault::None, "X=2 bak=1 save=3Y", "held the save of another game file"},
    // X's own file goes once its save is at the plain name again; the save
    // it replaced (under X's own name) is the backup.
    {'X', 2, 4, Fault::None, "Y=3 bak=2 save=4X", "held the save of another game file"},
};

const char kUnknown[] = "held a save whose game file is not known; it is now kept as game.save.";

const Case kCases[] = {
    // Each image goes on from its own save; the save of the other is kept
    // under its image's name before anything replaces it, and the user
    // hears of each such file once. The save a session replaces, under
    // whichever name it stood, is the backup.
    {"two images of one name played in turn",
     0,
     kNothing,
     {
         {'X', 0, 1, Fault::None, "save=1X", ""},
         // Y has no save of its own: it starts from the one there, as any
         // game does, and is told so.
         {'Y', 1, 2, Fault::None, "X=1 save=2Y", "so it starts from game.save, the save of another game file"},
         // Each image's own file goes once its save is at the plain name,
         // so the user hears of each keeping.
         {'X', 1, 3, Fault::None, "Y=2 bak=1 save=3X", "held the save of another game file"},
         {'Y', 2, 4, Fault::None, "X=3 bak=2 save=4Y", "held the save of another game file"},
         {'X', 3, 5, Fault::None, "Y=4 bak=3 save=5X", "held the save of another game file"},
     }},
    // A save written before records were kept is used, and kept where no
    // session replaces it (its writer is unknown); from its first
    // replacement on, the images are told apart.
    {"a save without a record",
     0,
     [](const fs::path &save, const fs::path &) { WriteAll(save, Filled(9)); },
     {
         {'Y', 9, 2, Fault::None, "bak=9 save=2Y unknown=9", kUnknown},
         {'X', 2, 3, Fault::None, "Y=2 bak=9 save=3X unknown=9", "held the save of another game file"},
         {'Y', 2, 4, Fault::None, "X=3 bak=2 save=4Y unknown=9", "held the save of another game file"},
     }},
    // An image that only reads the other's save leaves every file alone.
    {"an image that changes nothing",
     0,
     kNothing,
     {
         {'X', 0, 1, Fault::None, "save=1X", ""},
         {'Y', 1, 0, Fault::None, "save=1X", "so it starts from game.save"},
         {'X', 1, 2, Fault::None, "bak=1 save=2X", ""},
     }},
    // Another game's save cannot be used at all, and is still kept under
    // its image's name (not as damaged), where that image finds it again.
    {"another game with the same file name",
     0,
     kNothing,
     {
         {'X', 0, 1, Fault::None, "save=1X", ""},
         {'Z', 0, 2, Fault::None, "X=1 save=2Z", "another game file of the same name saved it"},
         {'X', 1, 3, Fault::None, "Z=2 bak=1 save=3X", "held the save of another game file"},
     }},
    // A save that cannot replace the plain file leaves it as it was, and is
    // kept under the image's own name, where the image goes on from it.
    {"a failing write with an older backup (temporary name taken)",
     0,
     kNothing,
     {
         {'X', 0, 1, Fault::None, "save=1X", ""},
         {'X', 1, 2, Fault::None, "bak=1 save=2X", ""},
         {'X', 2, 3, Fault::TemporaryTaken, "X=3 bak=1 save=2X", "so the save is kept as"},
         {'X', 3, 4, Fault::None, "bak=3 save=4X", ""},
     }},
    // The plain file refuses the rename: its backup was already taken.
    {"a failing write with an older backup (save made immutable)",
     0,
     kNothing,
     {
         {'X', 0, 1, Fault::None, "save=1X", ""},
         {'X', 1, 2, Fault::None, "bak=1 save=2X", ""},
         {'X', 2, 3, Fault::SaveImmutable, "X=3 bak=2 save=2X", "so the save is kept as"},
         {'X', 3, 4, Fault::None, "bak=3 save=4X", ""},
     }},
    // A damaged record costs no save: X goes on from its own file, and the
    // save without a record (Y's, which cannot be told) is kept under a
    // name from its content, told; Y, whose save can no longer be told,
    // starts from the save there, told so.
    {"a damaged record",
     0,
     kNothing,
     {
         {'X', 0, 1, Fault::None, "save=1X", ""},
         {'Y', 1, 2, Fault::None, "X=1 save=2Y", "held the save of another game file"},
         {'X', 1, 3, Fault::RecordDamaged, "bak=1 save=3X unknown=2", kUnknown},
         {'Y', 3, 4, Fault::None, "X=3 bak=1 save=4Y unknown=2", "so it starts from game.save"},
         {'X', 3, 5, Fault::None, "Y=4 bak=3 save=5X unknown=2", "held the save of another game file"},
     }},
    // Names of 200 to 255 bytes: every name made beside the save fits.
    {"a 200-byte save name", 200, kNothing, kLongNameSessions},
    {"a 250-byte save name", 250, kNothing, kLongNameSessions},
    {"a 255-byte save name", 255, kNothing, kLongNameSessions},
    // The backup is already a second name of the save (two links): the
    // backup's rename between them does nothing, and leaves no temporary.
    {"backup and save are two links of one file",
     0,
     [](const fs::path &save, const fs::path &) {
         WriteAll(save, Filled(1));
         fs::create_hard_link(save, Zorvan::NameWith(save.string(), ".bak"));
     },
     {
         {'X', 1, 2, Fault::None, "bak=1 save=2X unknown=1", kUnknown},
         {'X', 2, 3, Fault::None, "bak=2 save=3X unknown=1", ""},
     }},
    // The save is a link into another folder, where a writer was killed
    // part way: its temporary file there goes at the next start.
    {"a link into another folder with a killed writer",
     0,
     [](const fs::path &save, const fs::path &elsewhere) {
         WriteAll(elsewhere / "real.save", Filled(1));
         fs::create_symlink(elsewhere / "real.save", save);
         LeaveKilledWritersTemporary(elsewhere / "real.save");
     },
     {
         {'X', 1, 2, Fault::None, "bak=1 save=2X unknown=1", kUnknown},
         {'Y', 2, 3, Fault::None, "X=2 bak=1 save=3Y unknown=1", "held the save of another game file"},
     }},
};

TEST_F(BatteryFileTest, NoSequenceOfSessionsLosesASave)
{
    int n = 0;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        fs::remove_all(elsewhere);
        fs::create_directories(saves);
        fs::create_directories(elsewhere);
        const std::string stem =
            c.saveNameLength ? std::string(c.saveNameLength - 5, char('a' + n % 26)) : std::string("game");
        const fs::path save = saves / (stem + ".save");
        ++n;
        c.before(save, elsewhere);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        // Each image's latest save, to be found in some file from then on.
        std::map<char, int> latest;
        int step = 0;
        for (const Session &s : c.sessions) {
            SCOPED_TRACE("session " + std::to_string(++step) + ", image " + s.image);
            std::vector<fs::path> blockers;
            if (s.fault == Fault::TemporaryTaken)
                for (unsigned ahead = 0; ahead < 8; ++ahead)
                    blockers.push_back(Zorvan::NextTemporaryNameOf(save.string(), ahead));
            for (const fs::path &blocker : blockers)
                fs::create_directory(blocker);
            if (s.fault == Fault::RecordDamaged)
                WriteAll(BatteryFile::RecordName(save.string()), Bytes{'j', 'u', 'n', 'k'});
            if (s.fault == Fault::SaveImmutable && !SetImmutable(save, true)) {
                std::cout << "[ NOTE     ] " << c.name << ": no immutable files here; not checked\n";
                break;
            }
            std::string told;
            const bool saved = Play(save, s, told);
            for (const fs::path &blocker : blockers)
                fs::remove(blocker);
            if (s.fault == Fault::SaveImmutable)
                SetImmutable(save, false);

            EXPECT_EQ(saved, s.writes != 0 && s.fault != Fault::TemporaryTaken && s.fault != Fault::SaveImmutable);
            EXPECT_EQ(Describe(save), s.after);
            if (*s.told) {
                EXPECT_NE(told.find(s.told), std::string::npos) << told;
            } else {
                EXPECT_EQ(told, "");
            }
            EXPECT_EQ(Temporaries(), std::vector<std::string>());
            // A save kept only under the image's own name counts too.
            if (s.writes != 0 && (saved || Describe(save).find(std::string(1, s.image) + '=' + std::to_string(s.writes)) != std::string::npos))
                latest[s.image] = s.writes;
            const std::string folder = Describe(save);
            for (const auto &[image, value] : latest)
                EXPECT_NE(folder.find('=' + std::to_string(value)), std::string::npos)
                    << "the latest save of " << image << " (" << value << ") is in no file";
        }
    }
}

// A compressed game's save as an earlier version named it ("game.gba.save"
// for "game.gba.gz"): a game without a save under today's name starts from
// it, told, saves under today's name, and leaves it as it is.
TEST_F(BatteryFileTest, ASaveUnderItsFormerNameIsGoneOnFrom)
{
    const fs::path save = saves / "game.save", former = saves / "game.gba.save";
    WriteAll(former, Filled(7));
    SetFormerSaveName(former.string());
    BatteryFile battery;
    Bytes ram(16, 0);
    EXPECT_TRUE(battery.Load(save.string(), kRule, ram, ImageOf('X').crc));
    EXPECT_EQ(ram, Filled(7));
    EXPECT_NE(battery.TakeNote().find("the game starts from game.gba.save, where an earlier version kept its save"),
              std::string::npos);
    EXPECT_TRUE(battery.Save(Filled(8)));
    EXPECT_EQ(Describe(save), "game.gba.save save=8X");
    EXPECT_EQ(ReadAll(former), Filled(7));
    // From then on today's name is the game's save.
    ram = Bytes(16, 0);
    EXPECT_TRUE(battery.Load(save.string(), kRule, ram, ImageOf('X').crc));
    EXPECT_EQ(ram, Filled(8));
    SetFormerSaveName("");
}

// The names kept beside a save or a state, pinned as every earlier version
// made them: files already written under them must be found again.
TEST(KeptNames, StayAsTheyWere)
{
    const std::string save = "/f/" + std::string(241, 'n') + "~c451ccb8.save";
    const std::string state = "/f/" + std::string(238, 'n') + "~72ee2c0a-3.state";
    const uint32_t image = 0x1234abcdu;
    const struct {
        std::string made, expected;
    } cases[] = {
        {BatteryFile::RecordName("/f/game.save"), "/f/game.save.owner"},
        {BatteryFile::ImageSaveName("/f/game.save", image), "/f/game.1234abcd.save"},
        {BatteryFile::ImageSaveName("/f/my.game.save", image), "/f/my.game.1234abcd.save"},
        {ImageStateName("/f/my-game.v2-3.state", image), "/f/my-game.v2.1234abcd-3.state"},
        {BatteryFile::RecordName(save), "/f/" + std::string(235, 'n') + "~6f926576.save.owner"},
        {BatteryFile::ImageSaveName(save, image), "/f/" + std::string(232, 'n') + "~71bb0b71.1234abcd.save"},
        {Zorvan::NameWith(save, ".bak"), "/f/" + std::string(237, 'n') + "~dba9fb87.save.bak"},
        {Zorvan::NameWith(save, ".damaged"), "/f/" + std::string(233, 'n') + "~f6dc34e2.save.damaged"},
        {ImageStateName(state, image), "/f/" + std::string(229, 'n') + "~d5383097.1234abcd-3.state"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.made, c.expected);
}

} // namespace
} // namespace ConsoleFiles::Test
