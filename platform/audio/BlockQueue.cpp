#include "platform/audio/BlockQueue.h"

#include <algorithm>
#include <cstring>

namespace Platform {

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

void BlockQueue::start(int rate, int bits, int channels, uint8_t silence, DoneCallback done, void *instance)
{
    done_ = done;
    instance_ = instance;
    bits_ = bits;
    channels_ = channels;
    frameBytes_ = bits / 8 * channels;
    fadeFrames_ = std::max(1, rate / kFadeDivisor);
    silence_ = silence;
    playedBytes_ = 0;
    queue_.clear();
    fadeIn_ = 0;
    fadeOutAt_ = fadeFrames_;
    kept_[0] = kept_[1] = 0;
    pauseAsked_ = paused_ = false;
}

void BlockQueue::write(const uint8_t *data, int bytes, bool silent)
{
    if (bytes > 0)
        queue_.push_back({data, bytes, 0, silent});
}

void BlockQueue::pause()
{
    if (paused_ || pauseAsked_)
        return;
    if (queue_.empty() || fadeOutAt_ >= 0)
        paused_ = true; // nothing sounding: nothing to fade (a fade under way still ends)
    else
        pauseAsked_ = true;
}

void BlockQueue::restart()
{
    if (paused_ || pauseAsked_)
        fadeIn_ = fadeFrames_;
    paused_ = pauseAsked_ = false;
}

void BlockQueue::reset()
{
    while (!queue_.empty()) {
        queue_.pop_front();
        if (done_)
            done_(instance_);
    }
}

int BlockQueue::copyQueued(uint8_t *stream, int len)
{
    int copied = 0;
    while (copied < len && !queue_.empty()) {
        Block &block = queue_.front();
        const int n = std::min(len - copied, block.bytes - block.offset);
        std::memcpy(stream + copied, block.data + block.offset, size_t(n));
        if (fadeIn_ > 0 && !block.silent) {
            const int frames = std::min(n / frameBytes_, fadeIn_);
            fade(stream + copied, frames, bits_, channels_, true, fadeFrames_ - fadeIn_, fadeFrames_);
            fadeIn_ -= frames;
        }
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

void BlockQueue::fade(uint8_t *data, int frames, int bits, int channels, bool in, int from, int length)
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

void BlockQueue::keepLast(const uint8_t *frameEnd)
{
    const uint8_t *frame = frameEnd - frameBytes_;
    for (int c = 0; c < channels_; ++c)
        kept_[c] = readLevel(frame + c * (bits_ / 8), bits_);
}

void BlockQueue::fadeKept(uint8_t *stream, int frames)
{
    const int bytes = bits_ / 8;
    for (int i = 0; i < frames; ++i, ++fadeOutAt_) {
        const int64_t gain = std::max(fadeFrames_ - 1 - fadeOutAt_, 0);
        for (int c = 0; c < channels_; ++c)
            writeLevel(stream + (i * channels_ + c) * bytes, bits_, int(kept_[c] * gain / fadeFrames_));
    }
    fadeOutAt_ = std::min(fadeOutAt_, fadeFrames_);
}

void BlockQueue::pull(uint8_t *stream, int len)
{
    const int frameBytes = frameBytes_;
    const int whole = len - len % frameBytes;
    int done = 0;
    // A fade-out under way ends before anything else plays: sound that
    // arrived meanwhile waits for it (its position does not move).
    if (fadingOut()) {
        const int frames = std::min(whole / frameBytes, fadeFrames_ - fadeOutAt_);
        fadeKept(stream, frames);
        done = frames * frameBytes;
    }
    if (!paused_ && done < whole) {
        if (pauseAsked_) {
            // What plays fades out over one fade; whatever of it this pull
            // cannot hold goes on as the kept level, and nothing more is
            // taken until the restart.
            const int n = copyQueued(stream + done, std::min(whole - done, fadeFrames_ * frameBytes));
            const int frames = n / frameBytes;
            if (frames > 0)
                keepLast(stream + done + n);
            fade(stream + done, frames, bits_, channels_, false, 0, fadeFrames_);
            done += n;
            pauseAsked_ = false;
            paused_ = true;
            // The kept level goes on one step below the last frame faded.
            fadeOutAt_ = std::max(frames - 1, 0);
            const int more = std::min((whole - done) / frameBytes, fadeFrames_ - fadeOutAt_);
            fadeKept(stream + done, more);
            done += more * frameBytes;
        } else {
            const int n = copyQueued(stream + done, whole - done);
            if (n > 0) {
                keepLast(stream + done + n);
                fadeOutAt_ = -1;
            }
            done += n;
            if (done < whole) {
                // Run dry: the last level fades out, and the sound after
                // the dry spell fades in.
                if (fadeOutAt_ < 0) {
                    fadeOutAt_ = 0;
                    fadeIn_ = fadeFrames_;
                }
                const int frames = std::min((whole - done) / frameBytes, std::max(fadeFrames_ - fadeOutAt_, 0));
                fadeKept(stream + done, frames);
                done += frames * frameBytes;
            }
        }
    }
    // Silence for the rest; the position does not move for it.
    if (done < len)
        std::memset(stream + done, silence_, size_t(len - done));
}

} // namespace Platform
