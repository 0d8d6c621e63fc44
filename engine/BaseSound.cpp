/*
 * Feeds a module's mixed sound to the platform audio device a frame's worth at a time, or to a
 * shared recorder instead of a device. Open sizes blocks of two frames each. Trigger runs once a
 * frame: it measures how much the device still has queued, smooths that into a pace for the host's
 * frame timing, and mixes the frame's samples into a ring of blocks that QueueBlocks hands to the
 * device. The device's completion calls return blocks by raising m_freeBlocks under s_lock, the
 * one count they share with this code. A dry queue starts again behind silence, and a queue grown
 * far too long is drained by mixing sound away, with fades at both seams.
 */
#include "engine/BaseSound.h"

#include "common/zorvan/Console.h"
#include "common/zorvan/String.h"
#include "engine/BaseVideo.h"
#include "engine/Engine.h"
#include "engine/Module.h"
#include "platform/audio/AudioDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace ZorvanEngine {

// Static, so one lock serves every instance: it guards m_freeBlocks against the completion calls,
// and it guards the ring while AddBlock rebuilds it.
std::mutex BaseSound::s_lock;
// While set, no device is opened and Trigger appends each frame's mix here without any pacing.
SoundRecorder *BaseSound::s_recorder = nullptr;

namespace {

// Frames of sound kept queued at the device: the marks, and the cushion of
// silence a dry queue starts again behind (their middle).
constexpr double kLowMark = 3.75;
constexpr double kHighMark = 6.25;
// Five frames, for example 5 × 735 = 3675 samples at 44100 Hz and 60 frames a second.
constexpr double kCushion = (kLowMark + kHighMark) / 2;
// Past this the host runs fast: frames are dropped until the queue is back
// at the cushion.
constexpr double kDropMark = 2 * kHighMark;
// Frames over which the queue is smoothed (two seconds at 60 a second).
constexpr double kSmoothingFrames = 120;
// Frames of sound per output block.
constexpr int kFramesPerBlock = 2;

} // namespace

BaseSound::BaseSound(Module *owner)
    : m_blockCount(0), m_playedLast(0), m_queued(0), m_toWrite(0), m_timer(1000000), m_module(owner),
      m_ringIndex(0), m_blockSamples(0), m_blockBytes(0), m_freeBlocks(0), m_written(0), m_lastPosition(0),
      m_gain(1.0f), m_stereo(false), m_rate(0), m_bits(0), m_bytesPerSecond(0), m_blockAlign(0), m_fps(60),
      m_channelCount(0), m_enabledCount(0), m_channelEnabled(nullptr), m_noise(false), m_volume(0),
      m_frameRate(0), m_pace(1.0), m_queueAverage(0), m_mixed(0), m_sampleCarry(0), m_fadeInNext(false),
      m_fadeOutLast(false), m_dropping(false)
{
}

BaseSound::~BaseSound()
{
    // CloseDevice waits for queued blocks to come back before freeing them, so an open device is
    // never left reading freed memory.
    CloseDevice();
}

int BaseSound::ClampRate(int rate)
{
    return std::clamp(rate, kMinRate, kMaxRate);
}

int BaseSound::ClampVolume(int volume)
{
    return std::clamp(volume, 0, 100);
}

int BaseSound::FrameSamples(int rate, int fps)
{
    return fps > 0 ? rate / fps : 0;
}

// Maps the smoothed queue to a pace. At 735 samples a frame the cushion is 3675 and the half range
// is (6.25 − 5) × 735 = 918.75. An average of 4593.75 gives off = 1 and a pace of 1 −
// kMaxPaceChange. A fuller queue gives a pace below 1 and an emptier one a pace above 1, never
// further from 1 than kMaxPaceChange.
double BaseSound::PaceFor(double averageQueued, double frameSamples)
{
    if (frameSamples <= 0)
        return 1.0;
    double const halfRange = (kHighMark - kCushion) * frameSamples;
    double const off = std::clamp((averageQueued - kCushion * frameSamples) / halfRange, -1.0, 1.0);
    return 1.0 - kMaxPaceChange * off;
}

// A recording has no queue to follow, so it keeps pace 1.
double BaseSound::FramePace() { return IsOpen() && m_waveOut && !s_recorder ? m_pace : 1.0; }

int64_t BaseSound::QueuedSamples() { return m_waveOut ? int64_t(m_written - m_waveOut->position()) : 0; }

void BaseSound::SetRecorder(SoundRecorder *recorder) { s_recorder = recorder; }

double BaseSound::FrameRate()
{
    // Keeps the last positive rate the video gave; before there is one, the nominal fps stands in.
    if (BaseVideo *video = m_module ? m_module->GetVideo() : nullptr) {
        double const rate = video->GetFrameRate();
        if (rate > 0)
            m_frameRate = rate;
    }
    return m_frameRate > 0 ? m_frameRate : double(m_fps);
}

