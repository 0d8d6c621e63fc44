// The sound class's mixer on the dummy audio device: tones, noise, waves and
// the output scaling.
#include "modules/cindrel/sound/CindrelSound.h"
#include "modules/cindrel/sound/SoundUnit.h"
#include "modules/sounddriver/SoundDriver.h"
#include "tools/testsupport/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace Cindrel::Test {
namespace {

// Each test gets a fresh CindrelSound opened at 44100 Hz on SDL's dummy audio driver, at full
// volume, with noise on and every channel enabled, so the output depends only on what the test
// itself sets.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads SDL_AUDIODRIVER when audio starts, so this has to come before Open.
        environment.Set("SDL_AUDIODRIVER", "dummy");
        sound = std::make_unique<CindrelSound>(nullptr);
        sound->Open(44100, 8, false);
        // The pitch checks below divide by 44100, so the test stops if another rate was granted.
        ASSERT_EQ(sound->m_rate, 44100);
        sound->m_volume = 100;
        sound->m_noise = true;
        for (int c = 0; c < CindrelSound::kChannels; ++c)
            sound->m_channelEnabled[c] = true;
    }

    std::vector<uint8_t> Mix(int count)
    {
        // The 16 guard bytes hold 0xEE; any byte written past count shows up as a change there.
        std::vector<uint8_t> out(size_t(count) + 16, 0xEE);
        EXPECT_EQ(sound->Mix(out.data(), count), count);
        // Nothing past the buffer.
        for (size_t i = size_t(count); i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xEE);
        // The guard is dropped so callers see exactly count samples.
        out.resize(size_t(count));
        return out;
    }

    QuintarTest::ScopedEnvironment environment;
    std::unique_ptr<CindrelSound> sound;
};

TEST_F(MixerTest, ToneLevelsAndTheNyquistLimit)
{
    sound->SetChannelType(0, SoundTypeTone);
    sound->SetChannelTone(0, 440 * FrequencyScale, 255);
    std::vector<uint8_t> const out = Mix(1000);
    std::set<uint8_t> const levels(out.begin(), out.end());
    // A full-volume tone gives just two levels: 32 below and 31 above the silent middle of 128.
    EXPECT_EQ(levels, (std::set<uint8_t>{96, 159}));

    // 22050 Hz is half of 44100: a tone at that frequency leaves every sample at 128, while one
    // hertz lower still plays.
    sound->SetChannelTone(0, 22050 * FrequencyScale, 255);
    std::vector<uint8_t> const silent = Mix(100);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](uint8_t s) { return s == 128; }));
    sound->SetChannelTone(0, 22049 * FrequencyScale, 255);
    std::vector<uint8_t> const plays = Mix(100);
    EXPECT_FALSE(std::all_of(plays.begin(), plays.end(), [](uint8_t s) { return s == 128; }));
}

TEST_F(MixerTest, ToneCallsOutsideTheChannelsOrWithoutVolumeSilence)
{
    sound->SetChannelType(1, SoundTypeTone);
    // A zero volume reads back a frequency of 0.
    sound->SetChannelTone(1, 440, 0);
    EXPECT_EQ(sound->GetFrequency(1), 0);
    sound->SetChannelTone(7, 440, 255); // ignored
    // A volume of 999 reads back as 255.
    sound->SetChannelTone(1, 440, 999);
    EXPECT_EQ(sound->GetVolume(1), 255);
    // A disabled channel is silent even while it holds a full-volume tone.
    sound->m_channelEnabled[1] = false;
    std::vector<uint8_t> const out = Mix(200);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t s) { return s == 128; }));
}

TEST_F(MixerTest, NoiseFollowsTheNoiseSetting)
{
    sound->SetChannelType(3, SoundTypeNoise);
    sound->SetChannelTone(3, 447443 * FrequencyScale, 255);
    std::vector<uint8_t> const out = Mix(500);
    EXPECT_FALSE(std::all_of(out.begin(), out.end(), [](uint8_t s) { return s == 128; }));
    // With m_noise off, the noise channel mixes to 128 throughout.
    sound->m_noise = false;
    std::vector<uint8_t> const off = Mix(500);
    EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](uint8_t s) { return s == 128; }));
}

