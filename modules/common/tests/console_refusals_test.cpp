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
