/*
 * Implements the glue shared by every console over the ConsoleMachine table. OpenRom prepares
 * video, input and sound, clears the quit flag, stores the save names and starts the machine;
 * RunFrame, Reset and Close then drive it. m_machineStarted ensures that shutdown, which writes
 * the battery file, follows only a successful start. When the console supplies both imageCrc and
 * stateImage, state slots go through the StateSlots helpers so that states of different images
 * with one file name stay apart, and m_stateExists is recomputed for the running image. Stored
 * settings that the page cannot show fall back to the defaults built from ConsoleDefaults.
 */
#include "modules/common/ConsoleModule.h"

#include "common/zorvan/Console.h"
#include "common/zorvan/SafeFile.h"
#include "engine/BaseInput.h"
#include "engine/BaseSound.h"
#include "engine/BaseVideo.h"
#include "engine/Engine.h"
#include "modules/common/ConsoleRowsPage.h"
#include "modules/common/KeptFiles.h"
#include "modules/common/ModuleMessages.h"
#include "modules/common/StateSlots.h"
#include "platform/ondrel/Input.h"
#include "ui/propertytree/SettingsPage.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace ConsoleGlue {

ConsoleModule::ConsoleModule(ConsoleMachine const &machine, ConsoleDefaults const &defaults)
    : m_machine(machine), m_defaults(defaults)
{
}

ConsoleModule::~ConsoleModule()
{
    // Close comes first so the machine is shut down while the sound, video and input objects it
    // closes still exist.
    Close();
    delete m_sound;
    delete m_video;
    delete m_input;
    m_sound = nullptr;
    m_video = nullptr;
    m_input = nullptr;
}

void ConsoleModule::SetPage(std::unique_ptr<SettingsPage> page)
{
    m_page = std::move(page);
}

void ConsoleModule::WriteDefaults(PropertyMap &s) const
{
    s.Set(L"UseBlend", false, false);
    s.Set(L"DoubleWidth", false, false);
    s.Set(L"ScreenSize", L"100%", false);
    s.Set(L"FrameSync", true, false);
    s.Set(L"FrameSkip", 3, false);
    s.Set(L"SoundBuffers", 8, false);
    s.Set(L"Sound", m_defaults.sound, false);
    s.Set(L"Noise", true, false);
    // With soundChannels 4 and channelsOn 2, SoundChannel0 to SoundChannel3 are written, with 0
    // and 1 on and 2 and 3 off.
    for (int i = 0; i < m_defaults.soundChannels; ++i) {
        Zorvan::String channel;
        channel.Format(L"SoundChannel%d", i);
        s.Set(channel, i < m_defaults.channelsOn, false);
    }
    s.Set(L"SoundRate", 44100, false);
    if (m_defaults.ownSettings)
        m_defaults.ownSettings(s);
    // Key bindings ("vk" plus the button name) come from the platform's default key table through
    // DefaultKey. Joystick bindings ("js" plus the name) come from the button table itself. Only
    // the first m_defaults.buttons entries are written.
    for (int i = 0; i < m_defaults.buttons; ++i)
        s.Set(Zorvan::String(L"vk") + ButtonRowsPage::kButtons[i].name,
              DefaultKey(ButtonRowsPage::kButtons[i].defaultKeyIndex), false);
    for (int i = 0; i < m_defaults.buttons; ++i)
        s.Set(Zorvan::String(L"js") + ButtonRowsPage::kButtons[i].name,
              ButtonRowsPage::kButtons[i].defaultJoystickButton, false);
    s.Set(L"PadSkin", L"Quintar Default", false);
}

void ConsoleModule::ResetSettings()
{
    Module::ResetSettings();
    WriteDefaults(m_settings);
    LoadPad();
}