// Keeps the fraction a frame cannot take so that none is lost. At 44100/59.94 = 735.735, the first
// frame takes 735 and carries 0.735, and the next takes 736 and carries 0.47.
int BaseSound::TakeSamples(double samples)
{
    m_sampleCarry += samples;
    int const whole = std::max(0, static_cast<int>(m_sampleCarry));
    m_sampleCarry -= whole;
    return whole;
}

int BaseSound::FadeFrames() const { return std::max(1, m_rate / Platform::BlockQueue::kFadeDivisor); }

// instance is &m_freeBlocks, as Open passes it: each finished block adds one free block.
void BaseSound::WaveOutCallback(void *instance)
{
    std::lock_guard<std::mutex> lock(s_lock);
    ++*static_cast<int *>(instance);
}

int BaseSound::NominalFps()
{
    // For example, 59.94 rounds to 60. A rate that rounds to zero or below falls back to 60.
    int const fps = static_cast<int>(std::lround(FrameRate()));
    return fps > 0 ? fps : 60;
}

void BaseSound::ReadChannelSettings()
{
    if (m_module) {
        PropertyMap const &settings = m_module->GetSettings();
        // The array exists only between Open and CloseDevice; m_enabledCount is recounted from
        // scratch each time.
        if (m_channelEnabled) {
            m_enabledCount = 0;
            for (int i = 0; i < m_channelCount; ++i) {
                Zorvan::String key;
                key.Format(L"SoundChannel%d", i);
                m_channelEnabled[i] = settings.GetBoolean(key);
                if (m_channelEnabled[i])
                    ++m_enabledCount;
            }
        }
        m_noise = settings.GetBoolean(L"Noise");
    }
    if (ourEngine)
        m_volume = ClampVolume(ourEngine->GetSettings().GetInt(L"Volume"));
}

void BaseSound::Open(int rate, int bits, bool stereo)
{
    // A rate of zero or below opens nothing; any other rate is clamped to the allowed range.
    if (IsOpen() || rate <= 0)
        return;
    rate = ClampRate(rate);
    int const channels = stereo ? 2 : 1;

    // A recording needs no device.
    std::unique_ptr<Platform::AudioDevice> device;
    if (!s_recorder) {
        device = std::make_unique<Platform::AudioDevice>();
        Platform::AudioDevice::Result const result =
            device->open(rate, bits, channels, &BaseSound::WaveOutCallback, &m_freeBlocks);
        if (result != Platform::AudioDevice::Ok) {
            // A line of its own: the start goes on writing after it.
            Zorvan::printConsole("%s\n", Platform::AudioDevice::errorText(result));
            // Clears any state the failed open left behind and leaves the sound closed.
            CloseDevice();
            return;
        }
    } else if (bits != 8 && bits != 16) {
        Zorvan::printConsole("%s\n", Platform::AudioDevice::errorText(Platform::AudioDevice::BadFormat));
        return;
    }

    int const fps = NominalFps();
    {
        std::lock_guard<std::mutex> lock(s_lock);
        m_waveOut = std::move(device);
        m_stereo = stereo;
        m_rate = rate;
        m_bits = bits;
        m_blockAlign = bits * channels / 8;
        m_bytesPerSecond = rate * m_blockAlign;
        m_fps = fps;
        // For example, 2 × 44100 / 60 = 1470 samples. In 16-bit stereo the align is 4, so a block
        // is 5880 bytes.
        m_blockSamples = kFramesPerBlock * rate / m_fps;
        m_blockBytes = m_blockSamples * m_blockAlign;
        m_blockCount = m_freeBlocks = m_ringIndex = 0;
        m_playedLast = m_queued = m_toWrite = 0;
        m_written = m_lastPosition = m_mixed = 0;
        m_pace = 1.0;
        m_queueAverage = m_sampleCarry = 0;
        m_fadeInNext = m_fadeOutLast = m_dropping = false;
    }

    delete[] m_channelEnabled;
    m_channelEnabled = m_channelCount > 0 ? new bool[static_cast<size_t>(m_channelCount)]() : nullptr;
    ReadChannelSettings();
    m_timer.Begin();
}

void BaseSound::Close()
{
    // Only the active module's sound closes here; CloseDevice itself takes no such check.
    if (!ourEngine || ourEngine->GetActiveModule() != m_module)
        return;
    CloseDevice();
}

