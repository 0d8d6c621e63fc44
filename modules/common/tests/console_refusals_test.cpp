// The three console plug-ins side by side, as the engine runs them: each
// file that is no game image, and each saved state that cannot be loaded,
// with the reason the user reads. One fault reads the same on every
// console; where a console has no such fault (no header that names the
// image's size) the file starts.
#include "modules/common/tests/ConsolePlugins.h"
#include "tools/testsupport/TestGzip.h"
#include "tools/testsupport/TestZip.h"

#include <functional>

namespace ConsoleGlue::Test {
namespace {

char const *const Starts = nullptr;

class ConsoleRefusalsTest : public ConsolePluginsTest {
protected:
    // Runs the file; the reason noted for the box when it is refused, or
    // null when it starts (the game is shut down again).
    char const *Refusal(fs::path const &path)
    {
        if (engine->RunFile(Wide(path))) {
            engine->Shutdown();
            return Starts;
        }
        m_refusal = Narrow(engine->GetRefusal());
        return m_refusal.c_str();
    }

    fs::path Image(Plugin const &console, std::string const &name, std::string const &bytes)
    {
        fs::path const path = root / "games" / (name + console.extension);
        WriteFile(path, bytes);
        return path;
    }

    std::string m_refusal;
};

// What a careless download, a copy cut short or a file of another kind
// gives each console: the reason in the box, the same words on each.
TEST_F(ConsoleRefusalsTest, ImagesAreRefusedInOneVoice)
{
    // Each case writes its file into a folder of its own, named for the
    // console (by its extension) or as a zip archive.
    using Make = std::function<fs::path(Plugin const &, fs::path const &folder)>;
    auto file = [](std::string const &bytes) -> Make {
        return [bytes](Plugin const &console, fs::path const &folder) {
            fs::path const path = folder / (std::string("game") + console.extension);
            WriteFile(path, bytes);
            return path;
        };
    };
    struct Case {
        char const *what;
        Make make;
        std::array<char const *, 3> reason; // Z80, 6502, handheld
    } const cases[] = {
        {"an empty file", file(""), {"The file is empty", "The file is empty", "The file is empty"}},
        {"one NUL byte", file(std::string(1, '\0')),
         {"The file is too small to be a game image of this console",
          "The file is too small to be a game image of this console",
          "The file is too small to be a game image of this console"}},
        {"one letter", file("X"),
         {"The file is text, not a game image", "The file is text, not a game image",
          "The file is text, not a game image"}},
        {"a web page saved under a game's name", file("<html><body>404 Not Found</body></html>\n"),
         {"The file is text, not a game image", "The file is text, not a game image",
          "The file is text, not a game image"}},
        // 3 GB, sparse: refused by its size, never read.
        {"larger than any game",
         [](Plugin const &console, fs::path const &folder) {
             fs::path const path = folder / (std::string("game") + console.extension);
             WriteFile(path, "");
             fs::resize_file(path, uintmax_t(3) << 30);
             return path;
         },
         {"The file is larger than any game image of this console",
          "The file is larger than any game image of this console",
          "The file is larger than any game image of this console"}},
        {"a zip whose game fails its check",
         [](Plugin const &console, fs::path const &folder) {
             fs::path const path = folder / "game.zip";
             WriteZip(path, {{std::string("game") + console.extension, console.game(false)}});
             SpoilZipChecksums(path);
             return path;
         },
         {"The zip archive is damaged", "The zip archive is damaged", "The zip archive is damaged"}},
        // Only the 6502 image names its size (in pages) and its console;
        // the handheld knows it for another console's.
        {"a header naming two program pages, with one",
         file(std::string("NES\x1A\x02\x01", 6) + std::string(10, '\0') + std::string(0x4000, '\0')),
         {Starts, "The image is cut short: pages of the game are missing",
          "The file is not a game image of this console"}},
        {"16 KB of zeros", file(std::string(0x4000, '\0')),
         {Starts, "The file is not a game image of this console", Starts}},
    };
    int n = 0;
    for (Case const &c : cases) {
        for (size_t i = 0; i < kPlugins.size(); ++i) {
            SCOPED_TRACE(std::string(c.what) + ", " + kPlugins[i].extension);
            fs::path const folder = root / "images" / std::to_string(n++);
            fs::create_directories(folder);
            char const *const reason = Refusal(c.make(kPlugins[i], folder));
            if (c.reason[i] == Starts)
                EXPECT_EQ(reason, Starts) << reason;
            else
                EXPECT_STREQ(reason, c.reason[i]);
        }
    }
    // The box tells the user; nothing else was shown.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// Archives and gzip as users pack games: each console takes its own game
// from an archive whatever else the archive holds and in whatever order,
// and the one console that reads gzip tells another console's image for
// what it is, plain, gzipped or zipped.
TEST_F(ConsoleRefusalsTest, EachConsoleTakesOnlyItsOwnGameFromArchivesAndGzip)
{
    // Each console's game, made of bytes that do not compress (so a member
    // cut short loses some of them), the Z80 game with its cartridge
    // header.
    auto game = [](size_t i) {
        std::string image = kPlugins[i].game(false);
        uint32_t x = 99;
        for (size_t at = 16; at < image.size(); ++at) {
            x = x * 1103515245u + 12345u;
            image[at] = char(x >> 24);
        }
        if (i == 0)
            image.replace(0x7FF0, 8, "TMR SEGA");
        return image;
    };
    auto zip = [](fs::path const &path, std::vector<std::pair<std::string, std::string>> const &members) {
        WriteZip(path, members);
        return path;
    };
    std::string const note = "My notes on the game: the third level has a secret door.\n";
    using Make = std::function<fs::path(size_t i, std::string const &ext, fs::path const &folder)>;
    char const *const another = "The file is not a game image of this console";
    char const *const noGame = "The zip archive holds no game image of this console";
    struct Case {
        char const *what;
        Make make;
        std::array<char const *, 3> reason; // Z80, 6502, handheld
    } const cases[] = {
        {"a note whose name holds the extension, then the game",
         [&](size_t i, std::string const &ext, fs::path const &folder) {
             return zip(folder / "game.zip", {{"notes" + ext + ".txt", note}, {"game" + ext, game(i)}});
         },
         {Starts, Starts, Starts}},
        {"the game, then the note",
         [&](size_t i, std::string const &ext, fs::path const &folder) {
             return zip(folder / "game.zip", {{"game" + ext, game(i)}, {"notes" + ext + ".txt", note}});
         },
         {Starts, Starts, Starts}},
        {"a name climbing out of the archive, then the game",
         [&](size_t i, std::string const &ext, fs::path const &folder) {
             return zip(folder / "game.zip", {{"../other" + ext, game(i)}, {"game" + ext, game(i)}});
         },
         {Starts, Starts, Starts}},
        {"only a name climbing out of the archive",
         [&](size_t i, std::string const &ext, fs::path const &folder) {
             return zip(folder / "game.zip", {{"../game" + ext, game(i)}});
         },
         {noGame, noGame, noGame}},
        {"a zip inside the zip",
         [&](size_t i, std::string const &ext, fs::path const &folder) {
             zip(folder / "inner.zip", {{"game" + ext, game(i)}});
             return zip(folder / "game.zip", {{"game" + ext, Contents(folder / "inner.zip")}});
         },
         {noGame, noGame, noGame}},
        {"the game cut short in the archive",
         [&](size_t i, std::string const &ext, fs::path const &folder) {
             std::string bytes = Contents(zip(folder / "game.zip", {{"game" + ext, game(i)}}));
             // Drops the last bytes of the member's data; the member list
             // stays, moved up, and the end record says where.
             size_t const end = bytes.size() - 22, cut = 64;
             uint32_t directory = 0;
             for (int b = 3; b >= 0; --b)
                 directory = directory << 8 | uint8_t(bytes[end + 16 + b]);
             bytes.erase(directory - cut, cut);
             for (int b = 0; b < 4; ++b)
                 bytes[end - cut + 16 + b] = char((directory - cut) >> (8 * b));
             WriteFile(folder / "game.zip", bytes);
             return folder / "game.zip";
         },
         {"The zip archive is damaged", "The zip archive is damaged", "The zip archive is damaged"}},
        // Only the handheld reads gzip (".gz"): it takes its own game so and
        // knows the others' for theirs.
        {"each console's game, gzipped",
         [&](size_t i, std::string const &ext, fs::path const &folder) {
             fs::path const path = folder / ("game" + ext + ".gz");
             WriteFile(path, GzipBytes(game(i)));
             return path;
         },
         {another, another, Starts}},
        {"each console's game, gzipped in a zip archive",
         [&](size_t i, std::string const &ext, fs::path const &folder) {
             return zip(folder / "game.zip", {{"game" + ext + ".gz", GzipBytes(game(i))}});
         },
         {another, another, Starts}},
        {"each console's game named as a handheld game",
         [&](size_t i, std::string const &, fs::path const &folder) {
             fs::path const path = folder / "game.gba";
             WriteFile(path, game(i));
             return path;
         },
         {another, another, Starts}},
    };
    int n = 0;
    for (Case const &c : cases) {
        for (size_t i = 0; i < kPlugins.size(); ++i) {
            SCOPED_TRACE(std::string(c.what) + ", " + kPlugins[i].extension);
            fs::path const folder = root / "archives" / std::to_string(n++);
            fs::create_directories(folder);
            char const *const reason = Refusal(c.make(i, kPlugins[i].extension, folder));
            if (c.reason[i] == Starts)
                EXPECT_EQ(reason, Starts) << reason << "\n" << Console();
            else
                EXPECT_STREQ(reason, c.reason[i]);
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// A state slot holding a file the running game cannot load: one message
// naming the slot, the file and the reason, the same reason on each
// console; the game runs on.
TEST_F(ConsoleRefusalsTest, StatesAreRefusedInOneVoice)
{
    // Each console's states of two games (slot 1) as the console wrote
    // them, and the first one's bytes inside the compression.
    std::array<std::string, 3> own, another, inside;
    std::array<fs::path, 3> game;
    auto saveState = [&](Plugin const &console, char const *name, bool other) {
        fs::path const path = Image(console, name, console.game(other));
        EXPECT_TRUE(engine->RunFile(Wide(path))) << Console();
        EXPECT_TRUE(engine->GetActiveModule()->RunFrame());
        EXPECT_TRUE(engine->GetActiveModule()->SaveState(1));
        std::string const saved = Contents(Narrow(engine->GetActiveModule()->GetStateName(1)));
        engine->Shutdown();
        return saved;
    };
    for (size_t i = 0; i < kPlugins.size(); ++i) {
        Plugin const &console = kPlugins[i];
        own[i] = saveState(console, "game", false);
        another[i] = saveState(console, "another", true);
        inside[i] = console.gzipStates ? GunzipBytes(own[i]) : own[i];
        ASSERT_GT(inside[i].size(), 16u);
        game[i] = root / "games" / (std::string("game") + console.extension);
    }
    // Bytes inside console i's compression, as it writes them.
    auto pack = [](size_t i, std::string const &bytes) { return kPlugins[i].gzipStates ? GzipBytes(bytes) : bytes; };

    struct Case {
        char const *what;
        std::function<std::string(size_t i)> file; // the slot's file for console i
        char const *reason;
    } const cases[] = {
        {"empty", [](size_t) { return std::string(); }, "The state file is empty"},
        {"one byte longer", [&](size_t i) { return pack(i, inside[i] + '\0'); }, "The state file has the wrong length"},
        {"one byte shorter", [&](size_t i) { return pack(i, inside[i].substr(0, inside[i].size() - 1)); },
         "The state file has the wrong length"},
        {"saved with another game", [&](size_t i) { return another[i]; }, "The state was saved with another game"},
        {"saved by the next console", [&](size_t i) { return own[(i + 1) % 3]; },
         "The file is not a saved state of this console"},
        {"its cartridge mark damaged",
         [&](size_t i) {
             std::string bytes = inside[i];
             bytes[12] = 2;
             return pack(i, bytes);
         },
         "The state file is damaged"},
    };
    for (size_t i = 0; i < kPlugins.size(); ++i) {
        ASSERT_TRUE(engine->RunFile(Wide(game[i]))) << Console();
        ZorvanEngine::Module &module = *engine->GetActiveModule();
        std::string const slot = Narrow(module.GetStateName(2));
        for (Case const &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + kPlugins[i].extension);
            WriteFile(slot, c.file(i));
            messages.clear();
            EXPECT_FALSE(module.LoadState(2));
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "Saved game 2 was not loaded from " + slot + ". " + c.reason + ".");
            EXPECT_TRUE(module.RunFrame());
        }
        engine->Shutdown();
    }
}

} // namespace
} // namespace ConsoleGlue::Test
