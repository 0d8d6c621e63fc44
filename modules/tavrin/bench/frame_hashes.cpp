// What a game does frame by frame, for telling whether a change to the
// machine left it exactly as it was: runs an image through the headless
// machine with a press script (runrom's --press forms, one a line) and prints
// for every frame a hash of its picture, of the I/O registers, of the CPU's
// record, of the timers and of the sound (the direct-sound rings and FIFOs,
// the generator, and the calls the sound channels were given). With a fourth
// argument the module's mixer also mixes 735 stereo samples a frame into
// that file, as 16-bit samples at 44,100 Hz. Built against two trees, the
// two outputs must be equal.
//
//   frame_hashes IMAGE PRESSES FRAMES [SOUND_FILE]
#include "modules/sounddriver/SoundDriver.h"
#include "modules/tavrin/bus/MemoryBus.h"
#include "modules/tavrin/machine/IoRegisters.h"
#include "modules/tavrin/machine/Machine.h"
#include "modules/tavrin/machine/ModuleServices.h"
#include "modules/tavrin/machine/SoundFifo.h"
#include "modules/tavrin/machine/Timers.h"
#include "modules/tavrin/module/SoundMixer.h"
#include "modules/tavrin/sound/Psg.h"
#include "modules/tavrin/testing/ByteHash.h"
#include "modules/tavrin/testing/HeadlessHost.h"
#include "modules/tavrin/testing/MachineHarness.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace Tavrin;

namespace {

// The calls the sound channels were given, passed on to the mixer.
ByteHash soundCalls;
SoundHookTable mixerHooks;

void NoteSetSound(int channel, int type)
{
    const int v[3] = {1, channel, type};
    soundCalls.Add(v, sizeof v);
    mixerHooks.setSound(channel, type);
}
void NoteDrum(int type, int force)
{
    const int v[3] = {2, type, force};
    soundCalls.Add(v, sizeof v);
    if (mixerHooks.drum)
        mixerHooks.drum(type, force);
}
void NoteSetTone(int channel, int frequency, int volume)
{
    const int v[4] = {3, channel, frequency, volume};
    soundCalls.Add(v, sizeof v);
    mixerHooks.setTone(channel, frequency, volume);
}
void NoteSetWave(int channel, const signed char *data, int length, int rate)
{
    const int v[4] = {4, channel, length, rate};
    soundCalls.Add(v, sizeof v);
    mixerHooks.setWave(channel, data, length, rate);
}

struct Press {
    int first, end;
    uint32_t button;
};

// runrom's FRAME:KEY[:FRAMES] lines; the keys are the module's settings'
// names, held on the pad's bits as the module's input holds them.
bool ReadPresses(const char *path, std::vector<Press> &presses)
{
    static const std::map<std::string, uint32_t> Buttons = {
        {"vkA", 0x001},     {"vkB", 0x002},    {"vkSelect", 0x004}, {"vkStart", 0x008}, {"vkRight", 0x010},
        {"vkLeft", 0x020},  {"vkUp", 0x040},   {"vkDown", 0x080},   {"vkR", 0x100},     {"vkL", 0x200},
    };
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        int frame = 0, frames = 2;
        char key[32];
        if (std::sscanf(line.c_str(), "%d:%31[^:]:%d", &frame, key, &frames) < 2)
            continue;
        const auto button = Buttons.find(key);
        if (button == Buttons.end())
            return false;
        presses.push_back({frame, frame + frames, button->second});
    }
    return true;
}

void MixFrame(std::FILE *out)
{
    PsgSync(2);
    MixSettings settings;
    settings.rate = 44100;
    settings.stereo = true;
    settings.console.soundCntL = uint16_t(IoGet(0x080));
    settings.console.soundCntH = uint16_t(IoGet(Io::SoundCntH));
    settings.console.soundCntX = uint16_t(IoGet(Io::SoundCntX));
    settings.console.soundBias = uint16_t(IoGet(0x088));
    settings.console.noiseControl = uint8_t(IoGet(0x07C));
    settings.console.written[0] = PcmWritten[0];
    settings.console.written[1] = PcmWritten[1];
    static int16_t samples[2 * 735];
    MixSound(settings, samples, 735);
    std::fwrite(samples, sizeof samples, 1, out);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<Press> presses;
    if (argc < 4 || !ReadPresses(argv[2], presses)) {
        std::fprintf(stderr, "usage: frame_hashes IMAGE PRESSES FRAMES [SOUND_FILE]\n");
        return 2;
    }
    const int frames = std::atoi(argv[3]);
    MachineHarness machine;
    if (!machine.Start(argv[1])) {
        std::fprintf(stderr, "the machine did not start\n");
        return 1;
    }
    ResetSoundMixer();
    InstallMixerHooks();
    mixerHooks = SoundHooks;
    SoundHooks.setSound = NoteSetSound;
    SoundHooks.drum = NoteDrum;
    SoundHooks.setTone = NoteSetTone;
    SoundHooks.setWave = NoteSetWave;
    // As while the module's sound is open.
    SoundState = 2;
    std::FILE *sound = argc > 4 ? std::fopen(argv[4], "wb") : nullptr;

    for (int frame = 0; frame <= frames; ++frame) {
        for (const Press &p : presses) {
            if (frame == p.first)
                HeadlessHost.padState |= p.button;
            if (frame == p.end)
                HeadlessHost.padState &= ~p.button;
        }
        if (machine.RunFrames(1) != 1) {
            std::printf("%d stopped\n", frame);
            break;
        }
        if (sound)
            MixFrame(sound);
        ByteHash picture, io, cpu, timers, played = soundCalls;
        const std::vector<uint16_t> pixels = machine.Picture();
        picture.Add(pixels.data(), pixels.size() * 2);
        io.Add(IoPage, 0x400);
        cpu.Add(&MachineHarness::Cpu(), sizeof(ArmState));
        timers.AddTimers();
        for (int c = 0; c < 2; ++c) {
            if (PcmBuffer[c])
                played.Add(PcmBuffer[c], PcmBufferSize);
            for (const uint32_t *word : {&PcmWritten[c], &PcmWritePos[c], &PcmRate[c], &FifoSource[c]})
                played.Add(word, 4);
            played.Add(Fifo[c].bytes, sizeof Fifo[c].bytes);
            played.Add(&Fifo[c].head, 4);
            played.Add(&Fifo[c].count, 4);
            played.Add(&Fifo[c].playing, 1);
        }
        played.Add(&Psg, sizeof Psg);
        std::printf("%d %016llx %016llx %016llx %016llx %016llx\n", frame, (unsigned long long)picture.value,
                    (unsigned long long)io.value, (unsigned long long)cpu.value,
                    (unsigned long long)timers.value, (unsigned long long)played.value);
    }
    if (sound)
        std::fclose(sound);
    return 0;
}
