// Lines copied from what the renderer kept against lines drawn afresh: one
// scripted run of the machine twice, once as it runs and once with nothing
// kept, so that every line is drawn as if the renderer kept none; the
// pictures must agree frame by frame, pixel by pixel. Between line events
// the script stores to the display registers (by byte, halfword and word,
// and by DMA), VRAM, sprite RAM and palette RAM (often the value already
// there), copies blocks by DMA (often their own content), loads a state
// saved earlier, changes the frame skip and the host colour table; it may
// draw into two frame buffers by turns, as the video does.
#include "modules/tavrin/testing/MachineFixture.h"

#include "modules/tavrin/files/StateFile.h"
#include "modules/tavrin/render/ColorTables.h"
#include "modules/tavrin/render/DrawnLines.h"
#include "modules/tavrin/render/RenderState.h"

#include <iterator>
#include <random>
#include <vector>

namespace Tavrin::Test {
namespace {

constexpr uint32_t Io = 0x04000000, Palette = 0x05000000, Vram = 0x06000000, Oam = 0x07000000;
constexpr uint32_t Ewram = 0x02000000;
constexpr int EventsPerFrame = 2 * 228;
constexpr int Frames = 120;

// The display registers the script stores to, by offset.
constexpr uint32_t DisplayRegisters[] = {
    0x000, 0x008, 0x00A, 0x00C, 0x00E, 0x010, 0x012, 0x014, 0x016, 0x018, 0x01A, 0x01C, 0x01E,
    0x020, 0x022, 0x024, 0x026, 0x028, 0x02A, 0x02C, 0x02E, 0x030, 0x032, 0x034, 0x036, 0x038,
    0x03A, 0x03C, 0x03E, 0x040, 0x042, 0x044, 0x046, 0x048, 0x04A, 0x04C, 0x050, 0x052, 0x054,
};

// A display register stored alone: the two values it takes by turns, and
// the display and blend control of the screen it is stored over (both
// standing still unless the register is one of them).
struct StoredAlone {
    uint32_t reg, before, after;
    uint32_t control = 0x1F00, blend = 0x00BF;
};
// Tiled backgrounds; one of them alone (random tiles hide what lies below
// the top layer) with the sprites; affine ones; tiled ones inside and
// outside windows.
constexpr uint32_t Tiled = 0x1F00, Affine = 0x1F02, Windowed = 0xFF00;
constexpr uint32_t TiledAlone(uint32_t n) { return 0x1000 | 0x100u << n; }
constexpr StoredAlone AloneRows[] = {
    {0x000, 0x1F00, 0x1F01},
    {0x008, 0x0040, 0x1F44, TiledAlone(0)},
    {0x00A, 0x0341, 0x0C45, TiledAlone(1)},
    {0x00C, 0x0842, 0x1446, TiledAlone(2)},
    {0x00E, 0x1043, 0x18C7, TiledAlone(3)},
    {0x010, 0x0000, 0x0033, TiledAlone(0)},
    {0x012, 0x0000, 0x0051, TiledAlone(0)},
    {0x014, 0x0010, 0x0107, TiledAlone(1)},
    {0x016, 0x0020, 0x0009, TiledAlone(1)},
    {0x018, 0x0003, 0x0090, TiledAlone(2)},
    {0x01A, 0x0005, 0x00F0, TiledAlone(2)},
    {0x01C, 0x0100, 0x000C, TiledAlone(3)},
    {0x01E, 0x0011, 0x0170, TiledAlone(3)},
    {0x020, 0x0100, 0x00C0, Affine},
    {0x022, 0x0000, 0x0040, Affine},
    {0x024, 0x0000, 0x0040, Affine},
    {0x026, 0x0100, 0x00C0, Affine},
    {0x028, 0x0000, 0x1800, Affine},
    {0x02A, 0x0000, 0x0001, Affine},
    {0x02C, 0x0000, 0x2000, Affine},
    {0x02E, 0x0000, 0x0001, Affine},
    {0x030, 0x00E0, 0x0100, Affine},
    {0x032, 0x0030, 0xFFC0, Affine},
    {0x034, 0x0000, 0x0060, Affine},
    {0x036, 0x0100, 0x0080, Affine},
    {0x038, 0x0000, 0x2400, Affine},
    {0x03A, 0x0000, 0x0001, Affine},
    {0x03C, 0x0000, 0x1C00, Affine},
    {0x03E, 0x0000, 0x0001, Affine},
    {0x040, 0x10C0, 0x3070, Windowed},
    {0x042, 0x2080, 0x50E0, Windowed},
    {0x044, 0x2080, 0x1040, Windowed},
    {0x046, 0x1090, 0x4098, Windowed},
    {0x048, 0x153F, 0x3F15, Windowed},
    {0x04A, 0x263B, 0x3B26, Windowed},
    {0x04C, 0x0000, 0x3333, Tiled},
    {0x050, 0x0000, 0x00FF, Tiled},
    {0x052, 0x0808, 0x040C, Tiled, 0x3F41},
    {0x054, 0x0004, 0x000C, Tiled, 0x00BF},
};

// Lines kept or not while it lives.
struct KeepingLines {
    explicit KeepingLines(bool on) { DrawnLinesKept = on; }
    ~KeepingLines() { DrawnLinesKept = true; }
};

class LineReuseTest : public MachineTest {
protected:
    // A display control word: a tiled mode mostly, a bitmap mode now and
    // then, every layer on, windows now and then, forced blank seldom.
    uint32_t DisplayControl()
    {
        const uint32_t modes[] = {0, 1, 2, 0, 1, 2, 3, 4, 5};
        uint32_t v = modes[rng() % 9] | 0x1F00 | (rng() & 0x40);
        if (rng() % 4 == 0)
            v |= rng() & 0xE000;
        if (rng() % 16 == 0)
            v |= 0x80;
        return v;
    }

