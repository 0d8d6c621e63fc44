// The sound output device: blocks of PCM samples queued in order and played
// one after the other, with a completion call per finished block.
//
// The device pulls from its queue on SDL's audio thread. A block's memory
// stays the caller's: it must stay alive until the completion call for it
// arrives (or until reset() or close() returns).
//
// Sound never stops or starts with a step: when the queue runs dry the last
// level fades to silence, and what comes after a dry spell fades in; a pause
// fades out what is playing and a restart fades it back in, each over a few
// milliseconds (kFadeDivisor).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

namespace Platform {

class AudioDevice {
public:
    // Open results, numbered as the old device's errors were.
    enum Result {
        Ok = 0,
        Unknown = 1,
        BadDeviceId = 2,
        NoDriver = 6,
        NoMemory = 7,
        BadFormat = 32,
        Sync = 35,
    };

    // Runs once per finished block with the instance value given to open():
    // on the audio thread, or in reset() and close(). It runs under the
    // device's queue lock, so it must not call the device, and the device must
    // not be called while holding a lock the callback takes.
    using DoneCallback = void (*)(void *instance);

    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(const AudioDevice &) = delete;
    AudioDevice &operator=(const AudioDevice &) = delete;

    Result open(int rate, int bits, int channels, DoneCallback done, void *instance);
    bool isOpen() const { return device_ != 0; }

    // Queues one block of whole sample frames; playback starts with the first.
    void write(const void *data, int bytes);
    // Sample frames played since open().
    uint64_t position() const;
    void pause();
    void restart();
    // Drops every queued block, each with its completion call, before it returns.
    void reset();
    void close();

    // The text for an open result, as the console reports it.
    static const char *errorText(Result result);

    // A fade lasts a rate's worth of frames divided by this (5 ms).
    static constexpr int kFadeDivisor = 200;
    // Scales `frames` sample frames of 8-bit unsigned or 16-bit signed PCM
    // in place, from silence up to full level (in) or from full level down
    // to silence (out), by frame `from` of a fade `length` frames long.
    static void fade(uint8_t *data, int frames, int bits, int channels, bool in, int from, int length);

private:
    struct Block {
        const uint8_t *data;
        int bytes;
        int offset;
    };

    static void pull(void *self, uint8_t *stream, int len);
    void pullLocked(uint8_t *stream, int len);
    // Bytes of queued data copied into the stream, at most `len`.
    int copyQueued(uint8_t *stream, int len);
    // The stream's last frame, as signed levels, kept for a fade-out.
    void keepLast(const uint8_t *frameEnd);
    // Fills `frames` frames with the kept level falling to silence, then
    // silence.
    void fadeKept(uint8_t *stream, int frames);

    uint32_t device_ = 0;
    DoneCallback done_ = nullptr;
    void *instance_ = nullptr;
    int frameBytes_ = 1;
    int bits_ = 8;
    int channels_ = 1;
    int fadeFrames_ = 1;
    uint8_t silence_ = 0;
    // Faded state, under mutex_: frames left of a fade-in of what plays next,
    // frames into the fade-out of the kept level, the kept level per
    // channel, and the pause: asked for, and reached (nothing more taken).
    int fadeIn_ = 0;
    int fadeOutAt_ = -1; // -1: nothing fading out (sound is playing or silent)
    int kept_[2] = {0, 0};
    bool pauseAsked_ = false;
    bool paused_ = false;
    mutable std::mutex mutex_; // the queue and the played count, shared with the audio thread
    std::deque<Block> queue_;
    uint64_t playedBytes_ = 0;
};

} // namespace Platform
