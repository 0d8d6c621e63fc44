// State slot 1 of two images of one file name, X and Y (from folders of
// their own), on each of the three consoles as the engine runs them: the
// images save and load in turn, and after each step the save folder is
// written out in a short form and compared:
//   slot=Y1  the plain slot "<game>-1.state" holds Y's first state
//   X=X1     X's state kept under X's name "<game>.<X's CRC>-1.state"
//   slot=old a state without a record of its image (the test took it out)
//   X=folder a folder stands at X's kept name
// Any other name shows as itself (a temporary file left behind, say).
#include "common/zorvan/SafeFile.h"
#include "modules/common/StateSlots.h"
#include "modules/common/tests/ConsolePlugins.h"
#include "tools/testsupport/TestGzip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace ConsoleGlue::Test {
namespace {

enum class Do {
    Save,
    SaveJammed, // a save whose write fails: its temporary names are taken
    Load,
    Unrecord, // the test takes the record out of the plain slot's state
    Remove,   // the user removes the plain slot's file
    Block,    // a folder is put at the kept name of the step's image
    Unblock,  // and taken away again
};

struct Step {
    char image; // the image that runs; for Block and Unblock, whose name
    Do what;
    bool result;       // what SaveState or LoadState returns
    bool has;          // HasState(1) of the running image afterwards
    const char *after; // the save folder afterwards
    const char *told;  // a piece of what the user hears; "" nothing
};

struct Case {
    const char *name;
    size_t nameLength; // of the images' file name; 0: "game" and the extension
    std::vector<Step> steps;
};

const Case kCases[] = {
    // Each image loads its own state; another image's is kept under its
    // image's name before anything replaces it, and the user hears of it.
    {"two images saving and loading in turn",
     0,
     {
         {'X', Do::Save, true, true, "slot=X1", ""},
         // Y has no state of its own: the slot shows empty for it, and
         // refuses X's, as it always did.
         {'Y', Do::Load, false, false, "slot=X1", "The state was saved with another game"},
         {'Y', Do::Save, true, true, "slot=Y1 X=X1", "held a state of another game file"},
         {'X', Do::Load, true, true, "slot=Y1 X=X1", ""},
         {'Y', Do::Load, true, true, "slot=Y1 X=X1", ""},
         // X's kept state is older than the one it writes now, and goes.
         {'X', Do::Save, true, true, "slot=X2 Y=Y1", "held a state of another game file"},
         {'Y', Do::Load, true, true, "slot=X2 Y=Y1", ""},
         {'X', Do::Load, true, true, "slot=X2 Y=Y1", ""},
         {'Y', Do::Save, true, true, "slot=Y2 X=X2", "held a state of another game file"},
         {'Y', Do::Save, true, true, "slot=Y3 X=X2", ""},
         {'X', Do::Load, true, true, "slot=Y3 X=X2", ""},
     }},
    // An image whose kept state is all that is left still has it.
    {"the plain slot removed",
     0,
     {
         {'X', Do::Save, true, true, "slot=X1", ""},
         {'Y', Do::Save, true, true, "slot=Y1 X=X1", "held a state of another game file"},
         {'Y', Do::Remove, true, false, "X=X1", ""},
         {'X', Do::Load, true, true, "X=X1", ""},
         {'X', Do::Save, true, true, "slot=X2", ""},
     }},
    // A state without a record of its image loads, and is replaced, as any
    // state always was: never kept aside or refused for the lack of one.
    {"a state without a record",
     0,
     {
         {'X', Do::Save, true, true, "slot=X1", ""},
         {'X', Do::Unrecord, true, true, "slot=old", ""},
         {'X', Do::Load, true, true, "slot=old", ""},
         {'Y', Do::Save, true, true, "slot=Y1", ""},
         {'X', Do::Load, false, false, "slot=Y1", "The state was saved with another game"},
     }},
    // A state that cannot be kept is not replaced: the new state stays
    // under its image's own name, where that image loads it, and the user
    // hears why.
    {"a keeping that fails",
     0,
     {
         {'X', Do::Save, true, true, "slot=X1", ""},
         {'X', Do::Block, true, true, "slot=X1 X=folder", ""},
         {'Y', Do::Save, false, true, "slot=X1 X=folder Y=Y1", "could not first be kept as"},
         {'Y', Do::Load, true, true, "slot=X1 X=folder Y=Y1", ""},
         {'X', Do::Unblock, true, true, "slot=X1 Y=Y1", ""},
         {'Y', Do::Save, true, true, "slot=Y2 X=X1", "held a state of another game file"},
         {'X', Do::Load, true, true, "slot=Y2 X=X1", ""},
     }},
    // Where nothing can be written at an image's own name, its state goes
    // to the slot, and loads from there.
    {"a folder at an image's own name",
     0,
     {
         {'X', Do::Save, true, true, "slot=X1", ""},
         {'X', Do::Block, true, true, "slot=X1 X=folder", ""},
         {'X', Do::Save, true, true, "slot=X2 X=folder", ""},
         {'X', Do::Load, true, true, "slot=X2 X=folder", ""},
     }},
    // A slot whose file cannot be replaced leaves it as it was; the state
    // stays under its image's own name, and the user hears of the keeping
    // of the other's state when it is made for good.
    {"a slot that cannot be replaced",
     0,
     {
         {'X', Do::Save, true, true, "slot=X1", ""},
         {'Y', Do::SaveJammed, false, true, "slot=X1 Y=Y1", "is kept as"},
         {'Y', Do::Load, true, true, "slot=X1 Y=Y1", ""},
         {'Y', Do::Save, true, true, "slot=Y2 X=X1", "held a state of another game file"},
     }},
    // The kept name of a name near the limit is shortened like the others,
    // the same way each time.
    {"a 250-byte file name",
     250,
     {
         {'X', Do::Save, true, true, "slot=X1", ""},
         {'Y', Do::Save, true, true, "slot=Y1 X=X1", "held a state of another game file"},
         {'X', Do::Load, true, true, "slot=Y1 X=X1", ""},
         {'X', Do::Save, true, true, "slot=X2 Y=Y1", "held a state of another game file"},
         {'Y', Do::Load, true, true, "slot=X2 Y=Y1", ""},
     }},
};

class StateSlotsTest : public ConsolePluginsTest {
protected:
    // The image's CRC-32 as its state's header records it (bytes 8-11).
    static uint32_t RecordedImage(Plugin const &console, std::string const &file)
    {
        std::string const header = console.gzipStates ? GunzipBytes(file, 16) : file.substr(0, 16);
        EXPECT_EQ(header.size(), 16u);
        EXPECT_EQ(header[12], 1) << "the state records its image";
        uint32_t crc = 0;
        for (int i = 3; i >= 0 && header.size() == 16; --i)
            crc = crc << 8 | uint8_t(header[8 + i]);
        return crc;
    }

