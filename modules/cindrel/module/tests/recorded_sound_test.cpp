// The 6502 console's tones as runrom --wav records them, as emulated time
// passes: squares and the triangle for a table of timer values, each at the
// CPU clock over 16 (squares) or 32 (triangle) times the period, and a
// full-volume square at its level; on the NTSC console and on the PAL one
// (an image with the header's PAL bit), each frame mixing its console's
// frame of time.
#include "modules/cindrel/testing/CartridgeBuilder.h"
#include "tools/testsupport/WavFile.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace Cindrel::Test {
namespace {

namespace fs = std::filesystem;

TEST(RecordedSound, SquaresAndTheTriangleAtTheConsolesPitchToACent)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    fs::path const root = temp.path().toStdString();
    fs::path const build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    struct Case {
        bool pal, triangle;
        int timer;
    } const cases[] = {{false, false, 126}, {false, false, 253}, {false, false, 677}, {false, false, 2047},
                       {false, true, 253},  {false, true, 677},  {true, false, 126},  {true, false, 235},
                       {true, false, 2047}, {true, true, 235}};
    for (Case const &c : cases) {
        // The CPU clock: the crystal's 21.477272 MHz over 12 (NTSC) or
        // 26.6017125 MHz over 16 (PAL); a frame: 341 x 262 / 3 cycles, one
        // dot shorter every other frame (NTSC), or 341 x 312 / 3.2 (PAL).
        double const clock = c.pal ? 26601712.5 / 16 : 21477272.72727 / 12;
        double const frameCycles = c.pal ? 341 * 312 / 3.2 : (341 * 262 - 0.5) / 3;
        char const *const what = c.pal ? "PAL " : "NTSC ";
        uint8_t const low = uint8_t(c.timer), high = uint8_t(c.timer >> 8);
        std::vector<uint8_t> code = {0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x0F, 0x8D, 0x15, 0x40};
        std::vector<uint8_t> const tone =
            c.triangle ? std::vector<uint8_t>{0xA9, 0xFF, 0x8D, 0x08, 0x40, 0xA9, low,  0x8D, 0x0A, 0x40,
                                              0xA9, high, 0x8D, 0x0B, 0x40}
                       : std::vector<uint8_t>{0xA9, 0xBF, 0x8D, 0x00, 0x40, 0xA9, 0x08, 0x8D, 0x01, 0x40,
                                              0xA9, low,  0x8D, 0x02, 0x40, 0xA9, high, 0x8D, 0x03, 0x40};
        code.insert(code.end(), tone.begin(), tone.end());
        uint16_t const spin = uint16_t(0xC000 + code.size());
        code.insert(code.end(), {0x4C, uint8_t(spin), uint8_t(spin >> 8)});
        CartridgeBuilder cart(2, 1);
        if (c.pal)
            cart.Pal();
        cart.Code(0xC000, code);
        cart.Vectors(spin, 0xC000, spin);
        cart.Write(root / "tone.nes");

        QProcess runrom;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString((root / "home").string()));
        environment.insert("QUINTAR_CONFIG_DIR", QString::fromStdString((root / "config").string()));
        runrom.setProcessEnvironment(environment);
        runrom.start(QString::fromStdString((build / "bin/runrom").string()),
                     {"--module", QString::fromStdString((build / "bin/ZorvanModules/libCindrel.so").string()),
                      "--frames", "150", "--wav", QString::fromStdString((root / "tone.wav").string()),
                      QString::fromStdString((root / "tone.nes").string())});
        ASSERT_TRUE(runrom.waitForFinished(60000));
        ASSERT_EQ(runrom.exitCode(), 0) << runrom.readAllStandardError().toStdString();

        QuintarTest::WavSound const wav = QuintarTest::ReadWav(root / "tone.wav");
        ASSERT_EQ(wav.rate, 44100);
        // 150 frames, every sample.
        EXPECT_NEAR(double(wav.mono.size()), 150.0 * 44100 * frameCycles / clock, 1.0) << what;
        double const expected = clock / ((c.triangle ? 32 : 16) * (c.timer + 1));
        double const hertz = QuintarTest::ToneHertz(wav, 44100 / 2, 5 * 44100 / 2);
        EXPECT_NEAR(QuintarTest::Cents(hertz, expected), 0, 1.0)
            << what << (c.triangle ? "triangle" : "square") << " timer " << c.timer << ": " << hertz << " Hz";
        if (!c.triangle) {
            // Volume 15 at the default volume of 50 %: a square of 255 x 255
            // x 127 / 2^18 levels of 128 either way.
            EXPECT_NEAR(QuintarTest::LevelDbfs(wav, 44100 / 2, 5 * 44100 / 2),
                        20 * std::log10(127.0 * 255 * (50 * 255 / 100) / (1 << 18) / 128), 0.5)
                << what;
        }
    }
}

} // namespace
} // namespace Cindrel::Test
