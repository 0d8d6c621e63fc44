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

// What a line is drawn from, but its sprites.
struct LineInputs {
    PictureStoreCounts stores;
    uint8_t *pages[PatternAndNamePages];
    const void *renderer; // the depth's
    int32_t x, y;
    uint8_t control, mask;
    int32_t lastSprite;
    bool operator==(const LineInputs &) const = default;
};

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
    LineInputs in;
    in.stores = PictureStores;
    std::memcpy(in.pages, VideoPageMap, sizeof in.pages);
    in.renderer = reinterpret_cast<const void *>(draw);
    in.x = x;
    in.y = y;
    in.control = PpuRegisters[0] & 0x38;
    in.mask = PpuRegisters[1];
    in.lastSprite = SpriteLineTable.lastSprite;
    bool same = in == k.inputs;
    for (int s = 0; s <= in.lastSprite; ++s) {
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