    // The folder of the plain slot in the short form above.
    std::string Describe(fs::path const &slot) const
    {
        auto label = [&](fs::path const &path) -> std::string {
            if (fs::is_directory(path))
                return "folder";
            auto const found = labels.find(Contents(path));
            return found == labels.end() ? "?" : found->second;
        };
        std::string text;
        auto add = [&](std::string const &token) { text.append(text.empty() ? "" : " ").append(token); };
        if (fs::exists(slot))
            add("slot=" + label(slot));
        std::vector<fs::path> known = {slot};
        for (auto const &[image, crc] : crcs) {
            known.push_back(ConsoleFiles::ImageStateName(slot.string(), crc));
            if (fs::exists(known.back()))
                add(std::string(1, image) + "=" + label(known.back()));
        }
        std::vector<std::string> others;
        for (auto const &entry : fs::directory_iterator(slot.parent_path())) {
            std::string const name = entry.path().filename().string();
            if (name.size() > Zorvan::LongestName)
                others.push_back("too-long:" + name);
            else if (std::find(known.begin(), known.end(), entry.path()) == known.end() &&
                     (name.ends_with(".state") || name.ends_with(".tmp")))
                others.push_back(name);
        }
        std::sort(others.begin(), others.end());
        for (std::string const &other : others)
            add(other);
        return text;
    }