    // A window control word that shows most layers.
    uint32_t WindowControl() { return (rng() | 0x1F1F) & 0x3F3F; }

    uint32_t Value(uint32_t address)
    {
        // Half of the stores write what is already there.
        return rng() % 2 ? BusRead16(address) : rng() & 0xFFFF;
    }

    // A DMA of 32-bit units from work RAM to dst: the block's own content,
    // or new content.
    void BulkStore(uint32_t dst, uint32_t bytes)
    {
        const bool same = rng() % 2;
        for (uint32_t i = 0; i < bytes; i += 4)
            BusWrite32(Ewram + i, same ? BusRead32(dst + i) : uint32_t(rng()));
        Dma(dst, bytes, 4);
    }
    void Dma(uint32_t dst, uint32_t bytes, uint32_t unit)
    {
        BusWrite32(Io + 0xD4, Ewram);
        BusWrite32(Io + 0xD8, dst);
        BusWrite16(Io + 0xDC, bytes / unit);
        BusWrite16(Io + 0xDE, 0x8000 | (unit == 4 ? 0x0400 : 0));
    }

    // A display register stored by byte, halfword or word (the register
    // beside it keeping what it holds).
    void StoreDisplayRegister(uint32_t reg, uint32_t value)
    {
        switch (rng() % 4) {
        case 0: {
            const uint32_t byte = rng() % 2;
            BusWrite8(Io + reg + byte, value >> 8 * byte);
            break;
        }
        case 1: {
            const uint32_t shift = 8 * (reg & 2), base = reg & ~3u;
            const uint32_t word = IoGet(base) | IoGet(base + 2) << 16;
            BusWrite32(Io + base, (word & ~(0xFFFFu << shift)) | value << shift);
            break;
        }
        default:
            BusWrite16(Io + reg, value);
            break;
        }
    }

