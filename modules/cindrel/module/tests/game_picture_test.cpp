// Homebrew games against pictures of what the console shows at frames 600
// and 1800, Start held for six frames from frame 300. The pictures are 256 x
// 240 and the console shows their lines 8-231. Palettes differ between
// consoles in shade and in which colour numbers look alike, so each of our
// host colours stands for the picture's colour it most often lies on; the
// picture's most common colour is its backdrop, and every other pixel of it
// must be in place, with no ink of ours where the picture has backdrop.
#include "modules/cindrel/module/tests/CindrelSandbox.h"
#include "platform/ondrel/Input.h"
#include "tools/testsupport/TestRoms.h"

#include <QImage>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

namespace Cindrel::Test {
namespace {

// A line on which the console changes the picture while drawing it: from
// pixel `from` on it shows a write the CPU made during the line, which a
// picture drawn a line at a time cannot show there.
struct MidLineChange {
    int line; // of the 240
    int from;
};

struct GamePicture {
    char const *game; // below nes/games/
    int frame;
    std::vector<MidLineChange> midLine;
};

// The faults found, per picture: the lines that differ and how many pixels.
struct Comparison {
    int ink = 0;
    int inPlace = 0;
    std::map<int, int> wrongLines;
};

Comparison Compare(std::vector<uint32_t> const &ours, QImage const &reference, std::vector<MidLineChange> const &midLine)
{
    std::map<QRgb, int> frequency;
    for (int y = 8; y < 232; ++y)
        for (int x = 0; x < 256; ++x)
            ++frequency[reference.pixel(x, y)];
    QRgb backdrop = 0;
    int most = 0;
    for (auto const &[colour, count] : frequency)
        if (count > most)
            most = count, backdrop = colour;

    std::map<uint32_t, std::map<QRgb, int>> liesOn;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256; ++x)
            ++liesOn[ours[size_t(y * 256 + x)]][reference.pixel(x, y + 8)];
    std::map<uint32_t, QRgb> mapped;
    for (auto const &[colour, under] : liesOn) {
        int best = 0;
        for (auto const &[theirs, count] : under)
            if (count > best)
                best = count, mapped[colour] = theirs;
    }

    Comparison result;
    for (int y = 0; y < 224; ++y) {
        int end = 256;
        for (MidLineChange const &change : midLine)
            if (change.line == y + 8)
                end = change.from;
        for (int x = 0; x < end; ++x) {
            QRgb const want = reference.pixel(x, y + 8);
            QRgb const got = mapped[ours[size_t(y * 256 + x)]];
            if (want != backdrop)
                ++result.ink;
            if (got == want)
                result.inPlace += want != backdrop;
            else if (want != backdrop || got != backdrop)
                ++result.wrongLines[y + 8];
        }
    }
    return result;
}

class CindrelGamePictures : public CindrelSandbox {
protected:
    void SetUp() override
    {
        CindrelSandbox::SetUp();
        std::string const folder = QuintarTest::TestRomFolder();
        if (folder.empty())
            GTEST_SKIP() << "public test programs not found (QUINTAR_TESTROMS or ../shared/testroms)";
        games = fs::path(folder) / "nes" / "games";
        if (!fs::is_directory(games))
            GTEST_SKIP() << "the games are not among the public test programs (" << games << ")";
    }

    // Runs the game on to the end of `last` as runrom --frames N runs it
    // (frame 0, then N more), Start held for six frames from frame 300;
    // starts it first when another game or none runs.
    void RunTo(std::string const &game, int last)
    {
        if (game != running) {
            running = game;
            ASSERT_TRUE(Run(games / (game + ".nes"))) << Console();
            frame = 0;
        }
        Ondrel::Input *input = engine->GetInput();
        int const start = Module().GetSettings().GetInt(L"vkStart");
        for (; frame <= last; ++frame) {
            if (frame == 300 || frame == 306)
                input->KeyEvent(start, frame == 300);
            ASSERT_TRUE(Module().RunFrame());
        }
    }

    // The console's picture of the running game at `last` (256 x 240; null
    // when the file is missing or unreadable).
    QImage Reference(int last) const
    {
        fs::path const file = games / (running + ".console-" + std::to_string(last) + ".png");
        return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    }

