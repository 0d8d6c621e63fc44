// The sound base over SDL's dummy driver: how much each frame queues, the
// block ring, closing for the active module only, settings read from an
// editable file, and an output device that cannot be had.
#include "engine/BaseSound.h"
#include "engine/tests/BaseMediaFixture.h"
#include "engine/tests/BaseSoundProbe.h"
#include "engine/tests/TestVideo.h"
#include "platform/audio/AudioDevice.h"
#include "tools/testsupport/ScopedEnvironment.h"

#include <SDL.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace ZorvanEngine::Test {
namespace {

class BaseSoundTest : public MediaSandbox {
protected:
    void SetUp() override
    {
        MediaSandbox::SetUp();
        environment.Set("SDL_AUDIODRIVER", "dummy");
    }
    void TearDown() override
    {
        environment.Restore();
        MediaSandbox::TearDown();
    }

    // Waits until the device has handed back every block.
    static bool Drain(SoundProbe &sound)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (sound.FreeBlocks() == sound.m_blockCount)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    QuintarTest::ScopedEnvironment environment;
};

TEST(BaseSoundPace, HalfAPercentAtMostFollowingTheQueueBetweenTheMarks)
{
    EXPECT_EQ(BaseSound::FrameSamples(22050, 60), 367);
    EXPECT_EQ(BaseSound::FrameSamples(22050, 0), 0);
    // Frames of 735 samples: the marks at 3.75 and 6.25 frames, their
    // middle at 5.
    struct Case {
        double queuedFrames, pace;
    } const cases[] = {
        {0, 1.005},    {3.75, 1.005}, {4.375, 1.0025}, {5, 1.0},
        {5.625, 0.9975}, {6.25, 0.995}, {20, 0.995},
    };
    for (Case const &c : cases)
        EXPECT_NEAR(BaseSound::PaceFor(c.queuedFrames * 735, 735), c.pace, 1e-9) << c.queuedFrames;
    EXPECT_EQ(BaseSound::PaceFor(1000, 0), 1.0);
}

TEST_F(BaseSoundTest, EachFrameMixesItsTimeBehindACushionAndDropsWhenFarAhead)
{
    SoundProbe sound(module.get());
    sound.Open(22050, 16, false);
    ASSERT_TRUE(sound.IsOpen()) << Console();
    EXPECT_EQ(sound.m_blockSamples, 735);
    EXPECT_EQ(sound.m_blockBytes, 1470);
    sound.Pause(); // nothing plays: every sample written stays queued
    double const frame = 22050.0 / 60;

    // The first frame starts behind four frames of silence.
    sound.Trigger();
    EXPECT_EQ(sound.m_queued, 0);
    EXPECT_EQ(sound.m_mixed, 367u);
    EXPECT_EQ(sound.m_written, 1470u + 367u);

    // Then each frame mixes exactly its time; as the queue stays high the
    // pace the frames are asked to keep slows, by half a percent at most,
    // and far above the high mark frames are mixed but no longer queued.
    uint64_t mixedBefore = sound.m_mixed, writtenBefore = sound.m_written;
    double lastPace = sound.m_pace;
    bool dropped = false;
    for (int k = 1; k < 60; ++k) {
        sound.Trigger();
        uint64_t const mixed = sound.m_mixed - mixedBefore, written = sound.m_written - writtenBefore;
        EXPECT_NEAR(double(mixed), frame, 1.0) << k;
        EXPECT_EQ(sound.FramePace(), sound.m_pace) << k;
        EXPECT_LE(sound.m_pace, lastPace + 1e-6) << k;
        EXPECT_GE(sound.m_pace, 1 - BaseSound::kMaxPaceChange) << k;
        if (written == 0) {
            dropped = true;
            EXPECT_GT(sound.m_queued, 12.5 * 367) << k;
        } else {
            EXPECT_FALSE(dropped) << "frames are queued again only once the queue is back at the cushion";
            EXPECT_EQ(written, mixed) << k;
        }
        lastPace = sound.m_pace;
        mixedBefore = sound.m_mixed;
        writtenBefore = sound.m_written;
    }
    EXPECT_TRUE(dropped);
    EXPECT_LE(sound.m_written, uint64_t(14 * frame));
    EXPECT_EQ(sound.overwrites, 0);

    // Played out, the queue is dry: the next frame starts behind a cushion
    // of silence again.
    sound.Resume();
    ASSERT_TRUE(Drain(sound));
    uint64_t const played = sound.Position();
    EXPECT_EQ(played, sound.m_written);
    uint64_t const mixed = sound.m_mixed;
    sound.Trigger();
    EXPECT_EQ(sound.m_playedLast, int(played));
    EXPECT_EQ(sound.m_queued, 0);
    EXPECT_NEAR(double(sound.m_written - played), 5 * frame, 2);
    EXPECT_NEAR(double(sound.m_mixed - mixed), frame, 1);
}

// Every mix comes back 7 samples short, so the frame that starts a drop
// runs out of free blocks before its samples are all mixed: it still fades
// out at the end of the last block it writes, and that fade ends with it.
// The first frame queued after the drop fades in and ends at full level.
TEST_F(BaseSoundTest, ADropFadesOutTheLastBlockWrittenAndNothingAfterIt)
{
    SoundProbe sound(module.get(), SoundProbe::Wave::Square);
    sound.shortMixEvery = 1;
    sound.Open(22050, 16, false);
    ASSERT_TRUE(sound.IsOpen()) << Console();
    int const fade = 22050 / Platform::AudioDevice::kFadeDivisor;
    auto const level = [](int16_t sample) { return std::abs(int(sample)); };
    sound.Pause(); // the queue grows until frames are dropped

    std::vector<SoundProbe::Mixed> lastWrite;
    bool dropped = false;
    for (int frame = 0; frame < 60 && !dropped; ++frame) {
        uint64_t const written = sound.m_written;
        sound.mixes.clear();
        sound.Trigger();
        dropped = sound.m_written == written;
        if (!dropped)
            lastWrite = sound.mixes;
    }
    ASSERT_TRUE(dropped);
    ASSERT_FALSE(lastWrite.empty());
    SoundProbe::Mixed const tail = lastWrite.back();
    ASSERT_GT(tail.count, fade);
    EXPECT_EQ(level(tail.samples[tail.count - fade - 1]), SoundProbe::kAmplitude);
    EXPECT_LE(level(tail.samples[tail.count - 1]), SoundProbe::kAmplitude / fade + 1);

    // Played back into range, frames are queued again.
    sound.Resume();
    bool queued = false;
    for (int frame = 0; frame < 120 && !queued; ++frame) {
        uint64_t const written = sound.m_written;
        sound.mixes.clear();
        sound.Trigger();
        queued = sound.m_written != written;
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    ASSERT_TRUE(queued);
    ASSERT_FALSE(sound.mixes.empty());
    EXPECT_EQ(sound.mixes.front().samples[0], 0);
    SoundProbe::Mixed const last = sound.mixes.back();
    EXPECT_EQ(level(last.samples[last.count - 1]), SoundProbe::kAmplitude);
}

TEST_F(BaseSoundTest, ARecordingKeepsEverySampleOfEmulatedTimeWithoutADevice)
{
    // Frames of a console at 59.7275 a second: 600 of them hold 10.0456 s.
    struct Case {
        int rate, bits;
        bool stereo;
    } const cases[] = {{44100, 16, false}, {22050, 8, false}, {48000, 16, true}};
    for (Case const &c : cases) {
        environment.Set("SDL_AUDIODRIVER", "no-such-driver"); // no device could be had
        SoundRecorder recorder;
        BaseSound::SetRecorder(&recorder);
        {
            // The rate is the module video's.
            TestVideo video(module.get(), 240, 160);
            video.frameRate = 16777216.0 / 280896;
            module->m_video = &video;
            SoundProbe sound(module.get());
            sound.Open(c.rate, c.bits, c.stereo);
            ASSERT_TRUE(sound.IsOpen()) << Console();
            EXPECT_EQ(sound.m_waveOut, nullptr);
            for (int frame = 0; frame < 10; ++frame)
                sound.Trigger(); // mixed, not recorded
            recorder.SetRecording(true);
            for (int frame = 0; frame < 600; ++frame)
                sound.Trigger();
            EXPECT_EQ(sound.m_pace, 1.0);
            module->m_video = nullptr;
        }
        BaseSound::SetRecorder(nullptr);
        size_t const align = size_t(c.bits / 8 * (c.stereo ? 2 : 1));
        double const expected = (610 * c.rate / (16777216.0 / 280896)) - (10 * c.rate / (16777216.0 / 280896));
        EXPECT_NEAR(double(recorder.Bytes() / align), expected, 1.0) << c.rate;
        EXPECT_EQ(recorder.Bytes() % align, 0u);
        fs::path const wav = root / "sound.wav";
        ASSERT_TRUE(recorder.WriteWav(wav.string()));
        std::ifstream in(wav, std::ios::binary);
        std::vector<uint8_t> const file{std::istreambuf_iterator<char>(in), {}};
        ASSERT_EQ(file.size(), 44 + recorder.Bytes());
        auto const word = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24); };
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
        EXPECT_EQ(word(24), uint32_t(c.rate));
        EXPECT_EQ(file[22], c.stereo ? 2 : 1);
        EXPECT_EQ(file[34], c.bits);
        EXPECT_EQ(word(40), recorder.Bytes());
    }
}