    // A DMA of halfwords into a run of display registers, as games set
    // scrolls, windows or blending line by line: what they hold, or new
    // values.
    void DmaToDisplayRegisters()
    {
        struct Run {
            uint32_t first, count;
        };
        constexpr Run runs[] = {{0x010, 8}, {0x040, 6}, {0x048, 2}, {0x050, 3}, {0x020, 8}};
        const Run r = runs[rng() % std::size(runs)];
        const bool same = rng() % 2;
        for (uint32_t i = 0; i < r.count; ++i)
            BusWrite16(Ewram + 2 * i, same ? IoGet(r.first + 2 * i) : rng() & 0xFFFF);
        Dma(Io + r.first, 2 * r.count, 2);
    }

    // Any kind of store, or with everything false VRAM's only.
    void RandomStore(bool everything)
    {
        constexpr uint32_t VramKinds[] = {1, 2, 3, 6};
        switch (everything ? rng() % 10 : VramKinds[rng() % 4]) {
        case 0: {
            const uint32_t reg = DisplayRegisters[rng() % std::size(DisplayRegisters)];
            const bool same = rng() % 2;
            StoreDisplayRegister(reg, same ? IoGet(reg)
                                      : reg == 0                   ? DisplayControl()
                                      : reg == 0x48 || reg == 0x4A ? WindowControl()
                                                                   : rng() & 0xFFFF);
            break;
        }
        case 9:
            DmaToDisplayRegisters();
            break;
        case 1: {
            const uint32_t a = Vram + (rng() % 0x18000 & ~1u);
            BusWrite16(a, Value(a));
            break;
        }
        case 2: {
            const uint32_t a = Vram + (rng() % 0x18000 & ~3u);
            BusWrite32(a, rng() % 2 ? BusRead32(a) : uint32_t(rng()));
            break;
        }
        case 3: {
            const uint32_t a = Vram + rng() % 0x10000;
            BusWrite8(a, rng() % 2 ? BusRead8(a) : rng() & 0xFF);
            break;
        }
        case 4: {
            const uint32_t a = Oam + (rng() % 0x400 & ~1u);
            BusWrite16(a, Value(a));
            break;
        }
        case 5: {
            const uint32_t a = Palette + (rng() % 0x400 & ~1u);
            BusWrite16(a, Value(a));
            break;
        }
        case 6:
            BulkStore(Vram + (rng() % 0x30) * 0x800, 0x800);
            break;
        case 7:
            BulkStore(Oam, 0x400);
            break;
        default:
            BulkStore(Palette, 0x400);
            break;
        }
    }

    void SetUpScreen()
    {
        for (uint32_t a = 0; a < 0x18000; a += 4)
            BusWrite32(Vram + a, rng());
        for (uint32_t a = 0; a < 0x400; a += 4) {
            BusWrite32(Palette + a, rng() & 0x7FFF7FFF);
            // Sprites shown, half of them rotated.
            BusWrite32(Oam + a, (a & 4) ? rng() : rng() & 0xFFFFFDFF);
        }
        BusWrite16(Io, DisplayControl() & ~0x80u);
        for (uint32_t n = 0; n < 4; ++n)
            BusWrite16(Io + 8 + 2 * n, rng() & 0xFFFF);
        BusWrite16(Io + 0x20, 0x100);
        BusWrite16(Io + 0x26, 0x100);
        BusWrite16(Io + 0x30, 0xE0);
        BusWrite16(Io + 0x32, 0x30);
        BusWrite16(Io + 0x36, 0x100);
        BusWrite16(Io + 0x44, 0x2080);
        BusWrite16(Io + 0x40, 0x10C0);
        BusWrite16(Io + 0x48, WindowControl());
        BusWrite16(Io + 0x4A, WindowControl());
        BusWrite16(Io + 0x50, rng() & 0x3FFF);
        BusWrite16(Io + 0x52, 0x0808);
        BusWrite16(Io + 0x54, 0x0006);
    }

