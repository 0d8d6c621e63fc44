#include "modules/tavrin/module/TavrinModule.h"

#include "engine/BaseSound.h"
#include "engine/Engine.h"
#include "modules/common/ConsoleDesc.h"
#include "modules/common/ModuleMessages.h"
#include "modules/tavrin/cpu/ArmRun.h"
#include "modules/tavrin/cpu/ArmState.h"
#include "modules/tavrin/files/BatteryFile.h"
#include "modules/tavrin/files/StateFile.h"
#include "modules/tavrin/machine/Machine.h"
#include "modules/tavrin/machine/SoundFifo.h"
#include "ui/propertytree/SettingsPage.h"

#include <filesystem>
#include <string>

namespace Tavrin {

namespace {

bool StartMachine(char const *path)
{
    bool const started = MachineStart(path, ConsoleGlue::ChosenZipMember()) != 0;
    // The battery file's news (a file that cannot be used, a save not
    // written or a file moved aside) reaches the user as it happens.
    ConsoleGlue::TellUser(TakeBatteryNote());
    return started;
}

void StopMachine()
{
    MachineShutdown();
    ConsoleGlue::TellUser(TakeBatteryNote());
}

// A machine that was shut down is not touched again.
int RunMachineFrame()
{
    if (MachineStopped)
        return 0;
    return ArmRunFrame(&ConsoleCpu) == 1;
}

bool WriteState(char const *path, std::string &reason) { return SaveStateFile(path, &reason); }
bool ReadState(char const *path, std::string &reason) { return LoadStateFile(path, &reason); }

uint32_t ImageCrc() { return CartridgeCrc; }

ConsoleGlue::ConsoleMachine const kMachine{
    StartMachine, StopMachine, MachineReset, RunMachineFrame, WriteState, ReadState, ImageCrc, StateFileImage,
    reinterpret_cast<int *>(&MachineStopped), &SaveFileName,
};

// Images are also read gzip-compressed, and such files are named after the
// compression (".gba.gz", ".agb.gz" or plain ".gz").
constexpr ConsoleGlue::ExtensionText kExtensions[] = {{L"GameBoy Advance ROM", L".gba"},
                                                      {L"GameBoy Advance ROM (gzip)", L".gz"}};
constexpr ConsoleGlue::ModuleTexts kTexts{
    L"Tavrin (GameBoy Advance)", L"GameBoyAdvance",
    L"Nintendo GameBoy Advance<br>Tavrin 3.0<br><a href=\"https://quintar.invalid/\">Quintar home page</a>",
    kExtensions, L"2, 4, 0, 9"};

// The handheld starts silent; it has sixteen sound channels, the first six
// on. The sound object opens its own sample size, which "Sound16Bit" tells
// the engine so that it does not reopen the device for another.
void WriteSampleSize(PropertyMap &s) { s.Set(L"Sound16Bit", kSoundBits == 16, false); }
ConsoleGlue::ConsoleDefaults const kDefaults{false, 16, 6, ConsoleGlue::ButtonRowsPage::kButtonCount, WriteSampleSize};

bool FileExists(Zorvan::String const &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(static_cast<char const *>(path), error);
}

} // namespace

TavrinModule::TavrinModule() : ConsoleModuleOf(kMachine, kDefaults) {}

bool TavrinModule::OpenRom(Zorvan::String path)
{
    // Cartridges with a wrong header complement run as on the console.
    HeaderCheckOn = 0;
    if (!SoundWanted())
        SoundState = 3;
    if (ourEngine) {
        Zorvan::String const folder = ourEngine->GetPath();
        for (Zorvan::String const &bios : {folder + L"/Emu/GBA.ROM", folder + L"/GBA.ROM"}) {
            if (FileExists(bios)) {
                BiosPath = static_cast<char const *>(bios);
                break;
            }
        }
    }
    return ConsoleModule::OpenRom(path);
}

void TavrinModule::LoadSettings()
{
    ConsoleModule::LoadSettings();
    WriteSampleSize(m_settings);
}

} // namespace Tavrin

// The engine's way into the plug-in, whose own names are hidden.
#pragma GCC visibility push(default)
CONSOLE_MODULE_EXPORTS(Tavrin::TavrinModule, Tavrin::kTexts)
#pragma GCC visibility pop
