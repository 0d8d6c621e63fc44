// Battery files and state slots of images of one file name, session after
// session, the way a database tests its journal: every step that changes
// the disk (write, sync, rename, link, unlink) of one session in turn fails,
// or the program dies there, and after every session the one rule is
// checked: each save or state a session finished writing is still in some
// file (not a temporary one), and each image goes on from its own latest.
// Then two namesakes' sessions run at once, the second whole between any
// two steps of the first. Then the world moves between sessions as it
// does to a save folder: a file's time set later or earlier, the record
// deleted, a save copied in while a game runs, the plain save made
// read-only or replaced by a pipe, a folder or a dangling link (and put
// right again); a save the world took away is no image's latest any more,
// but every save a session finished stays in some file.
#include "modules/common/BatteryFile.h"
#include "modules/common/StateSlots.h"

#include "common/zorvan/SafeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace ConsoleFiles::Test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

uint32_t CrcOf(char image) { return 0x00A00000u + uint32_t(image); }

Bytes ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Battery files: 16 bytes of RAM, all holding the session's number.
bool Judge(const Bytes &file, Bytes &ram)
{
    if (file.size() != ram.size())
        return false;
    ram = file;
    return true;
}
const BatteryRule kRule{64, Judge, nullptr};

// States: a header as the consoles write it (magic, the image's CRC-32 at
// bytes 8-11, a 1 at byte 12), then the session's number.
const uint8_t kMagic[5] = {'Q', 'S', 'T', 'A', 'T'};
Bytes StateBytes(char image, uint8_t value)
{
    Bytes bytes(StateHeaderSize + 4, 0);
    std::copy(std::begin(kMagic), std::end(kMagic), bytes.begin());
    const uint32_t crc = CrcOf(image);
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = uint8_t(crc >> (8 * i));
    bytes[12] = 1;
    std::fill(bytes.begin() + StateHeaderSize, bytes.end(), value);
    return bytes;
}
bool ReadRecord(const char *path, uint32_t &image) { return ReadStateHeaderRecord(path, kMagic, image); }
Bytes stateToWrite;
bool WriteState(const char *path, std::string &)
{
    // A copy: the other session may set its own state while this one writes.
    const Bytes bytes = stateToWrite;
    return Zorvan::WriteFileReplacing(path, bytes);
}

// The session's number a file holds, or 0: a battery file of 16 equal
// bytes, or a whole state.
uint8_t ValueOf(const Bytes &bytes)
{
    const size_t from = bytes.size() == StateHeaderSize + 4 ? StateHeaderSize : 0;
    if (bytes.size() != from + (from ? 4 : 16) || bytes[from] == 0)
        return 0;
    for (size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] != bytes[from])
            return 0;
    return bytes[from];
}

enum class Kind { Battery, State };
enum class Fault { None, Fail, Kill, Interleave };

// The test's disk: counts the steps of the session under test and fails
// one, ends the session there (every later step does nothing, as after a
// kill), or runs another session whole before it.
struct Disk {
    int steps = 0;
    int at = -1;
    Fault fault = Fault::None;
    bool dead = false;
    bool inside = false; // the other session runs: its steps go through
    std::function<void()> between;

    bool Step()
    {
        if (inside)
            return true;
        if (dead) {
            errno = EIO;
            return false;
        }
        if (++steps != at)
            return true;
        if (fault == Fault::Interleave) {
            inside = true;
            between();
            inside = false;
            return true;
        }
        dead = fault == Fault::Kill;
        errno = ENOSPC;
        return false;
    }
};

class SaveFaultsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // On a memory file system where there is one: thousands of sessions
        // sync their files.
        char name[] = "/dev/shm/savefaultsXXXXXX";
        char fallback[] = "/tmp/savefaultsXXXXXX";
        char *made = mkdtemp(name);
        if (!made)
            made = mkdtemp(fallback);
        ASSERT_NE(made, nullptr);
        root = made;
        folder = root / "saves";
    }
    void TearDown() override
    {
        Zorvan::SetFileStepHook(nullptr);
        fs::remove_all(root);
    }

    // An empty folder (a pipe or a folder the world left is removed too).
    void Clean()
    {
        std::error_code error;
        fs::remove_all(folder, error);
        fs::create_directories(folder);
    }

    fs::path Plain() const { return folder / (kind == Kind::Battery ? "game.save" : "game-1.state"); }

    // Starts the image as a game starts (the temporary files a killed
    // program left go first) and returns what it starts from: 0 for
    // nothing of its own; note gets what the user is told.
    uint8_t Start(char image, std::string &note, BatteryFile &battery)
    {
        note.clear();
        if (!disk.inside)
            Zorvan::RemoveLeftTemporaries(folder.string());
        if (kind == Kind::Battery) {
            Bytes ram(16, 0);
            battery.Load(Plain().string(), kRule, ram, CrcOf(image));
            note = battery.TakeNote();
            return ValueOf(ram);
        }
        const std::string name = StateToLoad(Plain().string(), CrcOf(image), ReadRecord);
        uint32_t owner = 0;
        // The console's reader refuses another image's state.
        return ReadRecord(name.c_str(), owner) && owner == CrcOf(image) ? ValueOf(ReadAll(name)) : 0;
    }

    bool Finish(char image, uint8_t value, BatteryFile &battery, std::string &note)
    {
        if (kind == Kind::Battery) {
            const bool saved = battery.Save(Bytes(16, value));
            note += battery.TakeNote();
            return saved;
        }
        stateToWrite = StateBytes(image, value);
        std::string told, why;
        const bool saved = WriteStateSlot(Plain().string(), CrcOf(image), ReadRecord, WriteState, told, why);
        note += told;
        return saved;
    }

    // Whether a file other than a temporary one holds the value.
    bool Kept(uint8_t value) const
    {
        for (const auto &entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() != ".tmp" && ValueOf(ReadAll(entry.path())) == value)
                return true;
        return false;
    }

    // One session of image: it must start from its latest, then writes a
    // value of its own. A value found in a file afterwards was finished,
    // and is the image's latest from then on.
    void Session(char image)
    {
        SCOPED_TRACE(std::string("session ") + std::to_string(next) + " of image " + image);
        const uint8_t value = uint8_t(next++);
        BatteryFile battery;
        std::string note;
        const uint8_t start = Start(image, note, battery);
        if (latest.count(image)) {
            EXPECT_EQ(start, latest[image]) << "told: " << note;
        }
        if (kind == Kind::State) {
            EXPECT_EQ(SlotHasState(Plain().string(), CrcOf(image), ReadRecord), latest.count(image) == 1);
        }
        if (copiedIn && !disk.inside) {
            // The user copies a save in over the plain one while the game
            // runs, writing into it in place as a copy command does (what
            // stood there went with the world's copy, unless a file of its
            // own holds it).
            Orphan(false);
            const uint8_t there = ValueOf(ReadAll(Plain()));
            const Bytes copy(16, copiedIn);
            std::ofstream out(Plain(), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(copy.data()), std::streamsize(copy.size()));
            out.close();
            if (out)
                orphans.insert(copiedIn);
            if (!Kept(there))
                orphans.erase(there);
            copiedIn = 0;
        }
        const bool saved = Finish(image, value, battery, note);
        if (saved && !disk.dead) {
            EXPECT_TRUE(Kept(value)) << note;
        }
        // One backup generation: the save the session went on from, under
        // whichever name it stood, is in some file after it (two namesakes
        // saving at once share the one backup name: not checked then).
        if (kind == Kind::Battery && disk.fault != Fault::Interleave && start != 0 && latest.count(image) &&
            start == latest[image]) {
            EXPECT_TRUE(Kept(start)) << "the save " << int(start) << " this session replaced is lost; told: " << note;
        }
        if (Kept(value))
            latest[image] = value;
    }

    // Every image's latest is in some file, and so is every save whose
    // image can no longer be told (the world took its record away).
    void CheckKept()
    {
        for (const auto &[image, value] : latest)
            EXPECT_TRUE(Kept(value)) << "the latest save of image " << image << " (" << int(value) << ") is lost";
        for (uint8_t value : orphans)
            EXPECT_TRUE(Kept(value)) << "the save " << int(value) << ", of a game file no longer known, is lost";
    }

    // The image whose latest save stands at the plain name alone (no own
    // file holds it): after the world takes that save's record or moves the
    // save, it is no image's latest, only a save that must stay (kept);
    // after the world writes over it, it is gone by the world's hand.
    void Orphan(bool kept = true)
    {
        const uint8_t there = ValueOf(ReadAll(Plain()));
        for (auto it = latest.begin(); it != latest.end();) {
            const fs::path own = BatteryFile::ImageSaveName(Plain().string(), CrcOf(it->first));
            if (it->second == there && ValueOf(ReadAll(own)) != there) {
                if (kept)
                    orphans.insert(it->second);
                it = latest.erase(it);
            } else {
                ++it;
            }
        }
    }

    // One move of the world between sessions.
    void Move(char move)
    {
        const fs::path plain = Plain();
        const std::string record = BatteryFile::RecordName(plain.string());
        auto touch = [&](const fs::path &path, long shift) {
            struct timespec times[2];
            clock_gettime(CLOCK_REALTIME, &times[0]);
            times[0].tv_sec += shift;
            times[1] = times[0];
            utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        };
        auto moveAway = [&] {
            // The world puts the save elsewhere in the folder first.
            Orphan();
            std::error_code error;
            fs::rename(plain, folder / ("moved away " + std::to_string(next)), error);
        };
        switch (move) {
        case '+': // every file's time later, the plain save's most
        case '-': // or earlier
            for (const auto &entry : fs::directory_iterator(folder))
                touch(entry.path(), move == '+' ? 3600 : -3600);
            touch(plain, move == '+' ? 7200 : -7200);
            break;
        case 'r': // the record deleted
            Orphan();
            fs::remove(record);
            break;
        case 'o': // the plain save made read-only, and writable again
            chmod(plain.c_str(), 0444);
            break;
        case 'w':
            chmod(plain.c_str(), 0644);
            break;
        case 'p': // a pipe, a folder or a dangling link in its place
            moveAway();
            mkfifo(plain.c_str(), 0644);
            break;
        case 'd':
            moveAway();
            fs::create_directory(plain);
            break;
        case 'l':
            moveAway();
            fs::create_symlink(folder / "nowhere", plain);
            break;
        case 'x': // and gone again
            fs::remove(plain);
            break;
        }
    }

    // Plays the images in turn; session `faulty` (from 0) meets the disk's
    // fault. Returns the steps that session took.
    int Play(const std::string &images, size_t faulty, Fault fault, int at)
    {
        Clean();
        latest.clear();
        orphans.clear();
        next = 1;
        disk = Disk();
        for (size_t s = 0, session = 0; s < images.size(); ++s) {
            if (images[s] == '*') {
                copiedIn = uint8_t(200 + s);
                continue;
            }
            if (images[s] < 'a' || images[s] > 'c') {
                Move(images[s]);
                CheckKept();
                continue;
            }
            const bool isFaulty = session++ == faulty;
            if (isFaulty) {
                disk.fault = fault;
                disk.at = at;
                Zorvan::SetFileStepHook([this](Zorvan::FileStep, const std::string &) { return disk.Step(); });
            }
            if (isFaulty && fault == Fault::Interleave) {
                // The namesake's whole session runs while this one is open.
                const char other = images[s] == 'a' ? 'b' : 'a';
                disk.between = [this, other] { Session(other); };
                if (at == 0)
                    Interleaved(images[s], [&] { Session(other); });
                else
                    Session(images[s]);
            } else {
                Session(images[s]);
            }
            Zorvan::SetFileStepHook(nullptr);
            CheckKept();
            if (testing::Test::HasFailure())
                return disk.steps;
        }
        return disk.steps;
    }

    // A session whose namesake runs whole between its start and its save.
    void Interleaved(char image, const std::function<void()> &other)
    {
        const uint8_t value = uint8_t(next++);
        BatteryFile battery;
        std::string note;
        const uint8_t start = Start(image, note, battery);
        if (latest.count(image)) {
            EXPECT_EQ(start, latest[image]) << note;
        }
        disk.inside = true;
        other();
        disk.inside = false;
        EXPECT_TRUE(Finish(image, value, battery, note)) << note;
        if (Kept(value))
            latest[image] = value;
    }

    Kind kind = Kind::Battery;
    fs::path root, folder;
    Disk disk;
    std::map<char, uint8_t> latest;
    std::set<uint8_t> orphans;
    // A save copied in at the plain name while the session under test runs
    // (0: none), between its start and its save.
    uint8_t copiedIn = 0;
    int next = 1;
};