void BaseSound::CloseDevice()
{
    if (m_waveOut) {
        // Every queued block comes back with its completion call.
        m_waveOut->reset();
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Polls under s_lock but yields without it, so the completion calls can take the lock and
        // return their blocks. It gives up after two seconds.
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(s_lock);
                if (m_freeBlocks >= m_blockCount)
                    break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::yield();
        }
        // Closed before the blocks go, so nothing can still read them.
        m_waveOut->close();
        std::lock_guard<std::mutex> lock(s_lock);
        m_waveOut.reset();
        m_blocks.clear();
        m_freeBlocks = 0;
        m_ringIndex = 0;
    }
    delete[] m_channelEnabled;
    m_channelEnabled = nullptr;
    m_rate = 0;
    m_blockCount = 0;
    m_playedLast = m_queued = m_toWrite = 0;
}

void BaseSound::Pause()
{
    if (IsOpen() && m_waveOut)
        m_waveOut->pause();
}

void BaseSound::Resume()
{
    if (IsOpen() && m_waveOut)
        m_waveOut->restart();
    m_timer.Begin();
}

void BaseSound::Trigger()
{
    if (!IsOpen())
        return;
    // For example, 44100 / 60 = 735 samples this frame.
    double const frameSamples = double(m_rate) / FrameRate();
    if (s_recorder) {
        m_toWrite = TakeSamples(frameSamples);
        MixAway(m_toWrite);
        return;
    }
    if (!m_waveOut)
        return;
    uint64_t const position = m_waveOut->position();
    // Unsigned positions subtract correctly even if the counter wraps. Only their difference is
    // kept, as an int.
    m_playedLast = static_cast<int>(position - m_lastPosition);
    m_queued = static_cast<int>(m_written - position);
    m_lastPosition = position;

    if (m_queued <= 0) {
        // Nothing left to play (the start, or the host stalled): a cushion
        // of silence first. The device faded out what was playing and fades
        // in the sound after the cushion.
        int const cushion = static_cast<int>(kCushion * frameSamples - frameSamples);
        QueueBlocks(static_cast<unsigned>(std::max(cushion, 0)), true);
        m_fadeInNext = false;
        m_fadeOutLast = false;
        m_dropping = false;
        // Restarts the average at the cushion, so the pace returns to 1 rather than following a
        // queue that has just emptied.
        m_queueAverage = kCushion * frameSamples;
    } else {
        // Moves the average 1/120 of the way toward the current queue each frame.
        m_queueAverage += (m_queued - m_queueAverage) / kSmoothingFrames;
    }
    m_pace = PaceFor(m_queueAverage, frameSamples);
    m_toWrite = TakeSamples(frameSamples);

    // While dropping, each frame's samples are mixed and discarded until the queue falls to the
    // cushion. The first block written after that fades in.
    if (m_dropping) {
        if (m_queued > kCushion * frameSamples) {
            MixAway(m_toWrite);
            return;
        }
        m_dropping = false;
        m_fadeInNext = true;
    } else if (m_queued > kDropMark * frameSamples) {
        m_dropping = true;
        m_fadeOutLast = true;
    }
    WriteAudio(static_cast<unsigned>(m_toWrite));
}

void BaseSound::MixAway(int samples)
{
    // Mixes in chunks of one block's size into scratch. It stops when Mix yields nothing, so a
    // source that runs dry ends the loop.
    int const chunk = std::max(m_blockSamples, 1);
    m_scratch.resize(static_cast<size_t>(chunk * m_blockAlign));
    while (samples > 0) {
        int const wanted = std::min(chunk, samples);
        int const count = std::min(Mix(m_scratch.data(), wanted), wanted);
        if (count <= 0)
            break;
        if (s_recorder)
            s_recorder->Append(m_rate, m_bits, m_stereo ? 2 : 1, m_scratch.data(),
                               static_cast<size_t>(count * m_blockAlign));
        m_mixed += static_cast<uint64_t>(count);
        samples -= count;
    }
}

void BaseSound::UpdateSettings()
{
    m_fps = NominalFps();
    ReadChannelSettings();
    if (ourEngine && m_module && ourEngine->IsRunning()) {
        PropertyMap const &settings = m_module->GetSettings();
        // Sound plays only if both the engine's setting and the module's setting ask for it. A
        // change in format or in that wish reopens the device.
        bool const wanted = ourEngine->GetSettings().GetBoolean(L"Sound") && settings.GetBoolean(L"Sound");
        int const rate = ClampRate(settings.GetInt(L"SoundRate"));
        bool const stereo = settings.GetBoolean(L"Stereo");
        int const bits = settings.GetBoolean(L"Sound16Bit") ? 16 : 8;
        if (rate != m_rate || stereo != m_stereo || bits != m_bits || wanted != IsOpen()) {
            Close();
            if (wanted)
                Open(rate, bits, stereo);
        }
    }
    m_timer.Begin();
}

