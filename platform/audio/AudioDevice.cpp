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
        bool const outOfMemory = std::strstr(SDL_GetError(), "Out of memory") != nullptr;
        int const devices = SDL_GetNumAudioDevices(0);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (outOfMemory)
            return NoMemory;
        return devices == 0 ? BadDeviceId : Unknown;
    }
    {
        std::lock_guard lock(mutex_);
        done_ = done;
        instance_ = instance;
        bits_ = bits;
        channels_ = channels;
        frameBytes_ = bits / 8 * channels;
        fadeFrames_ = std::max(1, rate / kFadeDivisor);
        silence_ = have.silence;
        playedBytes_ = 0;
        queue_.clear();
        // Nothing has sounded yet, so nothing fades out and the first
        // sound starts as it is.
        fadeIn_ = 0;
        fadeOutAt_ = fadeFrames_;
        kept_[0] = kept_[1] = 0;
        pauseAsked_ = paused_ = false;
    }
    device_ = id;
    SDL_PauseAudioDevice(id, 0);
    return Ok;
}

void AudioDevice::write(const void *data, int bytes)
{
    if (!isOpen() || bytes <= 0)
        return;
    std::lock_guard lock(mutex_);
    queue_.push_back({static_cast<const uint8_t *>(data), bytes, 0});
}

uint64_t AudioDevice::position() const
{
    std::lock_guard lock(mutex_);
    return playedBytes_ / uint64_t(frameBytes_);
}

// The device keeps pulling while paused; the pull takes nothing from the
// queue then, after fading out what was playing.
void AudioDevice::pause()
{
    if (!isOpen())
        return;
    std::lock_guard lock(mutex_);
    if (paused_ || pauseAsked_)
        return;
    if (queue_.empty() || fadeOutAt_ >= 0)
        paused_ = true; // nothing sounding: nothing to fade
    else
        pauseAsked_ = true;
}

void AudioDevice::restart()
{
    if (!isOpen())
        return;
    std::lock_guard lock(mutex_);
    if (paused_ || pauseAsked_)
        fadeIn_ = fadeFrames_;
    paused_ = pauseAsked_ = false;
}

void AudioDevice::reset()
{
    if (!isOpen())
        return;
    std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
        queue_.pop_front();
        if (done_)
            done_(instance_);
    }
}

void AudioDevice::close()
{
    if (!isOpen())
        return;
    reset();
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::pull(void *self, uint8_t *stream, int len)
{
    auto *device = static_cast<AudioDevice *>(self);
    std::lock_guard lock(device->mutex_);
    device->pullLocked(stream, len);
}

int AudioDevice::copyQueued(uint8_t *stream, int len)
{
    int copied = 0;
    while (copied < len && !queue_.empty()) {
        Block &block = queue_.front();
        int n = std::min(len - copied, block.bytes - block.offset);
        std::memcpy(stream + copied, block.data + block.offset, size_t(n));
        copied += n;
        block.offset += n;
        playedBytes_ += uint64_t(n);
        if (block.offset == block.bytes) {
            queue_.pop_front();
            if (done_)
                done_(instance_);
        }
    }
    return copied;
}

namespace {

int readLevel(const uint8_t *p, int bits)
{
    if (bits == 8)
        return int(*p) - 128;
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void writeLevel(uint8_t *p, int bits, int level)
{
    if (bits == 8) {
        *p = uint8_t(level + 128);
        return;
    }
    const int16_t v = int16_t(level);
    std::memcpy(p, &v, 2);
}

} // namespace

void AudioDevice::fade(uint8_t *data, int frames, int bits, int channels, bool in, int from, int length)
{
    const int bytes = bits / 8;
    for (int i = 0; i < frames; ++i) {
        const int64_t step = std::min(from + i, length);
        const int64_t gain = in ? step : length - step; // of length
        for (int c = 0; c < channels; ++c) {
            uint8_t *p = data + (i * channels + c) * bytes;
            writeLevel(p, bits, int(readLevel(p, bits) * gain / length));
        }
    }
}

void AudioDevice::keepLast(const uint8_t *frameEnd)
{
    const uint8_t *frame = frameEnd - frameBytes_;
    for (int c = 0; c < channels_; ++c)
        kept_[c] = readLevel(frame + c * (bits_ / 8), bits_);
}

void AudioDevice::fadeKept(uint8_t *stream, int frames)
{
    const int bytes = bits_ / 8;
    for (int i = 0; i < frames; ++i, ++fadeOutAt_) {
        const int64_t gain = std::max(fadeFrames_ - 1 - fadeOutAt_, 0);
        for (int c = 0; c < channels_; ++c)
            writeLevel(stream + (i * channels_ + c) * bytes, bits_, int(kept_[c] * gain / fadeFrames_));
    }
    fadeOutAt_ = std::min(fadeOutAt_, fadeFrames_);
}

void AudioDevice::pullLocked(uint8_t *stream, int len)
{
    const int whole = len - len % frameBytes_;
    int done = 0;
    if (paused_) {
        done = 0;
    } else if (pauseAsked_) {
        // What was playing fades out within the fade's length; then nothing
        // more is taken until the restart.
        done = copyQueued(stream, std::min(whole, fadeFrames_ * frameBytes_));
        const int frames = done / frameBytes_;
        fade(stream, frames, bits_, channels_, false, 0, frames);
        pauseAsked_ = false;
        paused_ = true;
        fadeOutAt_ = fadeFrames_;
    } else {
        done = copyQueued(stream, whole);
        const int frames = done / frameBytes_;
        if (frames > 0) {
            if (fadeIn_ > 0) {
                const int n = std::min(frames, fadeIn_);
                fade(stream, n, bits_, channels_, true, fadeFrames_ - fadeIn_, fadeFrames_);
                fadeIn_ -= n;
            }
            keepLast(stream + done);
            fadeOutAt_ = -1;
        }
        if (done < whole) {
            // Run dry: the last level fades out, and what comes next fades in.
            if (fadeOutAt_ < 0) {
                fadeOutAt_ = 0;
                fadeIn_ = fadeFrames_;
            }
            fadeKept(stream + done, (whole - done) / frameBytes_);
            done = whole;
        }
    }
    // A starved or paused device plays silence; the position does not move for it.
    if (done < len)
        std::memset(stream + done, silence_, size_t(len - done));
}

} // namespace Platform