    // Runs the steps of the case on the console's images.
    void Play(Plugin const &console, Case const &c, fs::path const &folder)
    {
        std::string const stem = c.nameLength ? std::string(c.nameLength - std::strlen(console.extension), 'g')
                                              : std::string("game");
        std::map<char, fs::path> const images = {{'X', folder / "x" / (stem + console.extension)},
                                                 {'Y', folder / "y" / (stem + console.extension)}};
        WriteFile(images.at('X'), console.game(false));
        WriteFile(images.at('Y'), console.game(true));
        std::map<char, int> saves;
        char running = 0;
        fs::path slot;
        int n = 0;
        for (Step const &s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++n) + ", image " + s.image);
            char const runs = s.what == Do::Block || s.what == Do::Unblock ? running : s.image;
            if (runs != running) {
                engine->Shutdown();
                ASSERT_TRUE(engine->RunFile(Wide(images.at(runs)))) << Console();
                // Frames as fast as they run.
                engine->GetActiveModule()->GetSettings().Set(L"FrameSync", false, false);
                engine->GetActiveModule()->UpdateSettings();
                running = runs;
                slot = Narrow(engine->GetActiveModule()->GetStateName(1));
            }
            ZorvanEngine::Module &module = *engine->GetActiveModule();
            // Frames before a save, as many as the step's number, so that
            // no two states are the same.
            for (int frame = 0; frame < (s.what == Do::Save ? n : 1); ++frame)
                ASSERT_TRUE(module.RunFrame());
            messages.clear();
            switch (s.what) {
            case Do::SaveJammed:
            case Do::Save: {
                std::vector<fs::path> taken;
                for (unsigned ahead = 0; s.what == Do::SaveJammed && ahead < 8; ++ahead)
                    taken.push_back(Zorvan::NextTemporaryNameOf(slot.string(), ahead));
                for (fs::path const &name : taken)
                    fs::create_directory(name);
                EXPECT_EQ(module.SaveState(1), s.result);
                for (fs::path const &name : taken)
                    fs::remove(name);
                // The state just written: in the slot, or under the image's
                // own name when it could not be put there.
                for (auto const &entry : fs::directory_iterator(slot.parent_path())) {
                    if (entry.is_directory() || entry.path().extension() != ".state" || labels.count(Contents(entry.path())))
                        continue;
                    std::string const saved = Contents(entry.path());
                    labels[saved] = std::string(1, s.image) + std::to_string(++saves[s.image]);
                    crcs[s.image] = RecordedImage(console, saved);
                }
                break;
            }
            case Do::Load:
                EXPECT_EQ(module.LoadState(1), s.result);
                EXPECT_TRUE(module.RunFrame());
                break;
            case Do::Unrecord: {
                std::string const file = Contents(slot);
                std::string inside = console.gzipStates ? GunzipBytes(file) : file;
                std::fill(inside.begin() + 8, inside.begin() + 13, '\0');
                std::string const old = console.gzipStates ? GzipBytes(inside) : inside;
                WriteFile(slot, old);
                labels[old] = "old";
                break;
            }
            case Do::Remove: fs::remove(slot); break;
            case Do::Block: fs::create_directory(ConsoleFiles::ImageStateName(slot.string(), crcs.at(s.image))); break;
            case Do::Unblock: fs::remove(ConsoleFiles::ImageStateName(slot.string(), crcs.at(s.image))); break;
            }
            module.CheckState();
            EXPECT_EQ(module.HasState(1), s.has);
            EXPECT_EQ(Describe(slot), s.after);
            std::string told;
            for (std::string const &message : messages)
                told += message + "\n";
            if (*s.told) {
                EXPECT_NE(told.find(s.told), std::string::npos) << told;
            } else {
                EXPECT_EQ(told, "");
            }
        }
        engine->Shutdown();
    }

    std::map<std::string, std::string> labels; // a state file's bytes: its label
    std::map<char, uint32_t> crcs;               // each image's CRC-32, once it saved
};

TEST_F(StateSlotsTest, NoImageCostsAnotherOfTheSameNameItsState)
{
    int n = 0;
    for (Case const &c : kCases) {
        for (Plugin const &console : kPlugins) {
            SCOPED_TRACE(std::string(c.name) + ", " + console.extension);
            labels.clear();
            crcs.clear();
            fs::remove_all(Documents() / "Saved Game Files");
            Play(console, c, root / "games" / std::to_string(n++));
        }
    }
}

// What the user reads, and the names the files are kept under, as the
// README tells them.
TEST_F(StateSlotsTest, TheUserIsToldTheNamesOfAStateKeptAside)
{
    Plugin const &console = kPlugins[0];
    for (bool another : {false, true}) {
        fs::path const image = root / (another ? "y" : "x") / (std::string("game") + console.extension);
        WriteFile(image, console.game(another));
        ASSERT_TRUE(engine->RunFile(Wide(image))) << Console();
        ASSERT_TRUE(engine->GetActiveModule()->RunFrame());
        messages.clear();
        ASSERT_TRUE(engine->GetActiveModule()->SaveState(1));
    }
    std::string const slot = Narrow(engine->GetActiveModule()->GetStateName(1));
    fs::path const folder = fs::path(slot).parent_path();
    ASSERT_EQ(messages.size(), 1u);
    std::string kept;
    for (auto const &entry : fs::directory_iterator(folder))
        if (entry.path().string() != slot && entry.path().string().ends_with("-1.state"))
            kept = entry.path().filename().string();
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", unsigned(RecordedImage(console, Contents(folder / kept))));
    EXPECT_EQ(kept, std::string("game.") + crc + "-1.state");
    // The folder once, then the file names.
    EXPECT_NE(messages[0].find("(in " + folder.string() + "): " + fs::path(slot).filename().string() +
                               " held a state of another game file of the same name; it is now kept as " + kept),
              std::string::npos)
        << messages[0];
}

} // namespace
} // namespace ConsoleGlue::Test