    // Before a frame: the buffer it is drawn into, the harness's or, every
    // other frame when two are drawn into by turns, one of the test's.
    void ChooseBuffer(int frame)
    {
        drawnInto = byTurns && frame % 2 ? otherBuffer.data() : nullptr;
        FrameBuffer = reinterpret_cast<uint8_t *>(drawnInto ? drawnInto : frameOfHarness);
    }
    // The picture of the frame just drawn.
    std::vector<uint16_t> DrawnPicture() const
    {
        if (!drawnInto)
            return machine.Picture();
        std::vector<uint16_t> picture;
        constexpr int Width = MachineHarness::PictureWidth, Row = FrameBufferPitchBytes / 2;
        for (int y = 0; y < 160; ++y)
            picture.insert(picture.end(), drawnInto + y * Row + PictureColumn,
                           drawnInto + y * Row + PictureColumn + Width);
        return picture;
    }

    // The script's pictures, one per frame. forget: nothing kept, every line
    // drawn.
    std::vector<std::vector<uint16_t>> Run(bool forget)
    {
        frameOfHarness = reinterpret_cast<uint16_t *>(FrameBuffer);
        const KeepingLines keeping(!forget);
        rng.seed(2207);
        std::vector<std::vector<uint16_t>> pictures;
        std::vector<uint8_t> saved;
        SetUpScreen();
        for (int frame = 0; frame < Frames; ++frame) {
            // A few stores in every other frame, so that each one's lines
            // are drawn again while the rest may still be copied; none in
            // the frame before the state load and the colour table's
            // refill, so that nothing else changes the lines.
            const bool busy = frame % 2 == 1 && frame != 49 && frame != 95;
            if (frame == 16)
                saved = StateImage();
            // The state is loaded over the same registers, sprites and
            // colours, so that only VRAM tells the lines apart.
            const bool everything = frame < 16 || frame >= 50;
            if (frame == 50) {
                EXPECT_EQ(LoadStateBytes(saved, "line reuse"), 1);
            }
            if (frame == 70)
                FrameSkipPeriod = 2;
            if (frame == 75)
                FrameSkipPeriod = 1;
            if (frame == 90) {
                // A host colour table of its own, as the video's SetColor
                // stores it.
                for (uint32_t i = 0; i < 65536; ++i)
                    ColorToHostTable[i] = uint16_t(~ColorToHostTable[i]);
                HostTableIsPacked = false;
                ForgetDrawnLines();
            }
            if (frame == 96)
                FillColorTables();
            ChooseBuffer(frame);
            for (int event = 0; event < EventsPerFrame; ++event) {
                if (busy && rng() % 100 == 0)
                    RandomStore(everything);
                // The CPU, which does not run here, has used up its slice.
                cpu.cyclesLeft = 0;
                LineHook(&cpu);
            }
            pictures.push_back(DrawnPicture());
        }
        FrameBuffer = reinterpret_cast<uint8_t *>(frameOfHarness);
        return pictures;
    }

