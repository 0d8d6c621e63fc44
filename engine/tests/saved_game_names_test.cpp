// Names of saved-state and battery files, the saved-game folder and the
// state-exists flags.
#include "engine/ModuleDesc.h"
#include "engine/tests/EngineSandbox.h"

#include <cstring>

namespace ZorvanEngine::Test {
namespace {

class SavedGameNamesTest : public Sandbox {
protected:
    void SetUp() override
    {
        Sandbox::SetUp();
        InstallModule("libTestModule.so", programFolder);
        MakeEngine().LoadModules();
        savedGames = root / "My Documents/Saved Game Files";
        fs::create_directories(savedGames);
        engine->GetSettings().Set(L"SavedGameRoot", Wide(savedGames), false);
        handheld.SetName(L"Tavrin (GameBoy Advance)");
    }

    // Runs the file with a module of the test's own that carries the
    // handheld's name.
    CallerModule &Run(fs::path const &file)
    {
        WriteFile(file, "rom");
        auto *module = new CallerModule;
        EXPECT_TRUE(engine->RunFile(Wide(file), module));
        module->SetDesc(&handheld);
        return *module;
    }

    fs::path savedGames;
    ZorvanEngine::ModuleDesc handheld;
};

TEST_F(SavedGameNamesTest, NamesAreBuiltFromRootModuleAndBaseName)
{
    CallerModule &module = Run(root / "Storage Card/Games/puzzle.qtm");
    fs::path const folder = savedGames / "Tavrin (GameBoy Advance)";
    EXPECT_EQ(Narrow(module.GetStateName(3)), (folder / "puzzle-3.state").string());
    EXPECT_EQ(Narrow(module.GetSaveName()), (folder / "puzzle.save").string());
    engine->Shutdown();
}

TEST_F(SavedGameNamesTest, BaseNameDropsOnlyTheLastExtension)
{
    struct Case {
        char const *file;
        char const *state;
    } const cases[] = {
        {"game.final.qtm", "game.final-1.state"},
        {"dotted.folder/plain.qtm", "plain-1.state"},
    };
    for (Case const &c : cases) {
        CallerModule &module = Run(root / "roms" / c.file);
        EXPECT_EQ(fs::path(Narrow(module.GetStateName(1))).filename().string(), c.state) << c.file;
    }
    engine->Shutdown();
}

TEST_F(SavedGameNamesTest, AFileNamedWithoutExtensionKeepsItsWholeName)
{
    // An archive found by its signature may have no extension; an empty
    // base name would give every such file the same state files.
    fs::path const bundle = root / "roms/bundle";
    WriteZip(bundle, {{"game.qtm", "rom"}});
    auto *module = new CallerModule;
    ASSERT_TRUE(engine->RunFile(Wide(bundle), module));
    module->SetDesc(&handheld);
    EXPECT_EQ(fs::path(Narrow(module->GetStateName(1))).filename().string(), "bundle-1.state");
    EXPECT_EQ(fs::path(Narrow(module->GetSaveName())).filename().string(), "bundle.save");
    engine->Shutdown();
}

// One game, one set of saves: a compressed file of the game shares the
// plain file's names (the image's own extension inside the compressed
// file's name goes too), and a name whose inner part is no image
// extension keeps it as before.
TEST_F(SavedGameNamesTest, ACompressedGameSharesThePlainGamesNames)
{
    auto *images = new ZorvanEngine::ExtensionSet;
    images->extensions.push_back(L".qtm");
    images->extensions.push_back(L".gz");
    handheld.GetExtensionSet().push_back(images);
    struct Case {
        const char *file;
        const char *save;
    } const cases[] = {
        {"puzzle.qtm", "puzzle.save"},     {"puzzle.zip", "puzzle.save"},         {"puzzle.qtm.zip", "puzzle.save"},
        {"puzzle.QTM.ZIP", "puzzle.save"}, {"game.final.zip", "game.final.save"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = root / "roms" / c.file;
        if (fs::path(c.file).extension() == ".qtm") {
            WriteFile(file, "rom");
        } else {
            fs::create_directories(file.parent_path());
            WriteZip(file, {{"game.qtm", "rom"}});
        }
        auto *module = new CallerModule;
        ASSERT_TRUE(engine->RunFile(Wide(file), module));
        module->SetDesc(&handheld);
        EXPECT_EQ(fs::path(Narrow(module->GetSaveName())).filename().string(), c.save);
        EXPECT_EQ(fs::path(Narrow(module->GetStateName(2))).filename().string(),
                  std::string(c.save).substr(0, std::strlen(c.save) - 5) + "-2.state");
    }
    engine->Shutdown();
}

// Image names up to the limit: a save or state name that would pass the
// limit on one name is shortened, keeping its end, the same way each time.
// The names are pinned as every earlier version made them (saves already
// written must be found again), and two images that differ only near the
// end of their names keep files of their own.
TEST_F(SavedGameNamesTest, NamesFitTheLimitOnOneNameAndStayTheSame)
{
    std::string const n251(251, 'n');
    std::string const dotted = std::string(120, 'd') + "." + std::string(130, 'e');
    std::string utf8 = "xx"; // then "x\xC3\xA9" 83 times: 251 bytes
    for (int i = 0; i < 83; ++i)
        utf8 += "x\xC3\xA9";
    auto head = [&](std::string const &stem, size_t bytes) { return stem.substr(0, bytes); };
    struct Case {
        std::string stem; // of the image's name, before ".qtm"
        std::string save, state;
    } const cases[] = {
        {"puzzle", "puzzle.save", "puzzle-3.state"},
        {std::string(246, 'n'), std::string(246, 'n') + ".save", std::string(246, 'n') + "-3.state"},
        {std::string(248, 'n'), std::string(248, 'n') + ".save", std::string(238, 'n') + "~6553166e-3.state"},
        {std::string(250, 'n'), std::string(250, 'n') + ".save", std::string(238, 'n') + "~b1815c16-3.state"},
        {n251, std::string(241, 'n') + "~c451ccb8.save", std::string(238, 'n') + "~72ee2c0a-3.state"},
        {dotted, head(dotted, 241) + "~5ecf7c5a.save", head(dotted, 238) + "~1934e5f8-3.state"},
        // The cut never splits a character.
        {utf8, head(utf8, 240) + "~02b1c10a.save", head(utf8, 237) + "~3ab221c8-3.state"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.stem.size());
        CallerModule &module = Run(root / "roms" / (c.stem + ".qtm"));
        fs::path const folder = savedGames / "Tavrin (GameBoy Advance)";
        EXPECT_EQ(Narrow(module.GetSaveName()), (folder / c.save).string());
        EXPECT_EQ(Narrow(module.GetStateName(3)), (folder / c.state).string());

        // Another name that differs only in its last plain character.
        std::string other = c.stem;
        size_t last = other.size();
        while (uint8_t(other[--last]) >= 0x80) {
        }
        other[last] = other[last] == 'm' ? 'k' : 'm';
        CallerModule &second = Run(root / "roms" / (other + ".qtm"));
        EXPECT_NE(fs::path(Narrow(second.GetSaveName())).filename().string(), c.save);
        EXPECT_NE(fs::path(Narrow(second.GetStateName(3))).filename().string(), c.state);
    }
    engine->Shutdown();
}

TEST_F(SavedGameNamesTest, AMissingRootFallsBackToTheDefaultFolder)
{
    engine->GetSettings().Set(L"SavedGameRoot", Wide(root / "gone"), false);
    CallerModule &module = Run(root / "roms/puzzle.qtm");
    fs::path const expected = Documents() / "Saved Game Files/Tavrin (GameBoy Advance)/puzzle-2.state";
    EXPECT_EQ(Narrow(module.GetStateName(2)), expected.string());

    module.CreateSavedGamePath();
    EXPECT_TRUE(fs::is_directory(expected.parent_path()));
    EXPECT_FALSE(fs::exists(root / "gone"));
    engine->Shutdown();
}

TEST_F(SavedGameNamesTest, CheckStateFindsTheSlotsWithStateFiles)
{
    CallerModule &module = Run(root / "roms/puzzle.qtm");
    for (int slot = 1; slot <= 9; ++slot)
        EXPECT_FALSE(module.HasState(slot)) << slot;
    EXPECT_FALSE(module.CheckState());

    module.CreateSavedGamePath();
    WriteFile(Narrow(module.GetStateName(3)), "state");
    WriteFile(Narrow(module.GetStateName(9)), "state");
    EXPECT_TRUE(module.CheckState());
    for (int slot = 1; slot <= 9; ++slot)
        EXPECT_EQ(module.HasState(slot), slot == 3 || slot == 9) << slot;
    EXPECT_FALSE(module.HasState(0));
    EXPECT_FALSE(module.HasState(10));
}

TEST_F(SavedGameNamesTest, WithoutARunningFileThereAreNoNames)
{
    CallerModule module;
    module.SetDesc(&handheld);
    EXPECT_TRUE(module.GetStateName(1).IsEmpty());
    EXPECT_TRUE(module.GetSaveName().IsEmpty());
    EXPECT_FALSE(module.CheckState());
    EXPECT_FALSE(module.HasState(1));
}

} // namespace
} // namespace ZorvanEngine::Test
