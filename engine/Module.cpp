/*
 * Builds the paths of a game's saves and states, pauses and resumes the module's parts, and keeps
 * its settings in the key store. SavedGameFolder, GameName and a tail ("-3.state", ".save") are
 * joined and then shortened by SavedGameName. CheckState fills the slot flags that HasState later
 * reads. Pause and Resume call the video, input and sound objects in that order, and skip any that
 * are null. The public operations return at once, or return empty or false, when there is no
 * engine.
 */
#include "engine/Module.h"

#include "engine/BaseInput.h"
#include "engine/BaseSound.h"
#include "engine/BaseVideo.h"
#include "engine/Engine.h"
#include "engine/ModuleDesc.h"
#include "engine/Registry.h"

#include "common/zorvan/SafeFile.h"

#include <filesystem>
#include <system_error>

namespace ZorvanEngine {

namespace {

std::filesystem::path FsPath(Zorvan::String const &text)
{
    return std::filesystem::path(static_cast<char const *>(text));
}

// The name of a saved game with tail after the game's base name, shortened
// where it would pass the file systems' limit on one name: always the same
// way, so that the game finds its files again.
Zorvan::String SavedGameName(Zorvan::String const &folderAndBase, char const *tail)
{
    // The tail's length goes to FitName so that any shortening leaves the tail whole and the name
    // comes out the same each time.
    std::string const name = std::string(static_cast<char const *>(folderAndBase)) + tail;
    return Zorvan::String(Zorvan::FitName(name, std::char_traits<char>::length(tail)).c_str());
}

bool IsFolder(Zorvan::String const &path)
{
    std::error_code error;
    // The error_code overload gives false instead of throwing for a missing or unreadable path,
    // and an empty setting is never a folder, so either one leads to the default root.
    return !path.IsEmpty() && std::filesystem::is_directory(FsPath(path), error);
}

// The module's key: the engine's key with the module's key root below it.
Zorvan::String ModuleKeyPath(ModuleDesc const *desc)
{
    Zorvan::String path = Engine::GetRegKeyRoot();
    // Without a descriptor the module uses the engine's own key.
    if (desc)
        path += L"/" + desc->GetRegKeyRoot();
    return path;
}

} // namespace

Module::Module()
    : m_paused(false), m_stateExists{}, m_instance(nullptr), m_desc(nullptr),
      m_video(nullptr), m_input(nullptr), m_sound(nullptr)
{
    // Qualified, so the base's defaults are set here; the three sound switches start off.
    Module::ResetSettings();
}

Module::~Module() = default;

void Module::Pause()
{
    if (!ourEngine)
        return;
    // The flag is set before the parts pause and cleared only after they have resumed, so it is
    // true while any of them may still be paused.
    m_paused = true;
    if (m_video)
        m_video->Pause();
    if (m_input)
        m_input->Pause();
    if (m_sound)
        m_sound->Pause();
}

void Module::Resume()
{
    if (!ourEngine)
        return;
    if (m_video)
        m_video->Resume();
    if (m_input)
        m_input->Resume();
    if (m_sound)
        m_sound->Resume();
    m_paused = false;
}

Zorvan::String Module::BaseName(Zorvan::String const &path)
{
    // "/roms/game.gba" gives "game.gba" here and "game" below.
    Zorvan::String name = path.Mid(path.ReverseFind(L'/') + 1);
    // A name without an extension keeps all of it: an empty base name would
    // give every such file the same state files.
    int const dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}

Zorvan::String Module::GameName(Zorvan::String const &path) const
{
    Zorvan::String name = BaseName(path);
    Zorvan::String const whole = path.Mid(path.ReverseFind(L'/') + 1);
    // The extension that BaseName removed, for example ".gz" from "game.gba.gz".
    Zorvan::String const dropped = whole.Mid(name.GetLength());
    if (dropped.CompareNoCase(L".gz") != 0 && dropped.CompareNoCase(L".zip") != 0)
        return name;
    // The image's own extension inside the compressed file's name; ".gz"
    // itself is one of the handheld's, and is never taken twice.
    int const dot = name.ReverseFind(L'.');
    // dot > 0 keeps a name such as ".gba" from becoming empty. For "game.gba.gz", name "game.gba"
    // has inner ".gba"; if the module takes ".gba", the result is "game". For "game.zip" there is
    // no inner dot, so it stays "game".
    if (dot > 0 && m_desc) {
        Zorvan::String const inner = name.Mid(dot);
        if (inner.CompareNoCase(L".gz") != 0 && inner.CompareNoCase(L".zip") != 0 && m_desc->IsExtension(inner))
            name = name.Left(dot);
    }
    return name;
}

Zorvan::String Module::SavedGameFolder() const
{
    Zorvan::String root = ourEngine->GetSettings().GetString(L"SavedGameRoot");
    if (!IsFolder(root))
        root = ourEngine->GetDefaultSavePath();
    // Without a descriptor the path ends in a bare "/".
    return root + L"/" + (m_desc ? m_desc->GetName() : Zorvan::String());
}

Zorvan::String Module::GetStateName(int slot)
{
    if (!ourEngine || ourEngine->GetFileName().IsEmpty())
        return Zorvan::String();
    // Appended: GCC 12 warns falsely of an overlap in "-" + string.
    std::string tail(1, '-');
    // Slot 3 gives "-3.state".
    tail.append(std::to_string(slot)).append(".state");
    return SavedGameName(SavedGameFolder() + L"/" + GameName(ourEngine->GetFileName()), tail.c_str());
}

Zorvan::String Module::GetSaveName()
{
    if (!ourEngine || ourEngine->GetFileName().IsEmpty())
        return Zorvan::String();
    return SavedGameName(SavedGameFolder() + L"/" + GameName(ourEngine->GetFileName()), ".save");
}

Zorvan::String Module::GetFormerSaveName()
{
    // The names differ only when GameName removed an inner extension: for "game.gba.gz", BaseName
    // "game.gba" gives "game.gba.save" while the current name is "game.save".
    if (!ourEngine || ourEngine->GetFileName().IsEmpty() ||
        BaseName(ourEngine->GetFileName()) == GameName(ourEngine->GetFileName()))
        return Zorvan::String();
    return SavedGameName(SavedGameFolder() + L"/" + BaseName(ourEngine->GetFileName()), ".save");
}

Zorvan::String Module::GetFormerStateName(int slot)
{
    if (!ourEngine || ourEngine->GetFileName().IsEmpty() ||
        BaseName(ourEngine->GetFileName()) == GameName(ourEngine->GetFileName()))
        return Zorvan::String();
    std::string tail(1, '-');
    tail.append(std::to_string(slot)).append(".state");
    return SavedGameName(SavedGameFolder() + L"/" + BaseName(ourEngine->GetFileName()), tail.c_str());
}

void Module::CreateSavedGamePath()
{
    if (!ourEngine)
        return;
    Zorvan::String const folder = SavedGameFolder();
    std::error_code error; // failures are ignored: saving reports its own
    // Creates both the root and the module's folder under it.
    std::filesystem::create_directories(FsPath(folder), error);
}

bool Module::HasState(int slot)
{
    // Slots 1..9 map to indexes 0..8; any other slot is false and never touches the array.
    return slot >= 1 && slot <= kStateSlots && m_stateExists[slot - 1] != 0;
}

bool Module::CheckState()
{
    // The flags are cleared first, so without a running file every slot reads false.
    for (int &exists : m_stateExists)
        exists = 0;
    if (!ourEngine || ourEngine->GetFileName().IsEmpty())
        return false;
    bool any = false;
    for (int slot = 1; slot <= kStateSlots; ++slot) {
        std::error_code error;
        // With the error_code overload, a path that cannot be checked counts as no state.
        if (std::filesystem::exists(FsPath(GetStateName(slot)), error)) {
            m_stateExists[slot - 1] = 1;
            any = true;
        }
    }
    return any;
}

void Module::UpdateSettings()
{
    CreateSavedGamePath();
    if (m_video) {
        // The timer restarts before the one SyncFrame call, so that call measures from the
        // restart.
        m_video->ResetSyncTimer();
        m_video->SyncFrame();
    }
    if (m_input)
        m_input->UpdateSettings();
    if (m_sound)
        m_sound->UpdateSettings();
}

void Module::LoadSettings()
{
    if (!ourEngine)
        return;
    Registry key(HKEY_CURRENT_USER, ModuleKeyPath(m_desc), 1);
    // When the engine declines, the defaults from ResetSettings stay, but the save folder and the
    // pad are still set up.
    if (ourEngine->ShouldLoadSettings())
        m_settings.FromRegistry(key);
    CreateSavedGamePath();
    LoadPad();
}

void Module::SaveSettings()
{
    if (!ourEngine)
        return;
    Registry key(HKEY_CURRENT_USER, ModuleKeyPath(m_desc), 1);
    m_settings.ToRegistry(key);
    CreateSavedGamePath();
}

void Module::ResetSettings()
{
    m_settings.Set(L"Noise", false, false);
    m_settings.Set(L"Stereo", false, false);
    m_settings.Set(L"Sound16Bit", false, false);
}

void Module::LoadPad()
{
    // Only the active module changes the shared skin manager.
    if (!ourEngine || ourEngine->GetActiveModule() != this)
        return;
    PadSkinMgr &skins = ourEngine->GetPadSkinMgr();
    // An unknown name gives null, and SetActiveSkin then falls back to the first skin, which is
    // the built-in one.
    skins.SetActiveSkin(skins.GetSkin(m_settings.GetString(L"PadSkin")));
    if (m_input)
        m_input->UpdateSettings();
}

} // namespace ZorvanEngine