void ConsoleModule::LoadSettings()
{
    Module::LoadSettings();
    // An empty list means every stored value fits the rows, so nothing is replaced and the pad is
    // not loaded again.
    std::vector<Zorvan::String> const unusable = ConsoleRowsPage::ValuesOutOfRange(m_settings, m_defaults.buttons);
    if (unusable.empty())
        return;
    PropertyMap defaults;
    WriteDefaults(defaults);
    for (Zorvan::String const &key : unusable) {
        Zorvan::printConsole("The stored setting %s is out of its range; its default is used.\n",
                             static_cast<char const *>(key));
        // ScreenSize is restored as a string (its default is "100%"); every other out-of-range key
        // is restored from its integer default.
        if (key == L"ScreenSize")
            m_settings.Set(key, defaults.GetString(key), false);
        else
            m_settings.Set(key, defaults.GetInt(key), false);
    }
    LoadPad();
}

int ConsoleModule::DefaultKey(int index)
{
    // A missing engine, input or key table each give 0.
    Ondrel::Input *input = ourEngine ? ourEngine->GetInput() : nullptr;
    uint16_t const *keys = input ? input->GetDefaultKeys() : nullptr;
    return keys ? int(keys[index]) : 0;
}

bool ConsoleModule::SoundWanted() const
{
    return ourEngine && ourEngine->GetSettings().GetBoolean(L"Sound") && m_settings.GetBoolean(L"Sound");
}

bool ConsoleModule::OpenRom(Zorvan::String path)
{
    // The slots are counted here as the base module counts them; once a started machine knows its
    // image, the count is redone below.
    CheckState();
    if (ourEngine)
        ourEngine->ResetConsole();
    // If the video fails to open, OpenRom returns before the input, the sound, the quit flag, the
    // names or the machine are touched.
    if (!m_video || !m_video->Open(0, 0, Ondrel::PixelFormatNone))
        return false;
    if (m_input)
        m_input->Open();
    if (m_sound && SoundWanted())
        m_sound->Open(m_settings.GetInt(L"SoundRate"), 8, false);
    *m_machine.quitFlag = 0;
    *m_machine.saveName = static_cast<char const *>(GetSaveName());
    // Messages name the engine's file name when there is an engine, else the path passed in.
    ConsoleFiles::SetGameFileName(ourEngine ? static_cast<char const *>(ourEngine->GetFileName())
                                            : static_cast<char const *>(path));
    ConsoleFiles::SetFormerSaveName(static_cast<char const *>(GetFormerSaveName()));
    // Saves cut short by a kill leave their temporary files; those of
    // programs no longer running are cleared from the save folder (the
    // states' too) before the game runs.
    if (!m_machine.saveName->empty())
        Zorvan::RemoveLeftTemporaries(Zorvan::FolderOfPath(*m_machine.saveName));
    // A game that did not start is never shut down, so its battery file is
    // never written: the save of the same name stays as it was.
    m_machineStarted = m_machine.start(static_cast<char const *>(path));
    if (!m_machineStarted)
        m_machine.saveName->clear();
    else if (KeepsSlotsApart())
        CheckState(); // the image's own kept states count now
    return m_machineStarted;
}

bool ConsoleModule::RunFrame()
{
    return m_machine.runFrame() != 0;
}

void ConsoleModule::Reset()
{
    if (m_sound) {
        m_sound->Close();
        m_sound->UpdateSettings();
    }
    m_machine.reset();
}

void ConsoleModule::Close()
{
    if (m_machineStarted) {
        // Clearing the flag first means a second Close never shuts down again. A non-zero quit
        // flag means the machine was already shut down, so shutdown runs at most once per start.
        m_machineStarted = false;
        if (*m_machine.quitFlag == 0)
            m_machine.shutdown();
    }
    *m_machine.quitFlag = 1;
    m_paused = false;
    if (m_sound)
        m_sound->Close();
    if (m_input)
        m_input->Close();
    if (m_video)
        m_video->Close();
}

