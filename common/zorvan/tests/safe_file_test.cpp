// Whole-file writes that never lose the old file, bounded whole-file reads,
// damaged files kept aside without replacing an older one, backups taken
// only once the new file is in place, and names kept within the limit.
#include "common/zorvan/SafeFile.h"
#include "tools/testsupport/ImmutableFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Zorvan::Test {
namespace {

using QuintarTest::SetImmutable;

struct SafeFileTest : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        char name[] = "/tmp/safefileXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string Read(fs::path const &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<uint8_t> Bytes(std::string const &s) { return {s.begin(), s.end()}; }
    // Names in the folder that end in ".tmp": what a write left behind.
    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> left;
        for (auto const &entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".tmp")
                left.push_back(entry.path().filename().string());
        return left;
    }
};

// A process id that names no running program: a child that has exited.
pid_t GonePid()
{
    pid_t const child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(SafeFileTest, ReplacesWholeOrKeepsTheOldFile)
{
    fs::path const file = dir / "game.sav";
    ASSERT_TRUE(WriteFileReplacing(file.string(), Bytes("old contents")));
    ASSERT_TRUE(WriteFileReplacing(file.string(), Bytes("new")));
    EXPECT_EQ(Read(file), "new");
    EXPECT_TRUE(Temporaries().empty());

    // A folder that does not exist: nothing written, nothing left.
    EXPECT_FALSE(WriteFileReplacing((dir / "none" / "x.sav").string(), Bytes("data")));
    EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST_F(SafeFileTest, AWriteThatFillsTheDiskKeepsTheOldFile)
{
    fs::path const file = dir / "game.sav";
    ASSERT_TRUE(WriteFileReplacing(file.string(), Bytes("old contents")));
    pid_t child = fork();
    if (child == 0) {
        // A file-size limit makes the write fail part-way, as a full disk does.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<uint8_t> big(100000, 7);
        _exit(WriteFileReplacing(file.string(), big) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
    EXPECT_EQ(Read(file), "old contents");
    EXPECT_TRUE(Temporaries().empty());
}

// What a killed writer leaves at its temporary name: a part-written file, a
// read-only one, or a link someone put there. Start-up clears those of
// programs no longer running (never following a link) and leaves a running
// program's write, a folder and every other name alone. Each write makes a
// name of its own: something standing in its way fails that write only.
TEST_F(SafeFileTest, TemporaryFilesLeftBehindAreClearedOnlyWhenTheirWriterIsGone)
{
    fs::path const file = dir / "game.sav", outside = dir / "outside";
    std::ofstream(outside) << "not to be touched";
    std::string const gone = "game.sav." + std::to_string(GonePid()) + "-";
    struct Case {
        const char *name;
        void (*leave)(fs::path const &temp, fs::path const &outside);
    };
    const Case cases[] = {
        {"part-written file", [](fs::path const &t, fs::path const &) { std::ofstream(t) << "half a sa"; }},
        {"read-only file",
         [](fs::path const &t, fs::path const &) {
             std::ofstream(t) << "half";
             fs::permissions(t, fs::perms::owner_read);
         }},
        {"link to another file", [](fs::path const &t, fs::path const &o) { fs::create_symlink(o, t); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::path const temp = dir / (gone + std::to_string(n++) + ".tmp");
        c.leave(temp, outside);
        ASSERT_TRUE(WriteFileReplacing(file.string(), Bytes("saved")));
        EXPECT_EQ(Read(file), "saved");
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(RemoveLeftTemporaries(dir.string()), 1u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
        EXPECT_EQ(Read(outside), "not to be touched");
    }
    std::vector<std::string> const stay = {"game.sav." + std::to_string(getppid()) + "-4.tmp", "game.sav.tmp",
                                           "notes.tmp", "game.sav.x-1.tmp"};
    for (std::string const &name : stay)
        std::ofstream(dir / name) << "not ours to clear";
    fs::create_directory(dir / (gone + "9.tmp"));
    EXPECT_EQ(RemoveLeftTemporaries(dir.string()), 0u);
    for (std::string const &name : stay)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / (gone + "9.tmp")));

    // Something at the name the next write would use fails that write; the
    // one after has a name of its own.
    fs::create_directory(NextTemporaryNameOf(file.string()));
    EXPECT_FALSE(WriteFileReplacing(file.string(), Bytes("new")));
    EXPECT_EQ(Read(file), "saved");
    EXPECT_TRUE(WriteFileReplacing(file.string(), Bytes("newer")));
    EXPECT_EQ(Read(file), "newer");
}

// Beside a file in a folder that is not the program's own, only that
// file's temporaries of programs gone are cleared: a long name's too.
TEST_F(SafeFileTest, TheTemporariesOfOneFileAreClearedBesideIt)
{
    fs::path const file = dir / "real.save", longFile = dir / (std::string(250, 'r') + ".save");
    // Writers killed part way, as their writes named their files.
    for (fs::path const &path : {file, longFile}) {
        pid_t const child = fork();
        if (child == 0)
            _exit(std::ofstream(NextTemporaryNameOf(path.string())) << "half" ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string const gone = std::to_string(GonePid()), running = std::to_string(getppid());
    std::set<std::string> const stay = {"other.save." + gone + "-1.tmp", "real.save." + running + "-2.tmp",
                                        "real.save.tmp", "xreal.save." + gone + "-4.tmp"};
    for (std::string const &name : stay)
        std::ofstream(dir / name) << "not this file's";
    EXPECT_EQ(RemoveLeftTemporariesOf(file.string()) + RemoveLeftTemporariesOf(longFile.string()), 2u);
    std::set<std::string> left;
    for (auto const &entry : fs::directory_iterator(dir))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, stay);
}

// Two programs saving the same file over and over: each write is whole,
// none reports a failure, and the file is never seen empty or part-written.
TEST_F(SafeFileTest, TwoWritersOfOneFileNeverSpoilEachOther)
{
    fs::path const file = dir / "game-1.state";
    std::string const a(20000, 'a'), b(20000, 'b');
    ASSERT_TRUE(WriteFileReplacing(file.string(), Bytes(a)));
    pid_t const other = fork();
    if (other == 0) {
        for (int i = 0; i < 200; ++i)
            if (!WriteFileReplacing(file.string(), Bytes(b)))
                _exit(1);
        _exit(0);
    }
    int failures = 0, spoilt = 0;
    for (int i = 0; i < 200; ++i) {
        failures += !WriteFileReplacing(file.string(), Bytes(a));
        std::string const seen = Read(file);
        spoilt += seen != a && seen != b;
    }
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer saw a failure";
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(spoilt, 0);
    EXPECT_TRUE(Temporaries().empty());
}

// A rename that fails (a folder stands at the save's name) reports the
// failure, leaves what stands there as it was and no temporary file.
TEST_F(SafeFileTest, AFailedRenameKeepsWhatStandsThereAndLeavesNoTemporary)
{
    fs::path const file = dir / "game.sav";
    fs::create_directory(file);
    std::ofstream(file / "inside") << "kept";
    EXPECT_FALSE(WriteFileReplacing(file.string(), Bytes("new")));
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(Read(file / "inside"), "kept");
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(SafeFileTest, ReadsNeverPastTheLimit)
{
    fs::path const file = dir / "image.bin";
    std::ofstream(file, std::ios::binary) << std::string(1000, 'a');
    std::vector<uint8_t> out;

    struct Case { size_t limit; ReadResult result; size_t size; };
    for (Case c : {Case{1000, ReadResult::Ok, 1000}, Case{5000, ReadResult::Ok, 1000},
                   Case{999, ReadResult::TooLarge, 999}, Case{0, ReadResult::TooLarge, 0}}) {
        EXPECT_EQ(ReadFileBounded(file.string(), c.limit, out), c.result) << c.limit;
        EXPECT_EQ(out.size(), c.size) << c.limit;
    }
    EXPECT_EQ(ReadFileBounded((dir / "missing").string(), 10, out), ReadResult::Missing);
    EXPECT_EQ(ReadFileBounded(dir.string(), 10, out), ReadResult::NotAFile);
    EXPECT_TRUE(out.empty());
}

// A file kept under a second name stays at its own: the write that replaces
// it may still fail. Older kept files are never replaced.
TEST_F(SafeFileTest, DamagedFilesGetASecondNameWithoutReplacingOlderOnes)
{
    fs::path const file = dir / "game.sav";
    std::ofstream(file) << "first";
    EXPECT_EQ(LinkAsDamaged(file.string()), file.string() + ".damaged");
    EXPECT_EQ(Read(file), "first");
    ASSERT_TRUE(WriteFileReplacing(file.string(), Bytes("second")));
    EXPECT_EQ(LinkAsDamaged(file.string()), file.string() + ".damaged.1");
    EXPECT_EQ(Read(dir / "game.sav.damaged"), "first");
    EXPECT_EQ(Read(dir / "game.sav.damaged.1"), "second");
    EXPECT_EQ(LinkAsDamaged((dir / "missing").string()), "");
}

// The backup holds the file as it was, replaces an older backup whole, and
// the file itself is not touched.
TEST_F(SafeFileTest, ABackupKeepsTheFileAsItWas)
{
    fs::path const file = dir / "game.sav", backup = dir / "game.sav.bak";
    std::ofstream(backup) << "an older backup";
    std::ofstream(file) << "the save";
    ASSERT_TRUE(KeepBackup(file.string(), backup.string()));
    ASSERT_TRUE(WriteFileReplacing(file.string(), Bytes("the new save")));
    EXPECT_EQ(Read(backup), "the save");
    EXPECT_EQ(Read(file), "the new save");
    EXPECT_FALSE(KeepBackup((dir / "missing").string(), backup.string()));
    EXPECT_EQ(Read(backup), "the save");
    EXPECT_TRUE(Temporaries().empty());
}

// The backup is taken only once the new file is written whole: whatever
// keeps the new file from being written leaves the file and an older backup
// as they were, and a backup that cannot take its name leaves the old file
// in place. No temporary file is left either way.
TEST_F(SafeFileTest, ABackupIsTakenOnlyOnceTheNewFileIsInPlace)
{
    fs::path const file = dir / "game.sav", backup = dir / "game.sav.bak";
    struct Case {
        const char *name;
        bool hasFile;
        // Puts something in the way; false where that cannot be done here.
        bool (*spoil)(fs::path const &file, fs::path const &backup);
        WriteResult result;
        const char *fileAfter, *backupAfter; // "" missing
    } const cases[] = {
        {"nothing in the way", true, [](fs::path const &, fs::path const &) { return true; }, WriteResult::Written,
         "new", "old"},
        {"no file yet", false, [](fs::path const &, fs::path const &) { return true; }, WriteResult::Written, "new",
         "older"},
        {"the temporary name taken", true,
         [](fs::path const &f, fs::path const &) { return fs::create_directory(NextTemporaryNameOf(f.string())); },
         WriteResult::NotWritten, "old", "older"},
        // The backup takes its name before the new file takes the file's:
        // a file that refuses to be replaced has its backup all the same.
        {"the file immutable", true, [](fs::path const &f, fs::path const &) { return SetImmutable(f, true); },
         WriteResult::NotWritten, "old", "old"},
        {"a folder at the backup's name", true,
         [](fs::path const &, fs::path const &b) {
             fs::remove(b);
             return fs::create_directories(b / "in the way");
         },
         WriteResult::BackupNotMade, "old", ""},
        {"the backup already a second name of the file", true,
         [](fs::path const &f, fs::path const &b) {
             fs::remove(b);
             fs::create_hard_link(f, b);
             return true;
         },
         WriteResult::Written, "new", "old"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(backup) << "older";
        if (c.hasFile)
            std::ofstream(file) << "old";
        if (!c.spoil(file, backup)) {
            std::cout << "[ NOTE     ] " << c.name << ": cannot be made here; not checked\n";
            continue;
        }
        EXPECT_EQ(WriteFileKeepingBackup(file.string(), Bytes("new").data(), 3, 0644, backup.string()), c.result);
        SetImmutable(file, false);
        EXPECT_EQ(Read(file), c.fileAfter);
        if (*c.backupAfter) {
            EXPECT_EQ(Read(backup), c.backupAfter);
        } else {
            EXPECT_TRUE(fs::is_directory(backup / "in the way"));
        }
        std::vector<std::string> left;
        for (auto const &entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".tmp" && !entry.is_directory())
                left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>());
    }
}

// Names past the limit on one name are cut to it, always the same way,
// keeping their end and whole characters; names that fit stay as they are.
// The shortened names are pinned: saves already written under them must be
// found again, so the hash and the cut may never change.
TEST_F(SafeFileTest, LongNamesAreShortenedTheSameWayEveryTime)
{
    std::string const e = "\xC3\xA9"; // two bytes, one character
    auto repeat = [](std::string const &part, size_t times) {
        std::string text;
        while (times-- > 0)
            text += part;
        return text;
    };
    struct Case {
        std::string name;
        size_t keep;
        std::string expected; // the name as every earlier version made it
    } const cases[] = {
        {std::string(250, 'a') + ".save", 5, std::string(250, 'a') + ".save"},
        {std::string(251, 'a') + ".save", 5, std::string(241, 'a') + "~cc693549.save"},
        {std::string(240, 'a') + ".save.12345-67.tmp", 13, std::string(233, 'a') + "~ca797898.12345-67.tmp"},
        {std::string(300, 'b') + "-3.state", 8, std::string(238, 'b') + "~1c60dd8e-3.state"},
        // The cut falls inside a character: the whole character goes.
        {repeat(e, 150) + ".save", 5, repeat(e, 120) + "~4b38834c.save"},
        {std::string(260, 'c'), 400, "~9464b299" + std::string(246, 'c')}, // more kept than fits
    };
    for (Case const &c : cases) {
        std::string const path = "/saves/" + c.name;
        std::string const fitted = FitName(path, c.keep);
        SCOPED_TRACE(c.name.size());
        EXPECT_EQ(fitted, "/saves/" + c.expected);
        EXPECT_LE(c.expected.size(), LongestName);
        // A name that differs only in what was cut away gets another name.
        size_t const mark = c.expected.find('~');
        if (mark == std::string::npos)
            continue;
        std::string other = path;
        other[7 + mark] ^= 1;
        EXPECT_NE(FitName(other, c.keep), fitted);
    }
    EXPECT_EQ(NameWith("/s/game.save", ".bak"), "/s/game.save.bak");
    EXPECT_EQ(NameWith("/s/" + std::string(251, 'a') + ".save", ".bak"),
              "/s/" + std::string(237, 'a') + "~642717c5.save.bak");
}

// Only regular files are read: a named pipe with no writer is refused at
// once instead of holding the reader for good.
TEST_F(SafeFileTest, APipeIsRefusedWithoutWaiting)
{
    fs::path const pipe = dir / "game.sav";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::vector<uint8_t> out;
    EXPECT_EQ(ReadFileBounded(pipe.string(), 100, out), ReadResult::NotAFile);
}

} // namespace
} // namespace Zorvan::Test
