// The base of every module's sound class. The subclass only mixes samples
// (Mix); the base owns the output device and a growing ring of output
// blocks. The module calls Trigger once per emulated frame, and each frame
// is mixed as the emulated time it lasts at the console's frame rate, the
// one the video paces the frames at (BaseVideo::GetFrameRate): sound keeps
// to the console, not to the host.
//
// The device's clock never quite agrees with the host's, so the base keeps
// the queue at the device between a low and a high mark (3.75 and 6.25
// frames) with one slow correction: its pace (m_pace), half a percent at
// most, following the queue smoothed over seconds. The pace moves the
// frames, not the sound: the video paces frames at the console's rate
// times FramePace(), and every frame still mixes exactly its emulated
// time, so what the device plays keeps the console's pitch whatever the
// device's own drift. A queue that ran dry (the host stalled, the game
// was paused) starts again behind a cushion of silence; the device fades
// the last level out, whole, and the sound after the cushion in. A queue
// that grows far past the high mark (the host runs fast) fades out at the
// end of the last block written and drops frames until it is back in
// range, then fades in again.
//
// With a recorder installed (SetRecorder) no device is opened and every
// mixed sample goes to the recorder at a pace of exactly 1.
//
// Threads: the device's completion call arrives on SDL's audio thread and
// changes only the free-block count, under a lock shared by all sound
// objects; everything else runs on the UI thread.
//
// Module sound classes read and set several members directly, so they are
// public and keep their order.
#pragma once

#include "engine/PreciseTimer.h"
#include "engine/SoundRecorder.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {
class AudioDevice;
}

namespace ZorvanEngine {

class Module;

class BaseSound {
public:
    static constexpr int kMaxBlocks = 50;
    // The output rates the mixers are built for.
    static constexpr int kMinRate = 8000;
    static constexpr int kMaxRate = 48000;

    explicit BaseSound(Module *owner);
    virtual ~BaseSound();
    BaseSound(BaseSound const &) = delete;
    BaseSound &operator=(BaseSound const &) = delete;

    // The virtual operations in their fixed order.
    // Nothing when open already or for a rate of 0; a rate outside
    // kMinRate..kMaxRate is brought into it.
    virtual void Open(int rate, int bits, bool stereo);
    // Only for the engine's active module; otherwise nothing happens.
    virtual void Close();
    virtual bool IsOpen() { return m_rate != 0; }
    virtual void Pause();
    virtual void Resume();
    // Once per emulated frame: queues one frame of samples.
    virtual void Trigger();
    virtual void UpdateSettings();
    // Fills the buffer with up to `samples` sample frames in the open
    // format; returns how many it wrote (0 ends the current Trigger).
    virtual int Mix(void *buffer, int samples) = 0;

    // The device's completion call: one more free block. `instance` is the
    // address of m_freeBlocks.
    static void WaveOutCallback(void *instance);

    // Samples of one frame at the given rate and frame rate.
    static int FrameSamples(int rate, int fps);
    // The pace for a queue that holds `averageQueued` samples, smoothed, with
    // frames of `frameSamples`: 1 in the middle of the marks, 0.5 % less at
    // the high mark and above, 0.5 % more at the low mark and below.
    static double PaceFor(double averageQueued, double frameSamples);
    static constexpr double kMaxPaceChange = 0.005;
    // The pace the video keeps the frames at, against the console's rate:
    // m_pace while a device plays, 1 otherwise (no sound, or recording).
    double FramePace();
    // Samples written to the device that it has not taken yet (0 closed).
    int64_t QueuedSamples();

    // Every sound opened from now on records into `recorder` (null: plays).
    static void SetRecorder(SoundRecorder *recorder);
    // A rate or volume read from the settings, brought into range.
    static int ClampRate(int rate);
    static int ClampVolume(int volume);

protected:
    bool AddBlock();
    void WriteAudio(unsigned samples);

public:
    // One output block with its own buffer.
    struct Block {
        std::unique_ptr<uint8_t[]> data;
        int bytes = 0;    // length of the buffer
        int recorded = 0; // bytes of the last mix
    };

    int m_blockCount;
    int m_playedLast;
    int m_queued;
    int m_toWrite;
    CPreciseTimer m_timer;
    Module *m_module;
    std::unique_ptr<Platform::AudioDevice> m_waveOut; // null when closed
    std::vector<std::unique_ptr<Block>> m_blocks;     // in ring order
    int m_ringIndex;
    int m_blockSamples;
    int m_blockBytes;
    int m_freeBlocks;
    uint64_t m_written;
    uint64_t m_lastPosition;
    float m_gain;
    bool m_stereo;
    int m_rate;
    int m_bits;
    int m_bytesPerSecond;
    int m_blockAlign;
    int m_fps;
    int m_channelCount;
    int m_enabledCount;
    bool *m_channelEnabled;
    bool m_noise;
    int m_volume;
    // The console's frames a second of emulated time: the module video's
    // rate (BaseVideo::GetFrameRate), read every frame; a sound without a
    // video keeps what is set here (0: m_fps).
    double m_frameRate;
    // The frames' pace against the console's rate the queue asks for:
    // 1 +/- 0.5 % (below 1 when the device drains slower than real time).
    double m_pace;
    // The queue at the device, smoothed over seconds.
    double m_queueAverage;
    // Samples mixed since Open (the cushions of silence not counted).
    uint64_t m_mixed;

private:
    // Frames of emulated time a second, from the module's video.
    double FrameRate();
    // The whole samples of `samples` more, the fraction carried to the next frame.
    int TakeSamples(double samples);
    // Blocks of `samples` mixed samples, or of silence, queued at the device.
    void QueueBlocks(unsigned samples, bool silence);
    // `samples` mixed into the recorder, or into nothing.
    void MixAway(int samples);
    int FadeFrames() const;
    // Stops and closes the device and frees the blocks, whichever module
    // is active (the destructor and failed opens must not leave a device
    // playing from freed blocks).
    void CloseDevice();
    void ReadChannelSettings();
    int NominalFps();

    // Guards m_freeBlocks and the block ring against the completion call.
    static std::mutex s_lock;
    static SoundRecorder *s_recorder;

    double m_sampleCarry;
    bool m_fadeInNext;  // the next mixed block fades in (after a drop)
    bool m_fadeOutLast; // the last block of this write fades out (a drop starts), then cleared
    bool m_dropping;    // frames are mixed and dropped until the queue is back in range
    std::vector<uint8_t> m_scratch;
};

} // namespace ZorvanEngine