    // Sprites moving over backgrounds that stand still, as games move
    // their characters over a picture: most sprites in front of every
    // background, some behind one, a few semi-transparent or making an OBJ
    // window, some rotated. Every frame the sprites move at a line of
    // their own choosing; every fourth frame something of the picture
    // changes (the display mode, a scroll, the blend, the windows, VRAM or
    // a colour), so that backgrounds are drawn afresh now and then.
    void SetUpPicture()
    {
        for (uint32_t a = 0; a < 0x18000; a += 4)
            BusWrite32(Vram + a, rng());
        for (uint32_t a = 0; a < 0x400; a += 4)
            BusWrite32(Palette + a, rng() & 0x7FFF7FFF);
        for (uint32_t n = 0; n < 128; ++n) {
            const bool shown = n < MovingSprites;
            // Regular mostly; now and then semi-transparent or a window.
            const uint32_t modes[] = {0, 0, 0, 0, 0, 0, 1, 2};
            const uint32_t a0 = (rng() & 0xE0FF) | (modes[rng() % 8] << 10) | (rng() % 4 == 0 ? 0x100 : 0);
            // Priority 0 or 1 mostly, in front of every background.
            const uint32_t priority = rng() % 8 == 0 ? 3 : rng() % 2;
            BusWrite16(Oam + 8 * n, shown ? a0 : 0x0200);
            BusWrite16(Oam + 8 * n + 2, rng() & 0xFFFF);
            BusWrite16(Oam + 8 * n + 4, (rng() & 0xF3FF) | priority << 10);
            BusWrite16(Oam + 8 * n + 6, rng() & 0x01FF);
        }
        for (uint32_t n = 0; n < 4; ++n)
            BusWrite16(Io + 8 + 2 * n, (rng() & 0xFFFC) | (2 + rng() % 2));
        BusWrite16(Io + 0x20, 0x100);
        BusWrite16(Io + 0x26, 0x100);
        BusWrite16(Io + 0x40, 0x20C0);
        BusWrite16(Io + 0x44, 0x1080);
        BusWrite16(Io + 0x48, WindowControl());
        BusWrite16(Io + 0x52, 0x0808);
        BusWrite16(Io + 0x54, 0x0006);
        ChangePicture(0);
    }

    // One change of what lies below the sprites; 0 sets the display,
    // windows and blend afresh.
    void ChangePicture(uint32_t kind)
    {
        switch (kind) {
        case 0: {
            const uint32_t modes[] = {0, 1, 2, 0, 1, 3, 4, 5};
            // WIN0 and the OBJ window now and then.
            BusWrite16(Io, modes[rng() % 8] | 0x1F40 | (rng() % 2 ? 0xA000 : 0));
            // Outside the windows sprites show, some backgrounds and the
            // effects may not; the OBJ window opens what outside does, or
            // other layers.
            const uint32_t outside = (rng() & 0x3F) | 0x10;
            BusWrite16(Io + 0x4A, outside | (rng() % 2 ? outside : rng() & 0x3F) << 8);
            // No effect; second targets alone; alpha for semi-transparent
            // sprites only; brighten or darken of some layers; alpha with a
            // background on top.
            const uint32_t blends[] = {0x0000, 0x3F00, 0x3C40, 0x00BF, 0x3FD3, 0x3E41};
            BusWrite16(Io + 0x50, blends[rng() % 6]);
            break;
        }
        case 1:
            BusWrite16(Io + 0x10 + 2 * (rng() % 8), rng() & 0x1FF);
            break;
        case 2: {
            const uint32_t a = Palette + (rng() % 0x400 & ~1u);
            BusWrite16(a, rng() & 0x7FFF);
            break;
        }
        default: {
            const uint32_t a = Vram + (rng() % 0x18000 & ~3u);
            BusWrite32(a, uint32_t(rng()));
            break;
        }
        }
    }

    void MoveSprites()
    {
        for (uint32_t n = 0; n < MovingSprites; ++n) {
            const uint32_t a0 = BusRead16(Oam + 8 * n), a1 = BusRead16(Oam + 8 * n + 2);
            BusWrite16(Oam + 8 * n, (a0 & 0xFF00) | ((a0 + 1 + n % 3) & 0xFF));
            BusWrite16(Oam + 8 * n + 2, (a1 & 0xFE00) | ((a1 + 511 - n % 5) & 0x1FF));
        }
    }