TEST_F(MixerTest, WavesRepeatAtTheToneFrequencyAndSamplesAtTheirRate)
{
    // A 32-sample square at 441 Hz: 100 output samples per period.
    static signed char wave[32];
    for (int i = 0; i < 32; ++i)
        wave[i] = i < 16 ? 127 : -128;
    sound->SetChannelWave(0, wave, 32, 0);
    sound->SetChannelTone(0, 441 * FrequencyScale, 255);
    std::vector<uint8_t> const out = Mix(4410);
    int rises = 0;
    for (size_t i = 1; i < out.size(); ++i)
        rises += out[i - 1] < 128 && out[i] >= 128;
    // 4410 samples at 100 per period hold 44.1 periods, so 44 rises, give or take one for where
    // the phase starts.
    EXPECT_NEAR(rises, 44, 1);

    // A huge request is mixed in parts, never past the buffer.
    Mix(100000);
}

// The pitch the mixer plays, from the rising crossings of the middle level
// (placed between samples by linear interpolation) over the whole output.
double PlayedHertz(std::vector<uint8_t> const &out, int rate)
{
    double first = -1, last = -1;
    int rises = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        if (out[i - 1] < 128 && out[i] >= 128) {
            // The crossing is placed where the line from out[i-1] to out[i] reaches 127.5: going
            // from 96 to 159 gives (127.5-96)/63 = 0.5.
            double const at = double(i - 1) + (127.5 - out[i - 1]) / double(out[i] - out[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++rises;
        }
    }
    // The span from the first to the last crossing holds rises-1 periods: 44 rises over 4300
    // samples gives 43*44100/4300, about 441 Hz. Fewer than two rises give 0.
    return rises > 1 ? (rises - 1) * double(rate) / (last - first) : 0;
}

TEST_F(MixerTest, SquaresAndTheTrianglePlayAtTheConsolesPitchToACent)
{
    // The sound unit's waves at its frequencies for a table of timer
    // values, against the CPU clock (NTSC: 21.477272 MHz over 12; PAL:
    // 26.6017125 MHz over 16) over 16 (squares) or 32 (the triangle) times
    // the period; four seconds each.
    struct Case {
        bool pal, triangle;
        int timer;
    } const cases[] = {{false, false, 54},   {false, false, 126}, {false, false, 253}, {false, false, 338},
                       {false, false, 677},  {false, false, 1000}, {false, false, 2047}, {false, true, 126},
                       {false, true, 253},   {false, true, 677},  {false, true, 2047}, {true, false, 50},
                       {true, false, 235},   {true, false, 1000}, {true, true, 235},   {true, true, 2047}};
    for (Case const &c : cases) {
        double const clock = c.pal ? 26601712.5 / 16 : 21477272.72727 / 12;
        sound->SetChannelWave(0, c.triangle ? TriangleWave : DutyWaves[2], 32, 0);
        sound->SetChannelTone(0, c.triangle ? TriangleFrequency(c.timer, c.pal) : SquareFrequency(c.timer, c.pal),
                              255);
        // For an NTSC square at timer 253, this is 1789772.7/(16*254), about 440.4 Hz.
        double const expected = clock / ((c.triangle ? 32 : 16) * (c.timer + 1));
        // Four seconds of output at 44100 Hz.
        double const played = PlayedHertz(Mix(4 * 44100), 44100);
        // 1200*log2 of the ratio is the error in cents, which must stay within one.
        EXPECT_NEAR(1200 * std::log2(played / expected), 0, 1.0)
            << (c.pal ? "PAL " : "NTSC ") << (c.triangle ? "triangle" : "square") << " timer " << c.timer << ": "
            << played << " Hz";
    }
}

} // namespace
} // namespace Cindrel::Test