    fs::path games;
    std::string running;
    int frame = 0;
};

TEST_F(CindrelGamePictures, FramesMatchTheConsole)
{
    // The split IRQ handlers of the two MMC3 programs write while the
    // console draws the line after the split: mmc3_parallax's fine scroll
    // (lines 160 and 179 shift from pixel 234 and 242 on) and
    // hello_mmc3's bank (line 80 shows the old bank's white letters up to
    // pixel 44, the new one's grey from 65 on). Left of those pixels the
    // lines are compared as any other.
    std::vector<MidLineChange> const parallaxSplits = {{160, 234}, {179, 242}};
    std::vector<MidLineChange> const helloSplit = {{80, 65}};
    std::vector<GamePicture> const pictures = {
        {"oregon", 600, {}},
        {"oregon", 1800, {}},
        {"mmc3_parallax", 600, parallaxSplits},
        {"mmc3_parallax", 1800, parallaxSplits},
        {"superballboy", 600, {}},
        {"superballboy", 1800, {}},
        {"hello_mmc3", 600, helloSplit},
        {"hello_mmc3", 1800, helloSplit},
    };
    for (GamePicture const &picture : pictures) {
        ASSERT_NO_FATAL_FAILURE(RunTo(picture.game, picture.frame));
        QImage const reference = Reference(picture.frame);
        ASSERT_EQ(reference.size(), QSize(256, 240)) << "the picture of " << running << " at frame " << picture.frame;
        Comparison const result = Compare(ShownPixels(), reference, picture.midLine);
        std::ostringstream lines;
        for (auto const &[line, wrong] : result.wrongLines)
            lines << " " << line << ":" << wrong;
        EXPECT_TRUE(result.wrongLines.empty())
            << running << " at frame " << picture.frame << ": " << result.inPlace << " of " << result.ink
            << " ink pixels in place; wrong pixels by line:" << lines.str();
    }
}

// The picture comparison maps colours many to one and cannot see a shade.
// hello_mmc3 sets all three emphasis bits at its second split, so from line
// 80 down its white text and light grey bar are shown emphasised: each of
// the two, as a fraction of its level above the split, must be what the
// console's picture shows.
TEST_F(CindrelGamePictures, EmphasisedBandDimsAsTheConsoleDoes)
{
    ASSERT_NO_FATAL_FAILURE(RunTo("hello_mmc3", 600));
    QImage const reference = Reference(600);
    ASSERT_EQ(reference.size(), QSize(256, 240)) << "the picture of hello_mmc3 at frame 600";
    std::vector<uint32_t> const ours = ShownPixels();
    struct Band {
        int first, last; // lines of the 240
    };
    Band const above = {8, 77}, emphasised = {81, 231};
    // The picture's grey levels in a band, brightest first, each with our
    // level (the mean of the components) most often drawn where it lies.
    auto greys = [&](Band band) {
        std::map<int, std::map<int, int>, std::greater<>> under;
        for (int y = band.first; y <= band.last; ++y)
            for (int x = 0; x < 256; ++x) {
                QRgb const theirs = reference.pixel(x, y);
                if (qRed(theirs) != qGreen(theirs) || qGreen(theirs) != qBlue(theirs) || qGreen(theirs) == 0)
                    continue;
                Rgb const c = Components(ours[size_t((y - 8) * 256 + x)]);
                ++under[qGreen(theirs)][(c.r + c.g + c.b) / 3];
            }
        std::vector<std::pair<int, int>> levels;
        for (auto const &[theirs, counts] : under) {
            auto most = std::max_element(counts.begin(), counts.end(),
                                         [](auto const &a, auto const &b) { return a.second < b.second; });
            levels.push_back({theirs, most->first});
        }
        return levels;
    };
    auto const before = greys(above), after = greys(emphasised);
    ASSERT_EQ(before.size(), 2u) << "white and light grey above the split";
    ASSERT_EQ(after.size(), 2u) << "white and light grey below the split";
    char const *const names[] = {"white", "light grey"};
    for (size_t i = 0; i < 2; ++i) {
        double const theirs = double(after[i].first) / before[i].first;
        double const dimmed = double(after[i].second) / before[i].second;
        EXPECT_NEAR(dimmed, theirs, 0.04) << names[i] << ": ours " << after[i].second << "/" << before[i].second
                                          << ", the console's " << after[i].first << "/" << before[i].first;
    }
}

} // namespace
} // namespace Cindrel::Test