    // As Run, the pictures of this script.
    std::vector<std::vector<uint16_t>> RunSpritesOverPicture(bool forget)
    {
        const KeepingLines keeping(!forget);
        rng.seed(4099);
        frameOfHarness = reinterpret_cast<uint16_t *>(FrameBuffer);
        std::vector<std::vector<uint16_t>> pictures;
        SetUpPicture();
        for (int frame = 0; frame < Frames; ++frame) {
            const int moveAt = int(rng() % EventsPerFrame);
            const int changeAt = frame % 4 == 3 ? int(rng() % EventsPerFrame) : -1;
            ChooseBuffer(frame);
            for (int event = 0; event < EventsPerFrame; ++event) {
                if (event == moveAt)
                    MoveSprites();
                if (event == changeAt)
                    ChangePicture(rng() % 3 == 0 ? 0 : 1 + rng() % 3);
                cpu.cyclesLeft = 0;
                LineHook(&cpu);
            }
            pictures.push_back(DrawnPicture());
        }
        FrameBuffer = reinterpret_cast<uint8_t *>(frameOfHarness);
        return pictures;
    }

    // The screen of a register stored alone: random VRAM, colours and
    // sprites, every background with mosaic, both windows and the OBJ
    // window placed apart with other layers in each, and the register's
    // own first value, so that each of its stores changes what lines show.
    void SetUpAloneScreen(const StoredAlone &row)
    {
        for (uint32_t a = 0; a < 0x18000; a += 4)
            BusWrite32(Vram + a, rng());
        for (uint32_t a = 0; a < 0x400; a += 4) {
            BusWrite32(Palette + a, rng() & 0x7FFF7FFF);
            BusWrite32(Oam + a, (a & 4) ? rng() : rng() & 0xFFFFFDFF);
        }
        for (uint32_t n = 0; n < 4; ++n) {
            BusWrite16(Io + 8 + 2 * n, (rng() & 0xFFBC) | 0x40 | n);
            BusWrite16(Io + 0x10 + 4 * n, rng() & 0x1FF);
            BusWrite16(Io + 0x12 + 4 * n, rng() & 0x1FF);
        }
        constexpr uint32_t Base[][2] = {
            {0x020, 0x100}, {0x026, 0x100}, {0x030, 0xE0},   {0x032, 0x30},   {0x036, 0x100},
            {0x040, 0x10C0}, {0x042, 0x2080}, {0x044, 0x2080}, {0x046, 0x1090}, {0x048, 0x153F},
            {0x04A, 0x263B}, {0x04C, 0x2121}, {0x052, 0x0808}, {0x054, 0x0006},
        };
        for (const auto &[reg, value] : Base)
            BusWrite16(Io + reg, value);
        BusWrite16(Io, row.control);
        BusWrite16(Io + 0x50, row.blend);
        BusWrite16(Io + row.reg, row.before);
    }

    // The pictures of a run in which nothing but the row's register is
    // stored: every other frame, at a line that moves from frame to
    // frame, it takes its other value.
    std::vector<std::vector<uint16_t>> RunStoredAlone(const StoredAlone &row, bool forget)
    {
        const KeepingLines keeping(!forget);
        rng.seed(7919 + row.reg);
        frameOfHarness = reinterpret_cast<uint16_t *>(FrameBuffer);
        std::vector<std::vector<uint16_t>> pictures;
        SetUpAloneScreen(row);
        for (int frame = 0; frame < AloneFrames; ++frame) {
            const int storeAt = frame % 2 ? 2 * (37 * frame % 160) + frame % 4 / 2 : -1;
            ChooseBuffer(frame);
            for (int event = 0; event < EventsPerFrame; ++event) {
                if (event == storeAt)
                    BusWrite16(Io + row.reg, frame % 4 == 1 ? row.after : row.before);
                cpu.cyclesLeft = 0;
                LineHook(&cpu);
            }
            pictures.push_back(DrawnPicture());
        }
        FrameBuffer = reinterpret_cast<uint8_t *>(frameOfHarness);
        return pictures;
    }

    static void ExpectSamePictures(const std::vector<std::vector<uint16_t>> &copied,
                                   const std::vector<std::vector<uint16_t>> &drawn)
    {
        ASSERT_EQ(copied.size(), drawn.size());
        for (size_t f = 0; f < copied.size(); ++f) {
            for (size_t i = 0; i < copied[f].size(); ++i) {
                if (copied[f][i] != drawn[f][i]) {
                    ADD_FAILURE() << "frame " << f << " line " << i / MachineHarness::PictureWidth << " column "
                                  << i % MachineHarness::PictureWidth << ": copied " << copied[f][i] << ", drawn "
                                  << drawn[f][i];
                    break;
                }
            }
        }
    }

