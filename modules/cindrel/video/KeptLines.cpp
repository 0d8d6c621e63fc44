#include "modules/cindrel/video/KeptLines.h"

#include "modules/cindrel/machine/Machine.h"
#include "modules/cindrel/video/LineRenderers.h"

#include <cstring>

namespace Cindrel {

bool PpuLinesKept = true;
uint64_t PpuLinesReused = 0;

namespace {

constexpr int PatternAndNamePages = 12;
constexpr int MaxPixelBytes = 4;

// What a line is drawn from, but its sprites, as words: the store counts,
// the page map, the renderer (the depth's), the position, $2000's pattern
// halves and sprite size, $2001 and the last sprite prepared.
constexpr int InputWords = 2 + PatternAndNamePages + 3;
struct LineInputs {
    uint64_t words[InputWords];
};

LineInputs GatherInputs(LineRendererFn draw, int x, int y)
{
    LineInputs in;
    uint64_t *w = in.words;
    *w++ = uint64_t(PictureStores.patterns) | uint64_t(PictureStores.names) << 32;
    *w++ = uint64_t(PictureStores.palette) | uint64_t(PictureStores.whole) << 32;
    for (int i = 0; i < PatternAndNamePages; ++i)
        *w++ = reinterpret_cast<uintptr_t>(VideoPageMap[i]);
    *w++ = reinterpret_cast<uintptr_t>(draw);
    *w++ = uint64_t(uint32_t(x)) | uint64_t(uint32_t(y)) << 32;
    *w = uint64_t(PpuRegisters[0] & 0x38) | uint64_t(PpuRegisters[1]) << 8 |
         uint64_t(uint32_t(SpriteLineTable.lastSprite)) << 32;
    return in;
}

bool SameInputs(const LineInputs &a, const LineInputs &b)
{
    uint64_t differ = 0;
    for (int i = 0; i < InputWords; ++i)
        differ |= a.words[i] ^ b.words[i];
    return differ == 0;
}

// A sprite of the prepared line as it draws: its pixel-pair word, column
// and attributes (0 for a sprite that does not draw there).
uint32_t PreparedSprite(int s)
{
    const uint32_t w = SpriteLineTable.words[s];
    return w ? w | uint32_t(SpriteRam[s * 4 + 3]) << 16 | uint32_t(SpriteRam[s * 4 + 2]) << 24 : 0;
}

// Lines whose inputs changed at two drawings in a row are not kept: the
// copy would cost at every frame and pay at none. Once the inputs hold
// still for a frame they are kept again.
struct KeptLine {
    LineInputs inputs;
    uint32_t sprites[64];
    bool valid;
    uint8_t changingFrames;
    int flag;
    alignas(64) uint8_t pixels[FrameWidth * MaxPixelBytes];
};
KeptLine kept[FrameHeight];

} // namespace

int DrawOrReuseLine(int line, int x, int y)
{
    const LineRendererFn draw = PpuLineRenderers.normal;
    if (!PpuLinesKept || !PpuFrameBuffer || unsigned(line) >= unsigned(FrameHeight))
        return draw(line, x, y);
    KeptLine &k = kept[line];
    const LineInputs in = GatherInputs(draw, x, y);
    const int lastSprite = SpriteLineTable.lastSprite;
    bool same = SameInputs(in, k.inputs);
    for (int s = 0; s <= lastSprite; ++s) {
        const uint32_t sprite = PreparedSprite(s);
        same &= sprite == k.sprites[s];
        k.sprites[s] = sprite;
    }
    const size_t rowBytes = size_t(FrameWidth) * size_t(PpuLineRenderers.pixelBytes);
    uint8_t *row = static_cast<uint8_t *>(PpuFrameBuffer) + size_t(line) * rowBytes;
    if (same && k.valid) {
        std::memcpy(row, k.pixels, rowBytes);
        ++PpuLinesReused;
        return k.flag;
    }
    k.inputs = in;
    k.changingFrames = uint8_t(same ? 0 : k.changingFrames < 2 ? k.changingFrames + 1 : 2);
    const int flag = draw(line, x, y);
    k.valid = k.changingFrames < 2;
    if (k.valid) {
        std::memcpy(k.pixels, row, rowBytes);
        k.flag = flag;
    }
    return flag;
}

} // namespace Cindrel
