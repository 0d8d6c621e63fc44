// Grey mode and colour emphasis in the shown picture: a program sets the
// backdrop and $2001, and the frame's host pixels are taken apart into
// their components.
#include "modules/cindrel/module/tests/CindrelSandbox.h"
#include "tools/testsupport/TestRoms.h"

#include <cstdlib>
#include <filesystem>

namespace Cindrel::Test {
namespace {

// Waits for two blanks, sets the backdrop to the byte at $D100 and $2001 to
// the byte at $D101, and stops. Pattern memory is empty: every pixel shows
// the backdrop.
CartridgeBuilder BackdropCartridge(uint8_t backdrop, uint8_t mask)
{
    CartridgeBuilder cart(1, 1);
    cart.Code(0xC000, {0x78, 0xD8, 0xA2, 0xFF, 0x9A,                         // SEI CLD LDX #$FF TXS
                       0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB, // two blanks
                       0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, // $2006 = $3F00
                       0xAD, 0x00, 0xD1, 0x8D, 0x07, 0x20,                   // backdrop
                       0xA9, 0x00, 0x8D, 0x00, 0x20, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,
                       0xAD, 0x01, 0xD1, 0x8D, 0x01, 0x20,                   // $2001
                       0x4C, 0x30, 0xC0})                                    // JMP to itself
        .Code(0xD100, {backdrop, mask})
        .Vectors(0xC100, 0xC000, 0xC100)
        .Code(0xC100, {0x40});
    return cart;
}

class PictureColours : public CindrelSandbox {
protected:
    // The backdrop's components in the middle of the shown picture, scaled
    // to 0-255 from the frame's depth.
    Rgb Backdrop(uint8_t colour, uint8_t mask)
    {
        BackdropCartridge(colour, mask).Write(root / "colours.nes");
        EXPECT_TRUE(Run(root / "colours.nes")) << Console();
        Frames(4);
        return Components(ShownPixels()[112 * 256 + 128]);
    }

    // A colour as the frame's depth stores it, scaled back to 0-255.
    Rgb AtDepth(int r, int g, int b)
    {
        if (Module().GetVideo()->m_surface0->GetBitsPerPixel() == 16)
            return {(r >> 3) * 255 / 31, (g >> 2) * 255 / 63, (b >> 3) * 255 / 31};
        return {r, g, b};
    }
};

// The shared emphasis probe shows the backdrop white ($30) under each of
// the eight settings in turn, setting k after 32k + 20 frames; the console's
// colours of it, as the probe's notes give them, within 8 levels.
TEST_F(PictureColours, EmphasisProbeShowsTheConsolesWhites)
{
    const std::string folder = QuintarTest::TestRomFolder();
    const std::filesystem::path probe = std::filesystem::path(folder) / "nes" / "emphasis" / "emphasis.nes";
    if (folder.empty() || !std::filesystem::is_regular_file(probe))
        GTEST_SKIP() << "the emphasis probe is not among the public test programs";
    const Rgb console[8] = {{255, 255, 255}, {255, 217, 233}, {214, 255, 175}, {226, 217, 176},
                            {218, 234, 255}, {229, 201, 252}, {190, 227, 217}, {206, 206, 206}};
    ASSERT_TRUE(Run(probe)) << Console();
    // A 16-bit frame stores red and blue in steps of about 8 levels.
    const int slack = Module().GetVideo()->m_surface0->GetBitsPerPixel() == 16 ? 16 : 8;
    int frame = 0;
    for (int k = 0; k < 8; ++k) {
        for (; frame <= 32 * k + 20; ++frame)
            ASSERT_TRUE(Module().RunFrame());
        const Rgb shown = Components(ShownPixels()[112 * 256 + 128]);
        const Rgb &want = console[k];
        EXPECT_LE(std::abs(shown.r - want.r), slack) << "setting " << k << ": " << shown << " for " << want;
        EXPECT_LE(std::abs(shown.g - want.g), slack) << "setting " << k << ": " << shown << " for " << want;
        EXPECT_LE(std::abs(shown.b - want.b), slack) << "setting " << k << ": " << shown << " for " << want;
    }
}

TEST_F(PictureColours, GreyModeShowsTheGreyOfTheColoursColumn)
{
    // $16 in grey mode is the grey of $10 ($C7C7C7), not an average of its
    // own components.
    Rgb const grey = Backdrop(0x16, 0x1F);
    EXPECT_EQ(grey, AtDepth(0xC7, 0xC7, 0xC7));
    EXPECT_EQ(grey, Backdrop(0x10, 0x1E));
    EXPECT_EQ(Backdrop(0x2D, 0x1F), Backdrop(0x20, 0x1E)) << "$2D as $20";
}

} // namespace
} // namespace Cindrel::Test
