// The module's face to the engine: its description, its default settings,
// the machine type it chooses by name, and closing and saving without a game.
#include "modules/belcrest/testing/BelcrestSandbox.h"
#include "modules/belcrest/testing/TestImages.h"
#include "modules/belcrest/sound/MachineChips.h"
#include "platform/ondrel/Input.h"

#include <memory>

namespace Belcrest::Test {
namespace {

TEST(BelcrestDescription, NamesTheModuleItsKeyVersionAndFileTypes)
{
    // The name, the key and the description come from BelcrestTexts. The version string is not in
    // those texts, so it comes from the shared descriptor.
    std::unique_ptr<ZorvanEngine::ModuleDesc> desc(ConsoleGlue::NewConsoleModuleDesc(BelcrestTexts));
    EXPECT_EQ(ZorvanEngine::Test::Narrow(desc->GetName()), "Belcrest (SMS-GG)");
    EXPECT_EQ(ZorvanEngine::Test::Narrow(desc->GetRegKeyRoot()), "Belcrest");
    EXPECT_EQ(ZorvanEngine::Test::Narrow(desc->GetVersion()), "2.4.0.9");
    std::string const description = ZorvanEngine::Test::Narrow(desc->GetDescription());
    // Only the start and the end of the description are checked, so the home-page link between
    // them can change without failing the test.
    EXPECT_EQ(description.rfind("SEGA MasterSystem/GG<br>Belcrest 2.0<br><a href=", 0), 0u) << description;
    EXPECT_NE(description.find("</a><br>Module Version: 1.01"), std::string::npos) << description;
    auto const &sets = desc->GetExtensionSet();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(ZorvanEngine::Test::Narrow(sets[0]->GetName()), "MasterSystem ROM");
    ASSERT_EQ(sets[0]->extensions.size(), 1u);
    EXPECT_EQ(ZorvanEngine::Test::Narrow(sets[0]->extensions[0]), ".sms");
    EXPECT_EQ(ZorvanEngine::Test::Narrow(sets[1]->GetName()), "GameGear ROM");
    ASSERT_EQ(sets[1]->extensions.size(), 1u);
    EXPECT_EQ(ZorvanEngine::Test::Narrow(sets[1]->extensions[0]), ".gg");
    // Extension matching ignores case: "GAME.GG" matches the ".gg" set. ".sg" is in neither set
    // and is refused.
    EXPECT_TRUE(desc->IsExtension(L"/x/GAME.GG"));
    EXPECT_FALSE(desc->IsExtension(L"/x/game.sg"));
}

TEST(BelcrestMachineType, GameGearOnlyForANameEndingInGg)
{
    // Only the last three characters are compared, after lowering them. So "/roms/gg" has no dot
    // and is not a match. "x.gg/game.sms" and "game.gg.sms" both end in ".sms". A non-empty zipped
    // name replaces the path, so "pack.gg.zip" holding "game.sms" is a Master System.
    struct {
        wchar_t const *path;
        wchar_t const *zipped;
        uint32_t type;
    } const cases[] = {
        {L"/roms/game.gg", L"", MachineGameGear},
        {L"/roms/GAME.GG", L"", MachineGameGear},
        {L"/roms/game.Gg", L"", MachineGameGear},
        {L"/roms/game.sms", L"", MachineMasterSystem},
        {L"/roms/game.SMS", L"", MachineMasterSystem},
        {L"/roms/x.gg/game.sms", L"", MachineMasterSystem},
        {L"/roms/x.ggames/a.sms", L"", MachineMasterSystem},
        {L"/roms/game.gg.sms", L"", MachineMasterSystem},
        {L"/roms/game.sg", L"", MachineMasterSystem},
        {L"/roms/gg", L"", MachineMasterSystem},
        {L"/roms/pack.zip", L"inner/GAME.GG", MachineGameGear},
        {L"/roms/pack.gg.zip", L"game.sms", MachineMasterSystem},
        {L"/roms/pack.zip", L"game.sms", MachineMasterSystem},
    };
    for (auto const &c : cases)
        EXPECT_EQ(MachineTypeForName(c.path, c.zipped), c.type) << ZorvanEngine::Test::Narrow(c.path) << " "
                                                                 << ZorvanEngine::Test::Narrow(c.zipped);
}

class BelcrestModuleTest : public BelcrestSandbox {};

TEST_F(BelcrestModuleTest, ResetSettingsWritesEveryDefault)
{
    // The module is fresh and no game is run, so ResetSettings alone has to write every key.
    auto module = std::make_unique<BelcrestModule>();
    module->ResetSettings();
    PropertyMap const &s = module->GetSettings();
    struct {
        wchar_t const *key;
        int value;
    } const numbers[] = {
        {L"UseBlend", 0}, {L"DoubleWidth", 0}, {L"FrameSync", 1}, {L"FrameSkip", 3}, {L"SoundBuffers", 8},
        {L"Sound", 1}, {L"Noise", 1}, {L"SoundChannel0", 1}, {L"SoundChannel1", 1}, {L"SoundChannel2", 1},
        {L"SoundChannel3", 1}, {L"SoundRate", 44100}, {L"jsUp", 0}, {L"jsDown", 1}, {L"jsLeft", 2},
        {L"jsRight", 3}, {L"jsA", 4}, {L"jsB", 5}, {L"jsStart", 6}, {L"jsSelect", 7},
    };
    // Each key has to be present as well as hold its value.
    for (auto const &n : numbers) {
        EXPECT_TRUE(s.Contains(n.key)) << ZorvanEngine::Test::Narrow(n.key);
        EXPECT_EQ(s.GetInt(n.key), n.value) << ZorvanEngine::Test::Narrow(n.key);
    }
    // The SoundChannel keys follow the four channels given in the module defaults, so the count
    // stops at SoundChannel3.
    EXPECT_FALSE(s.Contains(L"SoundChannel4")) << "the machine has four sound channels";
    uint16_t const *keys = engine->GetInput()->GetDefaultKeys();
    // The vk keys match the input's default key table in this order. Start comes before A and B
    // here, unlike the js order, where A and B come first.
    wchar_t const *const vk[] = {L"vkUp", L"vkDown", L"vkLeft", L"vkRight", L"vkStart", L"vkA", L"vkB", L"vkSelect"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.GetInt(vk[i]), keys[i]) << ZorvanEngine::Test::Narrow(vk[i]);
    EXPECT_EQ(ZorvanEngine::Test::Narrow(s.GetString(L"ScreenSize")), "100%");
    EXPECT_EQ(ZorvanEngine::Test::Narrow(s.GetString(L"PadSkin")), "Quintar Default");
}

TEST_F(BelcrestModuleTest, WithoutAGameSavingGivesFalseAndClosingTwiceIsSafe)
{
    auto module = std::make_unique<BelcrestModule>();
    // SaveState with no game started gives false. A second Close after the first has to run
    // without showing the user any message.
    EXPECT_FALSE(module->SaveState(1));
    module->Close();
    module->Close();
    EXPECT_TRUE(messages.empty());
}

TEST_F(BelcrestModuleTest, TheNameChoosesTheMachineAndCloseShutsItDownOnce)
{
    // Both images hold the same program. Only the name, ".GG" in upper case against ".sms",
    // chooses the machine type and the reported screen size.
    Z80Code code;
    code.Start().Forever();
    code.Write(root / "game.GG");
    code.Write(root / "game.sms");
    ASSERT_TRUE(Run(root / "game.GG")) << Console();
    EXPECT_EQ(MachineWord & MachineTypeMask, MachineGameGear);
    EXPECT_EQ(Module().GetVideo()->GetScreenSize(), (Ondrel::Point{160, 144}));
    Frames(2);
    // A second Run without a Close in between switches the machine type and the screen size.
    ASSERT_TRUE(Run(root / "game.sms")) << Console();
    EXPECT_EQ(MachineWord & MachineTypeMask, MachineMasterSystem);
    EXPECT_EQ(Module().GetVideo()->GetScreenSize(), (Ondrel::Point{256, 192}));
    // Close shuts the machine down and sets QuitFlag. RunFrame then gives false without running
    // the machine. A second Close stays silent.
    Module().Close();
    EXPECT_EQ(QuitFlag, 1);
    EXPECT_FALSE(Module().RunFrame());
    Module().Close();
    EXPECT_TRUE(messages.empty());
}

TEST_F(BelcrestModuleTest, AZipArchiveRunsTheMemberTheEngineChose)
{
    Z80Code gameGear;
    // Each program writes one byte to PSG port $7F. $9A sets channel 0's attenuation to 10 and $9C
    // sets it to 12, so attenuation[0] tells which program ran.
    gameGear.Start().OutA(0x7F, 0x9A).Forever();
    Z80Code masterSystem;
    masterSystem.Start().OutA(0x7F, 0x9C).Forever();
    auto image = [](Z80Code const &code) {
        std::vector<uint8_t> const bytes = code.Image();
        return std::string(bytes.begin(), bytes.end());
    };
    struct {
        char const *archive;
        std::vector<std::pair<std::string, std::string>> members;
        uint32_t type;
        uint8_t attenuation; // which program ran
    } const cases[] = {
        {"pack.zip", {{"readme.txt", "hello"}, {"inner/GAME.GG", image(gameGear)}}, MachineGameGear, 10},
        {"x.gg.zip", {{"game.sms", image(masterSystem)}, {"later.gg", image(gameGear)}}, MachineMasterSystem, 12},
    };
    // In pack.zip, the image member is run rather than the readme, and its ".GG" name makes it a
    // Game Gear. In x.gg.zip, game.sms runs as a Master System, even though the archive name and a
    // later member end in ".gg".
    for (auto const &c : cases) {
        WriteZip(root / c.archive, c.members);
        ASSERT_TRUE(Run(root / c.archive)) << c.archive << Console();
        EXPECT_EQ(MachineWord & MachineTypeMask, c.type) << c.archive;
        Frames(2);
        EXPECT_EQ(MachinePsg.attenuation[0], c.attenuation) << c.archive;
    }
}

TEST_F(BelcrestModuleTest, HandEditedSettingsOutOfRangeAreHarmless)
{
    Z80Code code;
    code.Start().Forever();
    code.Write(root / "game.sms");
    ASSERT_TRUE(Run(root / "game.sms")) << Console();
    PropertyMap &s = Module().GetSettings();
    // Key codes beyond 16 bits or negative, joystick indices far out of range, an oversized rate
    // and a negative frame skip must neither crash nor stop frames from running.
    s.Set(L"vkUp", 70000, false);
    s.Set(L"vkDown", -3, false);
    s.Set(L"jsLeft", 1000, false);
    s.Set(L"jsRight", -40, false);
    s.Set(L"SoundRate", 999999, false);
    s.Set(L"FrameSkip", -7, false);
    s.Set(L"Sound", true, false);
    engine->GetSettings().Set(L"Sound", true, false);
    Module().UpdateSettings();
    Frames(5);
    // A sound rate of 999999 has to end up at most kMaxRate.
    EXPECT_LE(Module().GetSound()->m_rate, ZorvanEngine::BaseSound::kMaxRate);
    // The positive end of the frame-skip range is tried after the negative one.
    s.Set(L"FrameSkip", 1 << 30, false);
    Module().UpdateSettings();
    Frames(5);
}

// Images that are not whole 8 KB pages run, padded; each program reads its
// image's last byte through the mapper.
TEST_F(BelcrestModuleTest, ImagesOfAnySizeRun)
{
    // None of these sizes is a whole number of 8 KB pages. Worked example: 100352 bytes end at
    // byte 100351 = 6 x 16384 + 2047. So page 6 is written to $FFFF and the byte is read at $87FF.
    // For 10000 bytes, page 0 is used and the byte is read at $A70F.
    for (size_t size : {size_t(10000), size_t(16000), size_t(100352)}) {
        SCOPED_TRACE(size);
        size_t const last = size - 1;
        uint16_t const address = uint16_t(0x8000 + last % 0x4000);
        Z80Code code;
        code.Start()({0x3E, int(last / 0x4000)}).StoreA(0xFFFF).LoadA(address).StoreA(0xC100).Forever();
        std::vector<uint8_t> image = code.Image(size);
        // The marker goes into the very last byte, so a read of 0x5A shows the padded page was
        // mapped with the image's real end in place.
        image[last] = 0x5A;
        auto const path = root / ("sized" + std::to_string(size) + ".sms");
        ZorvanEngine::Test::WriteFile(path, std::string(image.begin(), image.end()));
        ASSERT_TRUE(Run(path)) << Console();
        Frames(2);
        EXPECT_EQ(CpuSpace[0xC100], 0x5A);
    }
}

TEST_F(BelcrestModuleTest, AnImageThatFailsToStartLeavesItsMessageAndNothingOpen)
{
    ZorvanEngine::Test::WriteFile(root / "empty.sms", std::string());
    // An empty file fails to start. Its reason reaches the console, and no module is left active.
    EXPECT_FALSE(Run(root / "empty.sms"));
    EXPECT_NE(Console().find("The file is empty"), std::string::npos) << Console();
    EXPECT_EQ(engine->GetActiveModule(), nullptr);
    // The next game starts clean.
    Z80Code code;
    code.Start().Forever();
    code.Write(root / "good.sms");
    // The failed start must leave nothing behind that stops the next image from running frames.
    ASSERT_TRUE(Run(root / "good.sms")) << Console();
    Frames(3);
}

} // namespace
} // namespace Belcrest::Test