bool BaseSound::AddBlock()
{
    // On either failed allocation the device is closed, so the caller's write stops there.
    auto block = std::unique_ptr<Block>(new (std::nothrow) Block);
    if (!block) {
        Zorvan::printConsole("Unable to allocate a new wave header. Current count: %d\n", m_blockCount);
        CloseDevice();
        return false;
    }
    block->data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_blockBytes)]());
    if (!block->data) {
        Zorvan::printConsole("Unable to allocate %d bytes for audio buffer.\n", m_blockBytes);
        CloseDevice();
        return false;
    }
    block->bytes = block->recorded = m_blockBytes;

    // The free blocks first (the next to fill), then the new one, then the
    // queued ones in the order the device returns them.
    std::lock_guard<std::mutex> lock(s_lock);
    std::vector<std::unique_ptr<Block>> ring;
    ring.reserve(m_blocks.size() + 1);
    int const count = m_blockCount;
    for (int i = 0; i < m_freeBlocks; ++i)
        ring.push_back(std::move(m_blocks[static_cast<size_t>((m_ringIndex + i) % count)]));
    ring.push_back(std::move(block));
    for (int i = m_freeBlocks; i < count; ++i)
        ring.push_back(std::move(m_blocks[static_cast<size_t>((m_ringIndex + i) % count)]));
    m_blocks = std::move(ring);
    ++m_blockCount;
    ++m_freeBlocks;
    m_ringIndex = 0;
    return true;
}

void BaseSound::WriteAudio(unsigned samples) { QueueBlocks(samples, false); }

void BaseSound::QueueBlocks(unsigned samples, bool silence)
{
    if (!IsOpen() || !m_waveOut || m_blockSamples <= 0)
        return;
    auto freeBlocks = [this] {
        std::lock_guard<std::mutex> lock(s_lock);
        return m_freeBlocks;
    };
    // Grows the ring until the free blocks hold the whole request or kMaxBlocks is reached. Past
    // that limit, the write is cut to what the free blocks hold.
    while (static_cast<uint64_t>(m_blockSamples) * static_cast<uint64_t>(freeBlocks()) < samples &&
           m_blockCount < kMaxBlocks) {
        if (!AddBlock())
            return;
    }
    uint64_t const room = static_cast<uint64_t>(freeBlocks()) * static_cast<uint64_t>(m_blockSamples);
    int64_t remaining = static_cast<int64_t>(std::min<uint64_t>(samples, room));
    int const channels = m_stereo ? 2 : 1;
    int const fade = FadeFrames();
    // Each block is handed to the device only once the next one is mixed,
    // so that the last of this write is known when it goes (a short mix
    // or a full ring can end the write early): a fade-out due is the last
    // block's. A block that Mix filled only in part still takes a whole
    // block, so the free count is checked again before every block: a
    // block still queued at the device is never written over.
    Block *held = nullptr;
    auto send = [&](Block &block) {
        // Never called under s_lock: the completion call takes it under the
        // device's own lock.
        m_waveOut->write(block.data.get(), block.recorded, silence);
    };
    while (remaining > 0 && freeBlocks() > 0) {
        Block &block = *m_blocks[static_cast<size_t>(m_ringIndex)];
        int const wanted = static_cast<int>(std::min<int64_t>(m_blockSamples, remaining));
        int count = wanted;
        if (silence) {
            // Silence is the midpoint of the sample format: 0x80 for unsigned 8-bit samples and 0
            // for 16-bit ones.
            std::memset(block.data.get(), m_bits == 8 ? 0x80 : 0, static_cast<size_t>(wanted * m_blockAlign));
        } else {
            count = std::min(Mix(block.data.get(), wanted), wanted);
            if (count <= 0)
                break;
            m_mixed += static_cast<uint64_t>(count);
            if (m_fadeInNext) {
                Platform::BlockQueue::fade(block.data.get(), std::min(count, fade), m_bits, channels, true, 0, fade);
                m_fadeInNext = false;
            }
        }
        // Only the mixed bytes go to the device, and m_written grows by the same count that
        // QueuedSamples later compares with the device position.
        block.recorded = count * m_blockAlign;
        m_written += static_cast<uint64_t>(count);
        {
            std::lock_guard<std::mutex> lock(s_lock);
            --m_freeBlocks;
        }
        m_ringIndex = (m_ringIndex + 1) % m_blockCount;
        remaining -= count;
        if (held)
            send(*held);
        held = &block;
    }
    if (held) {
        // Fades out only the tail of the held block, the last one sent in this write. At most one
        // fade length is affected.
        if (m_fadeOutLast && !silence) {
            int const count = held->recorded / m_blockAlign;
            int const n = std::min(count, fade);
            Platform::BlockQueue::fade(held->data.get() + (count - n) * m_blockAlign, n, m_bits, channels, false, 0,
                                       n);
        }
        send(*held);
    }
    // The fade-out is due once only: a sound write clears it even when no block could be written.
    if (!silence)
        m_fadeOutLast = false;
}

} // namespace ZorvanEngine