TEST_F(BaseSoundTest, RingStopsAtFiftyBlocksAndNeverLosesOrRepeatsABlock)
{
    SoundProbe sound(module.get());
    sound.shortMixEvery = 3;
    sound.Open(22050, 16, false);
    ASSERT_TRUE(sound.IsOpen());
    sound.Pause();
    sound.WriteAudio(100 * 735);
    EXPECT_EQ(sound.m_blockCount, BaseSound::kMaxBlocks);
    EXPECT_EQ(sound.FreeBlocks(), 0);
    uint64_t const firstWrite = sound.m_written;
    EXPECT_GT(firstWrite, 49u * 735u);
    EXPECT_LE(firstWrite, 50u * 735u);

    // Play while frames keep coming, faster than real time for a while,
    // then at the frame rate; some mixes come back short.
    sound.Resume();
    for (int frame = 0; frame < 90; ++frame) {
        sound.Trigger();
        sound.WriteAudio(2000);
        if (frame >= 30)
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    EXPECT_EQ(sound.m_blockCount, BaseSound::kMaxBlocks);
    EXPECT_EQ(sound.overwrites, 0);
    ASSERT_TRUE(Drain(sound));
    // Every sample mixed was played exactly once.
    EXPECT_EQ(sound.Position(), sound.m_written);
}

TEST_F(BaseSoundTest, AMixClaimingMoreThanAskedIsHeldToTheBlock)
{
    SoundProbe sound(module.get());
    sound.overReport = 100000;
    sound.Open(11025, 16, true);
    ASSERT_TRUE(sound.IsOpen());
    sound.WriteAudio(1000);
    EXPECT_EQ(sound.m_written, 1000u);
    ASSERT_TRUE(Drain(sound));
    EXPECT_EQ(sound.Position(), 1000u);
}

TEST_F(BaseSoundTest, CloseLeavesTheDeviceOfAModuleThatIsNotActive)
{
    CallerModule other;
    SoundProbe sound(module.get());
    sound.Open(22050, 8, false);
    ASSERT_TRUE(sound.IsOpen());
    sound.Trigger();

    engine->m_activeModule = &other;
    sound.Close();
    EXPECT_TRUE(sound.IsOpen());
    EXPECT_NE(sound.m_waveOut, nullptr);

    engine->m_activeModule = module.get();
    sound.Close();
    EXPECT_FALSE(sound.IsOpen());
    EXPECT_EQ(sound.m_waveOut, nullptr);
    EXPECT_EQ(sound.m_blockCount, 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(BaseSoundTest, DestroyingAnOpenSoundOfAnInactiveModuleStopsItsDevice)
{
    CallerModule other;
    engine->m_activeModule = &other;
    {
        SoundProbe sound(module.get());
        sound.Open(22050, 16, true);
        ASSERT_TRUE(sound.IsOpen());
        sound.Trigger();
    }
    // The audio thread would otherwise go on reading freed blocks.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(BaseSoundTest, OpenBringsTheRateIntoRangeAndIgnoresZero)
{
    struct Case {
        int asked, rate;
    } const cases[] = {{0, 0}, {-5, 0}, {4000, 8000}, {8000, 8000}, {44100, 44100}, {1000000, 48000}};
    for (Case const &c : cases) {
        SoundProbe sound(module.get());
        sound.Open(c.asked, 8, false);
        EXPECT_EQ(sound.m_rate, c.rate) << c.asked;
        EXPECT_EQ(sound.IsOpen(), c.rate != 0) << c.asked;
        if (c.rate) {
            EXPECT_EQ(sound.m_blockSamples, 2 * c.rate / 60) << c.asked;
        }
    }
}

TEST_F(BaseSoundTest, SettingsFromTheFileAreClampedAndApplied)
{
    struct Case {
        int soundRate, volume;
        bool stereo, sixteen;
        int rate, clampedVolume, bits, align;
    } const cases[] = {
        {22050, 50, false, false, 22050, 50, 8, 1},
        {96000, 250, true, true, 48000, 100, 16, 4},
        {100, -5, true, false, 8000, 0, 8, 2},
    };
    engine->SetRunning(true);
    SoundProbe sound(module.get());
    sound.m_channelCount = 3;
    for (Case const &c : cases) {
        engine->GetSettings().Set(L"Volume", c.volume, false);
        module->GetSettings().Set(L"Sound", true, false);
        module->GetSettings().Set(L"SoundRate", c.soundRate, false);
        module->GetSettings().Set(L"Stereo", c.stereo, false);
        module->GetSettings().Set(L"Sound16Bit", c.sixteen, false);
        module->GetSettings().Set(L"SoundChannel0", true, false);
        module->GetSettings().Set(L"SoundChannel1", false, false);
        module->GetSettings().Set(L"SoundChannel2", true, false);
        module->GetSettings().Set(L"Noise", true, false);
        sound.UpdateSettings();
        ASSERT_TRUE(sound.IsOpen()) << c.soundRate;
        EXPECT_EQ(sound.m_rate, c.rate);
        EXPECT_EQ(sound.m_bits, c.bits);
        EXPECT_EQ(sound.m_blockAlign, c.align);
        EXPECT_EQ(sound.m_volume, c.clampedVolume);
        EXPECT_TRUE(sound.m_noise);
        ASSERT_NE(sound.m_channelEnabled, nullptr);
        EXPECT_TRUE(sound.m_channelEnabled[0]);
        EXPECT_FALSE(sound.m_channelEnabled[1]);
        EXPECT_EQ(sound.m_enabledCount, 2);
    }

    // Sound switched off closes the device; nothing reopens it while no game runs.
    engine->GetSettings().Set(L"Sound", false, false);
    sound.UpdateSettings();
    EXPECT_FALSE(sound.IsOpen());
    engine->GetSettings().Set(L"Sound", true, false);
    engine->SetRunning(false);
    sound.UpdateSettings();
    EXPECT_FALSE(sound.IsOpen());
}

TEST_F(BaseSoundTest, WithoutAnOutputDeviceTheModuleRunsSilently)
{
    struct Case {
        char const *driver;
        int bits;
        char const *text;
    } const cases[] = {
        {"dummy", 12, "Error opening waveOut: BADFORMAT\n"},
        {"no-such-driver", 16, "Error opening waveOut: NODRIVER\n"},
    };
    for (Case const &c : cases) {
        environment.Set("SDL_AUDIODRIVER", c.driver);
        Zorvan::clearConsole();
        SoundProbe sound(module.get());
        sound.Open(22050, c.bits, false);
        EXPECT_EQ(Console(), c.text);
        EXPECT_FALSE(sound.IsOpen());
        EXPECT_EQ(sound.m_waveOut, nullptr);
        sound.Trigger();
        sound.Pause();
        sound.Resume();
        EXPECT_EQ(sound.mixCalls, 0);
    }
}

} // namespace
} // namespace ZorvanEngine::Test