    // Runs a script with lines kept and, on a machine started afresh, with
    // none kept: the pictures must agree, and more than an eighth of the
    // lines must have been copies (as counted by copies).
    template <class Script>
    void ExpectCopiesEqualDrawing(Script script, const uint64_t &copies)
    {
        const uint64_t before = copies;
        const auto copied = script(false);
        const uint64_t reused = copies - before;
        ASSERT_TRUE(machine.Start(folder.Write("spin.gba", SpinningImage(0x4000))));
        const auto drawn = script(true);
        EXPECT_GT(reused, uint64_t(Frames * 160 / 8));
        ExpectSamePictures(copied, drawn);
    }

    static constexpr uint32_t MovingSprites = 24;
    static constexpr int AloneFrames = 12;
    std::mt19937 rng;
    // Whether frames are drawn into two buffers by turns.
    bool byTurns = false;
    std::vector<uint16_t> otherBuffer = std::vector<uint16_t>(FrameBufferPitchBytes / 2 * 160);
    uint16_t *frameOfHarness = nullptr;
    uint16_t *drawnInto = nullptr;
};

TEST_F(LineReuseTest, CopiedLinesEqualDrawnOnes)
{
    // Many lines of the quiet frames are copied.
    ExpectCopiesEqualDrawing([this](bool forget) { return Run(forget); }, ReusedLineCount);
}

TEST_F(LineReuseTest, SpritesOverCopiedBackgroundsEqualDrawnLines)
{
    // Many lines have their sprites drawn over copied backgrounds.
    ExpectCopiesEqualDrawing([this](bool forget) { return RunSpritesOverPicture(forget); }, ReusedBackgroundCount);
}

// Each display register stored alone, with nothing else changing, redraws
// the lines it reaches: a register whose stores were not counted as
// changes would leave lines copied from before, as a game's fade (the
// brightness stored frame after frame) would show.
TEST_F(LineReuseTest, EachDisplayRegisterStoredAloneRedrawsTheLinesItChanges)
{
    for (const StoredAlone &row : AloneRows) {
        SCOPED_TRACE(testing::Message() << "register 0x" << std::hex << row.reg);
        const uint64_t before = ReusedLineCount;
        const auto copied = RunStoredAlone(row, false);
        const uint64_t reused = ReusedLineCount - before;
        ASSERT_TRUE(machine.Start(folder.Write("spin.gba", SpinningImage(0x4000))));
        const auto drawn = RunStoredAlone(row, true);
        ASSERT_TRUE(machine.Start(folder.Write("spin.gba", SpinningImage(0x4000))));
        // The stores show, and lines are copied between them (fewer of
        // the affine ones, whose walk changes with most of their words).
        EXPECT_NE(drawn[1], drawn[0]);
        EXPECT_NE(drawn[3], drawn[2]);
        EXPECT_GT(reused, uint64_t(AloneFrames * 160 / 16));
        ExpectSamePictures(copied, drawn);
    }
}

// A row holds what was drawn into its buffer two frames before, not the
// frame before: a line is copied unless that buffer's row shows it.
TEST_F(LineReuseTest, LinesDrawnIntoTwoBuffersByTurnsEqualDrawnOnes)
{
    byTurns = true;
    ExpectCopiesEqualDrawing([this](bool forget) { return Run(forget); }, ReusedLineCount);
    ASSERT_TRUE(machine.Start(folder.Write("spin.gba", SpinningImage(0x4000))));
    ExpectCopiesEqualDrawing([this](bool forget) { return RunSpritesOverPicture(forget); }, ReusedBackgroundCount);
}

} // namespace
} // namespace Tavrin::Test