TEST_F(SaveFaultsTest, AFailureOrAKillAtAnyStepNeverCostsASave)
{
    const char *const sequences[] = {"ababa", "abba", "abcabc"};
    int runs = 0, points = 0;
    for (Kind k : {Kind::Battery, Kind::State}) {
        kind = k;
        for (const std::string images : sequences) {
            for (size_t s = 0; s < images.size(); ++s) {
                // The steps the session takes when nothing goes wrong.
                const int steps = Play(images, s, Fault::None, -1);
                ASSERT_GT(steps, 0);
                for (int at = 1; at <= steps; ++at) {
                    ++points;
                    for (Fault fault : {Fault::Fail, Fault::Kill}) {
                        SCOPED_TRACE(std::string(k == Kind::Battery ? "battery files" : "states") + ", " + images +
                                     ", session " + std::to_string(s + 1) + ", step " + std::to_string(at) +
                                     (fault == Fault::Fail ? " fails" : " is killed"));
                        ++runs;
                        Play(images, s, fault, at);
                        if (testing::Test::HasFailure())
                            return;
                    }
                }
            }
        }
    }
    std::cout << "[ NOTE     ] " << runs << " runs: 3 sequences of sessions, a failure and a kill at each of " << points
              << " steps, battery files and states\n";
}

