#include "platform/audio/AudioDevice.h"
#include "platform/audio/BlockQueue.h"
#include "tools/testsupport/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace ZorvanEngine::Test {
namespace {

using Platform::AudioDevice;

void countDone(void *counter) { ++*static_cast<std::atomic<int> *>(counter); }

bool waitFor(const std::atomic<int> &counter, int value, int seconds = 10)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (counter.load() < value && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return counter.load() >= value;
}

TEST(AudioDevice, RejectsFormatsItCannotPlay)
{
    AudioDevice device;
    std::atomic<int> done{0};
    EXPECT_EQ(device.open(22050, 12, 1, countDone, &done), AudioDevice::BadFormat);
    EXPECT_EQ(device.open(0, 8, 1, countDone, &done), AudioDevice::BadFormat);
    EXPECT_FALSE(device.isOpen());
}

TEST(AudioDevice, ErrorTextsKeepTheOldNames)
{
    struct Case {
        AudioDevice::Result result;
        char const *text;
    } const cases[] = {
        {AudioDevice::BadDeviceId, "Error opening waveOut: BADDEVICEID"},
        {AudioDevice::NoDriver, "Error opening waveOut: NODRIVER"},
        {AudioDevice::NoMemory, "Error opening waveOut: NOMEM"},
        {AudioDevice::BadFormat, "Error opening waveOut: BADFORMAT"},
        {AudioDevice::Sync, "Error opening waveOut: SYNC"},
        {AudioDevice::Unknown, "Error opening waveOut: UNKNOWN"},
    };
    for (Case const &c : cases)
        EXPECT_STREQ(AudioDevice::errorText(c.result), c.text) << int(c.result);
}

TEST(AudioDevice, PlaysEveryBlockOnceAndCountsFrames)
{
    AudioDevice device;
    std::atomic<int> done{0};
    ASSERT_EQ(device.open(44100, 16, 2, countDone, &done), AudioDevice::Ok);
    std::vector<std::vector<int16_t>> blocks(8, std::vector<int16_t>(882 * 2, 0));
    for (auto &b : blocks)
        device.write(b.data(), int(b.size() * sizeof(int16_t)));
    ASSERT_TRUE(waitFor(done, 8));
    EXPECT_EQ(done.load(), 8);
    EXPECT_EQ(device.position(), 8u * 882u);
    device.close();
    EXPECT_EQ(done.load(), 8);
}

TEST(AudioDevice, ResetReturnsEveryQueuedBlock)
{
    AudioDevice device;
    std::atomic<int> done{0};
    ASSERT_EQ(device.open(8000, 8, 1, countDone, &done), AudioDevice::Ok);
    device.pause();
    std::vector<uint8_t> block(8000, 0x80);
    for (int i = 0; i < 5; ++i)
        device.write(block.data(), int(block.size()));
    device.reset();
    EXPECT_EQ(done.load(), 5);
    device.close();
}

// SDL's disk driver writes what it plays to a file: the blocks come out in
// the order they were queued, none lost and none repeated.
TEST(AudioDevice, DiskCaptureHoldsTheBlocksInOrder)
{
    auto path = std::filesystem::temp_directory_path() /
                ("quintar-audio-" + std::to_string(::getpid()) + ".raw");
    QuintarTest::ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "disk");
    environment.Set("SDL_DISKAUDIOFILE", path.string());
    environment.Set("SDL_DISKAUDIODELAY", "1");
    std::vector<std::vector<uint8_t>> blocks;
    for (int i = 0; i < 6; ++i)
        blocks.emplace_back(1000, uint8_t(0x10 + i));
    {
        AudioDevice device;
        std::atomic<int> done{0};
        ASSERT_EQ(device.open(8000, 8, 1, countDone, &done), AudioDevice::Ok);
        for (auto &b : blocks)
            device.write(b.data(), int(b.size()));
        ASSERT_TRUE(waitFor(done, 6));
        device.close();
    }
    environment.Restore();

    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> captured((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(path);
    std::vector<uint8_t> played;
    for (uint8_t byte : captured)
        if (byte != 0x80)
            played.push_back(byte);
    // Then the queue ran dry: the last level fades out within 5 ms.
    ASSERT_GE(played.size(), 6000u);
    ASSERT_LE(played.size(), 6000u + 8000 / AudioDevice::kFadeDivisor);
    for (size_t i = 0; i < 6000; ++i)
        ASSERT_EQ(played[i], 0x10 + i / 1000) << "at " << i;
    for (size_t i = 6000; i < played.size(); ++i)
        ASSERT_LE(std::abs(played[i] - 0x80), std::abs(played[i - 1] - 0x80)) << "at " << i;
}


// The queue the device plays from, pulled by hand: 16-bit mono at 8000 Hz,
// so a fade is 40 frames.
class BlockQueueTest : public ::testing::Test {
protected:
    static constexpr int kRate = 8000;
    static constexpr int kFade = kRate / AudioDevice::kFadeDivisor;
    static constexpr int kLoud = 10000; // the level that runs dry
    static constexpr int kNext = 8000;  // the level that comes after

    void SetUp() override { Restart(); }

    // An empty queue as the device opens it, nothing pulled yet.
    void Restart()
    {
        queue.start(kRate, 16, 1, 0, countDone, &done);
        done = 0;
        blocks.clear();
        out.clear();
    }

    // A block of `frames` frames at one level, kept alive by the test.
    void Write(int frames, int level, bool silent = false)
    {
        blocks.emplace_back(size_t(frames), int16_t(level));
        queue.write(reinterpret_cast<const uint8_t *>(blocks.back().data()), frames * 2, silent);
    }

    // Pulls until `frames` frames have come out in all, `chunk` at a time.
    void PullTo(size_t frames, int chunk)
    {
        while (out.size() < frames) {
            std::vector<int16_t> part(static_cast<size_t>(chunk));
            queue.pull(reinterpret_cast<uint8_t *>(part.data()), chunk * 2);
            out.insert(out.end(), part.begin(), part.end());
        }
    }

    // The largest change from one frame to the next: no step may be larger
    // than one fade step of the loudest level.
    int LargestStep(size_t from = 0) const
    {
        int largest = 0;
        for (size_t i = std::max<size_t>(from, 1); i < out.size(); ++i)
            largest = std::max(largest, std::abs(out[i] - out[i - 1]));
        return largest;
    }

    std::atomic<int> done{0};
    Platform::BlockQueue queue;
    std::deque<std::vector<int16_t>> blocks; // stay where they are
    std::vector<int16_t> out;
};

// The queue runs dry and then, in the middle of the fade-out, a cushion of
// silence and the next sound arrive: the fade runs to its end before the
// silence, the sound after the cushion fades in once, and the fades do not
// move the play position. The first sound of all plays as it is.
TEST_F(BlockQueueTest, ADryQueueFadesOutWholeBeforeTheSilenceAndTheSoundAfterItFadesInOnce)
{
    for (int chunk : {7, 25, 110}) {
        Restart();
        Write(100, kLoud);
        PullTo(108, chunk); // dry before the fade is out
        size_t const dry = 100;
        ASSERT_LT(out.size(), dry + kFade) << chunk;
        Write(200, 0, true);
        Write(400, kNext);
        PullTo(1000, chunk);

        for (size_t i = 0; i < dry; ++i)
            ASSERT_EQ(out[i], kLoud) << chunk << " at " << i;
        // The fade: kFade frames falling to silence, then the cushion, then
        // the next sound rising from silence over one fade.
        for (size_t i = dry; i < dry + kFade; ++i)
            ASSERT_LT(out[i], out[i - 1]) << chunk << " at " << i;
        for (size_t i = dry + kFade; i < dry + kFade + 200; ++i)
            ASSERT_EQ(out[i], 0) << chunk << " at " << i;
        size_t const next = dry + kFade + 200;
        for (int i = 0; i < kFade; ++i)
            ASSERT_EQ(out[next + size_t(i)], kNext * i / kFade) << chunk << " at " << i;
        for (size_t i = next + kFade; i < next + 400; ++i)
            ASSERT_EQ(out[i], kNext) << chunk << " at " << i;
        EXPECT_LE(LargestStep(), kLoud / kFade + 1) << chunk;
        EXPECT_EQ(queue.playedBytes(), uint64_t(700 * 2)) << chunk;
        EXPECT_EQ(done.load(), 3) << chunk;
    }
}

// A pause fades out what plays over one fade, whole even when the queue
// runs out in it or a pull is shorter; the restart fades the sound back in.
TEST_F(BlockQueueTest, APauseFadesOutWholeAndTheRestartFadesBackIn)
{
    struct Case {
        int queued; // frames of sound queued before the pause
        int chunk;
    } const cases[] = {{1000, 7}, {1000, 512}, {110, 512}, {110, 7}};
    for (Case const &c : cases) {
        Restart();
        Write(c.queued, kLoud);
        PullTo(100, 100);
        queue.pause();
        PullTo(300, c.chunk);
        EXPECT_EQ(out.back(), 0) << c.queued << "/" << c.chunk;
        EXPECT_LE(LargestStep(), kLoud / kFade + 1) << c.queued << "/" << c.chunk;
        uint64_t const paused = queue.playedBytes() / 2;
        EXPECT_LE(paused, uint64_t(100 + kFade)) << c.queued << "/" << c.chunk;
        queue.restart();
        if (c.queued == 110)
            Write(2000, kLoud);
        size_t const back = out.size();
        PullTo(back + 200, c.chunk);
        EXPECT_EQ(out[back], 0) << c.queued << "/" << c.chunk;
        EXPECT_EQ(out.back(), kLoud) << c.queued << "/" << c.chunk;
        EXPECT_LE(LargestStep(), kLoud / kFade + 1) << c.queued << "/" << c.chunk;
    }
}

} // namespace
} // namespace ZorvanEngine::Test