std::string ConsoleModule::StateUnderFormerName(int slot)
{
    // Only where the slot has nothing under today's names.
    std::string const former = static_cast<char const *>(GetFormerStateName(slot));
    std::string const today = static_cast<char const *>(GetStateName(slot));
    std::error_code error;
    // The error_code overloads make an unreadable path count as absent instead of throwing. A
    // state under today's plain name, or under the image's own name, hides the former one.
    if (former.empty() || std::filesystem::exists(today, error) ||
        (KeepsSlotsApart() &&
         std::filesystem::exists(ConsoleFiles::ImageStateName(today, m_machine.imageCrc()), error)))
        return std::string();
    // Only a regular file counts; a folder of that name gives an empty string.
    return std::filesystem::is_regular_file(former, error) ? former : std::string();
}

bool ConsoleModule::KeepsSlotsApart() const
{
    // Both function pointers must be present and a machine running; a console lacking either keeps
    // plain slots.
    return m_machineStarted && m_machine.imageCrc && m_machine.stateImage;
}

bool ConsoleModule::CheckState()
{
    bool const any = Module::CheckState();
    if (!KeepsSlotsApart() || !ourEngine || ourEngine->GetFileName().IsEmpty())
        return any;
    uint32_t const image = m_machine.imageCrc();
    // Slot 1 is entry 0. A slot counts when SlotHasState finds a state of this image or one
    // without a record there, or when a former-name file stands in for it.
    for (int slot = 1; slot <= kStateSlots; ++slot)
        m_stateExists[slot - 1] =
            ConsoleFiles::SlotHasState(static_cast<char const *>(GetStateName(slot)), image, m_machine.stateImage) ||
            !StateUnderFormerName(slot).empty();
    return std::find(std::begin(m_stateExists), std::end(m_stateExists), 1) != std::end(m_stateExists);
}

bool ConsoleModule::SaveState(int slot)
{
    if (!ourEngine || ourEngine->GetFileName().IsEmpty())
        return false;
    // The engine stays paused from before the write until after the recount and the message.
    ourEngine->Pause();
    std::string const name = static_cast<char const *>(GetStateName(slot));
    bool written = false;
    std::string note, why;
    // WriteStateSlot deals with the image's own name and with another image's state in the slot,
    // and may fill note itself. Without it, the writer goes straight to the slot's name.
    if (KeepsSlotsApart())
        written = ConsoleFiles::WriteStateSlot(name, m_machine.imageCrc(), m_machine.stateImage, m_machine.writeState,
                                               note, why);
    else
        written = m_machine.writeState(name.c_str(), why);
    // One wording for every console: the slot the player chose, the game,
    // the reason; a state kept under the image's own name says so itself.
    if (!written && note.empty())
        note = "Saved game " + std::to_string(slot) + " of " + ConsoleFiles::GameFileName() + " was not saved" +
               (why.empty() ? std::string(".") : ": " + why + ".") + " What the slot held before is as it was.";
    // After a plain successful write, note is empty.
    TellUser(note);
    CheckState();
    ourEngine->Resume();
    // Both are needed: a writer that reports success gives false when the recount does not see the
    // slot as holding a state for this image.
    return written && HasState(slot);
}

bool ConsoleModule::LoadState(int slot)
{
    if (m_sound) {
        m_sound->Close();
        m_sound->UpdateSettings();
    }
    std::string name = static_cast<char const *>(GetStateName(slot));
    // StateToLoad may choose the image's own kept state. A former-name file overrides that only
    // when neither today's name nor the image's own name exists.
    if (KeepsSlotsApart())
        name = ConsoleFiles::StateToLoad(name, m_machine.imageCrc(), m_machine.stateImage);
    if (std::string const former = StateUnderFormerName(slot); !former.empty())
        name = former;
    std::string reason;
    if (m_machine.readState(name.c_str(), reason))
        return true;
    // The message names the file actually tried, which may be the own or former name rather than
    // the slot's plain name.
    TellUser("Saved game " + std::to_string(slot) + " was not loaded from " + name + "." +
             (reason.empty() ? "" : " " + reason + "."));
    return false;
}

void ConsoleModule::ShowProperties()
{
    if (m_page)
        m_page->Show();
}

} // namespace ConsoleGlue
