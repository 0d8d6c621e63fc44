// What the sound device plays: blocks of PCM sample frames queued in order
// and copied out as the device pulls, with the fades that keep sound from
// ever stopping or starting with a step.
//
// When the queue runs dry the level last played falls to silence over one
// fade (kFadeDivisor), and that fade always runs to its end before anything
// else plays, whatever arrives meanwhile; what follows a dry spell then
// fades in once, from its first block of sound (blocks written as silence,
// such as a cushion the writer queues after a dry spell, are played as they
// are and leave the fade-in for the sound after them). A pause fades out
// what is playing the same way and a restart fades it back in.
//
// Not thread-safe: the device calls it under its own lock.
#pragma once

#include <cstdint>
#include <deque>

namespace Platform {

class BlockQueue {
public:
    // Runs once per finished (or dropped) block with the instance value.
    using DoneCallback = void (*)(void *instance);

    // A fade lasts a rate's worth of frames divided by this (5 ms).
    static constexpr int kFadeDivisor = 200;

    // Empties the queue and sets the format; nothing has sounded yet, so
    // nothing fades out and the first sound starts as it is.
    void start(int rate, int bits, int channels, uint8_t silence, DoneCallback done, void *instance);

    // Queues one block of whole sample frames; its memory stays the
    // caller's until the completion call. `silent`: the block is silence.
    void write(const uint8_t *data, int bytes, bool silent);
    // Fills `len` bytes of the device's stream.
    void pull(uint8_t *stream, int len);
    // Bytes taken from the queue since start().
    uint64_t playedBytes() const { return playedBytes_; }
    int frameBytes() const { return frameBytes_; }
    bool empty() const { return queue_.empty(); }

    // The next pulls fade out what is playing and then take nothing more
    // until restart().
    void pause();
    void restart();
    // Drops every queued block, each with its completion call.
    void reset();

    // Scales `frames` sample frames of 8-bit unsigned or 16-bit signed PCM
    // in place, from silence up to full level (in) or from full level down
    // to silence (out), by frame `from` of a fade `length` frames long.
    static void fade(uint8_t *data, int frames, int bits, int channels, bool in, int from, int length);

private:
    struct Block {
        const uint8_t *data;
        int bytes;
        int offset;
        bool silent;
    };

    // Bytes of queued data copied into the stream, at most `len`; a fade-in
    // due is applied to the blocks of sound among them.
    int copyQueued(uint8_t *stream, int len);
    // The stream's last frame, as signed levels, kept for a fade-out.
    void keepLast(const uint8_t *frameEnd);
    bool fadingOut() const { return fadeOutAt_ >= 0 && fadeOutAt_ < fadeFrames_; }
    // Fills `frames` frames with the kept level falling to silence, then
    // silence.
    void fadeKept(uint8_t *stream, int frames);

    DoneCallback done_ = nullptr;
    void *instance_ = nullptr;
    int frameBytes_ = 1;
    int bits_ = 8;
    int channels_ = 1;
    int fadeFrames_ = 1;
    uint8_t silence_ = 0x80;
    // Frames left of a fade-in of the next sound, frames into the fade-out
    // of the kept level, the kept level per channel, and the pause: asked
    // for, and reached (nothing more taken).
    int fadeIn_ = 0;
    int fadeOutAt_ = -1; // -1: nothing fading out (sound is playing)
    int kept_[2] = {0, 0};
    bool pauseAsked_ = false;
    bool paused_ = false;
    std::deque<Block> queue_;
    uint64_t playedBytes_ = 0;
};

} // namespace Platform