TEST_F(SaveFaultsTest, TheWorldsMovesBetweenSessionsNeverCostASave)
{
    // Sessions a, b, c; between them the world's moves: '+' / '-' every
    // file's time later / earlier (the plain save's most), 'r' the record
    // deleted, '*' a save copied in over the plain one while the next
    // session runs, 'o' / 'w' the plain save read-only / writable again,
    // 'p' / 'd' / 'l' a pipe / a folder / a dangling link in its place and
    // 'x' that gone again.
    const char *const sequences[] = {
        "ab+ab-aba", "ab-a+ba",  "abrab",    "arbab",    "abra*ab", "a*aba",    "aboabwab",
        "aoaawba",   "abpabxab", "abdabxab", "ablabxab", "alaxaba", "abo*awab",
    };
    kind = Kind::Battery;
    int runs = 0, points = 0;
    for (const std::string images : sequences) {
        const size_t sessions =
            size_t(std::count_if(images.begin(), images.end(), [](char c) { return c >= 'a' && c <= 'c'; }));
        for (size_t s = 0; s < sessions; ++s) {
            SCOPED_TRACE(images + ", session " + std::to_string(s + 1) + " without a fault");
            const int steps = Play(images, s, Fault::None, -1);
            if (testing::Test::HasFailure())
                return;
            for (int at = 1; at <= steps; ++at) {
                ++points;
                for (Fault fault : {Fault::Fail, Fault::Kill}) {
                    SCOPED_TRACE(images + ", session " + std::to_string(s + 1) + ", step " + std::to_string(at) +
                                 (fault == Fault::Fail ? " fails" : " is killed"));
                    ++runs;
                    Play(images, s, fault, at);
                    if (testing::Test::HasFailure())
                        return;
                }
            }
        }
    }
    std::cout << "[ NOTE     ] " << runs << " runs: " << std::size(sequences)
              << " sequences of sessions and the world's moves, a failure and a kill at each of " << points
              << " steps\n";
}

TEST_F(SaveFaultsTest, TwoNamesakesAtOnceNeverCostASave)
{
    int runs = 0;
    for (Kind k : {Kind::Battery, Kind::State}) {
        kind = k;
        // a and b have saved; a's third session is open while b's runs whole
        // before a's save or between any two of its steps; then each goes on.
        const std::string images = "abaaba";
        const int steps = Play(images, 2, Fault::None, -1);
        for (int at = 0; at <= steps; ++at) {
            SCOPED_TRACE(std::string(k == Kind::Battery ? "battery files" : "states") + ", the other session at step " +
                         std::to_string(at));
            ++runs;
            Play(images, 2, Fault::Interleave, at);
            if (testing::Test::HasFailure())
                return;
        }
    }
    std::cout << "[ NOTE     ] " << runs << " runs of two sessions at once\n";
}

} // namespace
} // namespace ConsoleFiles::Test
