// The handheld's sound as runrom --wav records it, as emulated time passes:
// tones of each kind at their pitches and levels, and a shared game's held
// note at the pitch and loudness other players give it.
#include "modules/tavrin/module/SoundMixer.h"
#include "modules/tavrin/module/tests/RunRomProcess.h"
#include "modules/tavrin/testing/SoundProgram.h"
#include "tools/testsupport/TestRoms.h"
#include "tools/testsupport/WavFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <functional>

namespace Tavrin::Test {
namespace {

namespace fs = std::filesystem;

class RecordedSoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        root = fs::path(m_temp.path().toStdString());
    }
    QuintarTest::WavSound Record(fs::path const &image, int frames, QStringList presses = {})
    {
        QStringList arguments{"--frames", QString::number(frames), "--wav", QString::fromStdString((root / "sound.wav").string())};
        arguments += presses;
        arguments << QString::fromStdString(image.string());
        RunResult const run = RunRom(root, arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        return QuintarTest::ReadWav(root / "sound.wav");
    }

    fs::path root;

private:
    QTemporaryDir m_temp;
};

// Full scale at the default volume (50 %): dB of full scale of a square of
// `steps` of the console's output either way.
double SquareDbfs(double steps) { return 20 * std::log10(steps * kOutputPerStep / 2 / 32768.0); }

TEST_F(RecordedSoundTest, EachKindOfToneAtItsPitchAndLevel)
{
    struct Case {
        const char *what;
        std::function<void(SoundProgram &)> stores;
        double hertz;
        double cents; // the pitch's tolerance
        double dbfs;  // NAN: not measured
    } const cases[] = {
        {"square 1 at x = 1750, volume 15, master 7, 100%",
         [](SoundProgram &p) {
             p.Io16(0x084, 0x0080);
             p.Io16(0x082, 0x0002);
             p.Io16(0x080, 0x1177);
             p.Io16(0x062, 0xF080);
             p.Io16(0x064, 0x8000 | 1750);
         },
         // The generator hands the mixer whole hertz: 439 of 439.84.
         131072.0 / (2048 - 1750), 4.0, SquareDbfs(60)},
        {"the wave table, 16 samples high and 16 low, at x = 1792",
         [](SoundProgram &p) {
             p.Io16(0x084, 0x0080);
             p.Io16(0x082, 0x0002);
             p.Io16(0x080, 0x4477);
             p.Io32(0x090, 0xFFFFFFFF);
             p.Io32(0x094, 0xFFFFFFFF);
             p.Io32(0x098, 0);
             p.Io32(0x09C, 0);
             p.Io16(0x072, 0x2000);
             p.Io16(0x070, 0x00C0);
             p.Io16(0x074, 0x8000 | 1792);
         },
         2097152.0 / (2048 - 1792) / 32, 1.0, NAN},
        {"direct sound A, samples of +-100 at 16,384 a second", [](SoundProgram &p) { p.PlayDirectSoundA(); },
         16384.0 / 32, 1.0, SquareDbfs(100)},
    };
    for (Case const &c : cases) {
        SoundProgram p;
        c.stores(p);
        p.Spin();
        std::vector<uint8_t> const image = p.Image();
        std::ofstream(root / "tone.gba", std::ios::binary).write(reinterpret_cast<const char *>(image.data()),
                                                                 std::streamsize(image.size()));
        QuintarTest::WavSound const wav = Record(root / "tone.gba", 150);
        ASSERT_EQ(wav.rate, 44100) << c.what;
        // 150 frames of 280,896 cycles at 2^24 a second, every sample.
        EXPECT_NEAR(double(wav.mono.size()), 150 * 44100 * 280896.0 / (1 << 24), 1.0) << c.what;
        size_t const begin = 44100 / 2, end = 2 * 44100;
        double const hertz = QuintarTest::ToneHertz(wav, begin, end);
        EXPECT_NEAR(QuintarTest::Cents(hertz, c.hertz), 0, c.cents) << c.what << ": " << hertz << " Hz";
        if (!std::isnan(c.dbfs)) {
            EXPECT_NEAR(QuintarTest::LevelDbfs(wav, begin, end), c.dbfs, 0.5) << c.what;
        }
    }
}

TEST_F(RecordedSoundTest, AGamesHeldNoteAtItsPitchAndLoudness)
{
    // too-butano holds a note from 24 to 40 s into the run its press script
    // makes; other players play it at 149.32 Hz, its music at about -20 dB
    // of full scale at their default volume.
    std::string const roms = QuintarTest::TestRomFolder();
    if (roms.empty())
        GTEST_SKIP() << "public test programs not found (QUINTAR_TESTROMS)";
    fs::path const game = fs::path(roms) / "gba/games/too-butano.gba";
    QStringList presses;
    std::ifstream script(fs::path(roms) / "gba/games/toobutano.presses.txt");
    for (std::string line; std::getline(script, line);)
        if (!line.empty())
            presses << "--press" << QString::fromStdString(line);
    QuintarTest::WavSound const wav = Record(game, 2400, presses);
    ASSERT_EQ(wav.rate, 44100);
    size_t const begin = 24 * 44100, end = 40 * 44100;
    ASSERT_GE(wav.mono.size(), end);
    for (size_t at = begin; at < end; at += 44100 / 2) {
        double const hertz = QuintarTest::PeakHertz(wav, at, at + 44100 / 2, 140, 160);
        EXPECT_NEAR(QuintarTest::Cents(hertz, 149.32), 0, 1.0) << "at " << at / 44100.0 << " s: " << hertz << " Hz";
    }
    EXPECT_NEAR(QuintarTest::LevelDbfs(wav, begin, end), -20, 3);
}

} // namespace
} // namespace Tavrin::Test
