/*
 * Opens an SDL output device for 8-bit unsigned or 16-bit signed PCM, mono or stereo, and feeds it
 * from a BlockQueue through the static pull callback that SDL runs on its audio thread. Every
 * public call that touches the queue takes mutex_, as pull does, so the queue is touched by one
 * thread at a time. write, pause, restart and reset do nothing until open has succeeded. close
 * drops the queued blocks, with their completion calls, before it closes the device and releases
 * SDL's audio subsystem.
 */
#include "platform/audio/AudioDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace Platform {

AudioDevice::~AudioDevice() { close(); }

const char *AudioDevice::errorText(Result result)
{
    switch (result) {
    case BadDeviceId: return "Error opening waveOut: BADDEVICEID";
    case NoDriver: return "Error opening waveOut: NODRIVER";
    case NoMemory: return "Error opening waveOut: NOMEM";
    case BadFormat: return "Error opening waveOut: BADFORMAT";
    case Sync: return "Error opening waveOut: SYNC";
    default: return "Error opening waveOut: UNKNOWN";
    }
}

AudioDevice::Result AudioDevice::open(int rate, int bits, int channels, DoneCallback done,
                                      void *instance)
{
    // A second open on an open device reports success and keeps the first format and callback.
    if (isOpen())
        return Ok;
    if (rate <= 0 || (bits != 8 && bits != 16) || channels < 1 || channels > 2)
        return BadFormat;
    // The program's own handlers end it on SIGTERM and SIGINT; SDL would
    // turn them into quit events no one reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return NoDriver;

    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = uint8_t(channels);
    // About 20 ms per pull: short enough that completions arrive steadily.
    want.samples = uint16_t(std::clamp(rate / 50, 256, 4096));
    want.callback = &AudioDevice::pull;
    want.userdata = this;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        // An out-of-memory failure is told apart by SDL's error text; otherwise no listed output
        // device gives BadDeviceId, and anything else gives Unknown.
        bool const outOfMemory = std::strstr(SDL_GetError(), "Out of memory") != nullptr;
        int const devices = SDL_GetNumAudioDevices(0);
        // The subsystem started above is released on every failure, so only an open device holds
        // it, and close releases it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (outOfMemory)
            return NoMemory;
        return devices == 0 ? BadDeviceId : Unknown;
    }
    {
        std::lock_guard lock(mutex_);
        // The queue is set up before the device is unpaused, so the first pull already has the
        // format and SDL's silence byte. With no changes allowed, SDL converts to the asked
        // format, so the requested values stand.
        queue_.start(rate, bits, channels, have.silence, done, instance);
    }
    device_ = id;
    // SDL opens devices paused; pulls begin only now.
    SDL_PauseAudioDevice(id, 0);
    return Ok;
}

void AudioDevice::write(const void *data, int bytes, bool silent)
{
    if (!isOpen() || bytes <= 0)
        return;
    std::lock_guard lock(mutex_);
    queue_.write(static_cast<const uint8_t *>(data), bytes, silent);
}

uint64_t AudioDevice::position() const
{
    std::lock_guard lock(mutex_);
    // For example, 16-bit stereo has 4 bytes per frame, so 17640 bytes played give 4410 frames.
    return queue_.playedBytes() / uint64_t(queue_.frameBytes());
}

// The device keeps pulling while paused; the pull takes nothing from the
// queue then, after fading out what was playing.
void AudioDevice::pause()
{
    if (!isOpen())
        return;
    std::lock_guard lock(mutex_);
    queue_.pause();
}

void AudioDevice::restart()
{
    if (!isOpen())
        return;
    std::lock_guard lock(mutex_);
    queue_.restart();
}

void AudioDevice::reset()
{
    if (!isOpen())
        return;
    std::lock_guard lock(mutex_);
    queue_.reset();
}

void AudioDevice::close()
{
    if (!isOpen())
        return;
    // Every queued block gets its completion call while the device still exists.
    reset();
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::pull(void *self, uint8_t *stream, int len)
{
    // self is the userdata given in open.
    auto *device = static_cast<AudioDevice *>(self);
    std::lock_guard lock(device->mutex_);
    device->queue_.pull(stream, len);
}

} // namespace Platform
