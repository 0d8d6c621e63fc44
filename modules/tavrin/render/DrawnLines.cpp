#include "modules/tavrin/render/DrawnLines.h"

#include "modules/tavrin/render/HostPalette.h"
#include "modules/tavrin/render/RenderMemory.h"
#include "modules/tavrin/render/RenderState.h"
#include "modules/tavrin/render/SpriteList.h"

#include <cstring>
#include <initializer_list>

namespace Tavrin {

uint64_t ReusedLineCount = 0;
uint64_t ReusedBackgroundCount = 0;
bool DrawnLinesKept = true;

namespace {

constexpr uint32_t Lines = 160;
constexpr uint32_t PictureWidth = 240;
constexpr uint32_t VramBytes = 0x18000;
constexpr uint32_t VramPartBytes = 1u << VramPartShift;
constexpr uint32_t VramParts = VramBytes / VramPartBytes;
constexpr uint32_t OamBytes = 0x400;
// Attribute 0: the rotation bit, and the bit that hides an unrotated
// sprite (doubles a rotated one's box).
constexpr uint32_t Rotated = 0x100, Hidden = 0x200;

// The display registers, 0x000-0x057: control, backgrounds, affine words,
// windows, mosaic and blending, in eleven words, the status and line
// counter (bytes 4-7) left out as the line is the record's own; then the
// words the machine derives from them. They change only with a store that
// changes a display register, which DisplayRegisterChanges counts, so a
// line looks at them only after such a store.
constexpr uint32_t DisplayRegisterWords = 11;
constexpr uint32_t RegisterInputWords = DisplayRegisterWords + 10;
constexpr uint64_t WithoutStatus = 0xFFFFFFFFu;

struct RegisterInputs {
    uint64_t words[RegisterInputWords];
};

// What may change from line to line while the registers stand still: the
// content generations of VRAM and palette RAM, and the affine walk.
struct LineInputs {
    uint64_t content, x, y;
    bool operator==(const LineInputs &) const = default;
};

uint8_t seenVram[VramBytes];
uint8_t seenOam[OamBytes];
// Counted up whenever a look at VRAM finds content other than at the look
// before.
uint32_t vramGeneration = 0;
// Per line, counted up whenever a sprite entry whose box covers the line
// (before or after the change) changed, so that a sprite moving or
// turning draws again only the lines it crosses.
uint32_t spriteLineGenerations[Lines];
uint32_t spriteChanges = 0;

using LinePixels = uint16_t[PictureWidth];

// Numbers the pixels kept, so a frame-buffer row can say which it holds;
// 64 bits never wrap.
uint64_t keptPixelsCount = 0;
constexpr uint64_t NoPixels = 0;

// Whether pixels are kept for the inputs of the last drawing. Pixels whose
// inputs changed two drawings in a row (up to 2 counted) are not kept:
// copying them would cost every frame and pay in none. Once the inputs hold
// still for a frame they are kept again.
struct Kept {
    bool valid;
    uint8_t changingFrames;
    // The number of the pixels kept (NoPixels while none are).
    uint64_t number;

    // A drawing whose inputs changed (or not) since the last.
    void Note(bool changed)
    {
        changingFrames = !changed ? 0 : changingFrames < 2 ? changingFrames + 1 : 2;
        valid &= !changed;
    }
    // Copies the kept pixels into the picture's part of the row; false when
    // none are kept.
    bool CopyTo(uint16_t *row, const LinePixels &pixels) const
    {
        if (!valid)
            return false;
        std::memcpy(row, pixels, sizeof pixels);
        return true;
    }
    // Keeps the row's pixels unless they keep changing; whether it did.
    bool Keep(LinePixels &pixels, const uint16_t *row)
    {
        if (changingFrames >= 2)
            return false;
        valid = true;
        number = ++keptPixelsCount;
        std::memcpy(pixels, row, sizeof pixels);
        return true;
    }
};

// What the row of a line holds in the last two frame buffers drawn into
// (the video draws into two by turns): the number of the kept pixels it
// shows, or NoPixels. A line whose kept pixels a row shows already needs
// no copy. Nothing but the renderer writes the rows, and whatever else
// changes them forgets the kept lines.
struct RowHolds {
    const uint8_t *buffer;
    uint64_t number;
};
struct LineRows {
    RowHolds last, before;

    uint64_t Shown() const
    {
        return last.buffer == FrameBuffer ? last.number : before.buffer == FrameBuffer ? before.number : NoPixels;
    }
    void Show(uint64_t number)
    {
        if (last.buffer != FrameBuffer) {
            before = last;
            last.buffer = FrameBuffer;
        }
        last.number = number;
    }
};

// What is kept of a line: the inputs of its last drawing, its pixels then
// and, for a line whose sprites all lie in front of its backgrounds, what
// it showed below them, kept for as long as the inputs but the sprites stay
// the same, so that sprites moving over a still picture cost their own
// drawing only. The pixels below the sprites lie apart, where only such
// lines touch them.
struct KeptLine {
    // DisplayRegisterChanges when the registers were last found to hold
    // what registers holds; NotChecked after forgetting.
    uint64_t registersChecked;
    RegisterInputs registers;
    LineInputs inputs;
    uint32_t spriteGeneration;
    Kept whole, backgrounds;
    LineRows rows;
    LinePixels pixels;
};
constexpr uint64_t NotChecked = ~uint64_t(0);
KeptLine lines[Lines];
LinePixels backgroundPixels[Lines];

inline uint64_t Pair(uint32_t low, uint32_t high) { return uint64_t(low) | uint64_t(high) << 32; }
inline uint64_t Pair(const int32_t two[2]) { return Pair(uint32_t(two[0]), uint32_t(two[1])); }

RegisterInputs GatherRegisters()
{
    RegisterInputs in;
    const uint8_t *io = RenderIoBlock();
    std::memcpy(in.words, io, 8 * DisplayRegisterWords);
    in.words[0] &= WithoutStatus;
    uint64_t *w = in.words + DisplayRegisterWords;
    w[0] = Pair(BgOrder[0], BgOrder[1]);
    w[1] = Pair(BgOrder[2], BgOrder[3]);
    w[2] = Pair(BlendEva, BlendEvb);
    w[3] = Pair(BlendEvy, BgMosaicH);
    w[4] = Pair(BgMosaicV, ObjMosaicH);
    w[5] = Pair(ObjMosaicV, 0);
    w[6] = Pair(BgPa);
    w[7] = Pair(BgPb);
    w[8] = Pair(BgPc);
    w[9] = Pair(BgPd);
    static_assert(DisplayRegisterWords + 10 == RegisterInputWords);
    return in;
}

// Whether the display registers and their derived words differ from those
// the line was last drawn with, looked at only after a store changed one;
// the record takes them.
bool RegistersDiffer(KeptLine &k)
{
    if (k.registersChecked == DisplayRegisterChanges)
        return false;
    k.registersChecked = DisplayRegisterChanges;
    const RegisterInputs in = GatherRegisters();
    uint64_t differ = 0;
    for (uint32_t n = 0; n < RegisterInputWords; ++n)
        differ |= in.words[n] ^ k.registers.words[n];
    if (differ == 0)
        return false;
    k.registers = in;
    return true;
}

// Marks the lines the box of the entry at e covers on the screen, counted
// from its top line round the 256 lines the vertical position wraps at; a
// hidden entry covers none.
void MarkSpriteLines(const uint8_t *e)
{
    const uint32_t a0 = HostHalf(e), a1 = HostHalf(e + 2);
    if ((a0 & (Rotated | Hidden)) == Hidden)
        return;
    const uint32_t k = (a0 >> 14) * 4 + (a1 >> 14);
    const uint32_t height = SpriteHeightTiles[k] * 8 * ((a0 & (Rotated | Hidden)) == (Rotated | Hidden) ? 2 : 1);
    const uint32_t top = a0 & 0xFF;
    for (uint32_t i = 0; i < height; ++i) {
        const uint32_t line = (top + i) & 0xFF;
        if (line < Lines)
            spriteLineGenerations[line] = spriteChanges;
    }
}

} // namespace

uint64_t NoteVramContent(uint64_t parts)
{
    const uint8_t *vram = RenderVramBlock();
    uint64_t changed = 0;
    for (parts &= (uint64_t(1) << VramParts) - 1; parts; parts &= parts - 1) {
        const uint32_t at = uint32_t(__builtin_ctzll(parts)) * VramPartBytes;
        if (std::memcmp(seenVram + at, vram + at, VramPartBytes) != 0) {
            std::memcpy(seenVram + at, vram + at, VramPartBytes);
            changed |= parts & -parts;
        }
    }
    if (changed)
        ++vramGeneration;
    return changed;
}

void NoteOamContent()
{
    const uint8_t *oam = RenderOamBlock();
    if (std::memcmp(seenOam, oam, OamBytes) == 0)
        return;
    ++spriteChanges;
    // Each entry's fourth halfword is a quarter of a rotation matrix, of
    // the group of four entries it lies in; a changed matrix changes every
    // rotated sprite that uses it.
    constexpr uint32_t EntryBytes = 8, MatrixWordOffset = 6;
    uint32_t changedMatrices = 0;
    for (uint32_t n = 0; n < OamBytes / EntryBytes; ++n) {
        const uint8_t *was = seenOam + n * EntryBytes, *is = oam + n * EntryBytes;
        if (std::memcmp(was, is, EntryBytes) == 0)
            continue;
        MarkSpriteLines(was);
        MarkSpriteLines(is);
        if (HostHalf(was + MatrixWordOffset) != HostHalf(is + MatrixWordOffset))
            changedMatrices |= 1u << (n / 4);
    }
    for (uint32_t n = 0; changedMatrices && n < OamBytes / EntryBytes; ++n) {
        for (const uint8_t *e : {static_cast<const uint8_t *>(seenOam) + n * EntryBytes, oam + n * EntryBytes}) {
            const uint32_t a0 = HostHalf(e), a1 = HostHalf(e + 2);
            if ((a0 & Rotated) && (changedMatrices >> ((a1 >> 9) & 31) & 1))
                MarkSpriteLines(e);
        }
    }
    std::memcpy(seenOam, oam, OamBytes);
}

void ForgetDrawnLines()
{
    for (KeptLine &k : lines) {
        k.whole.valid = k.backgrounds.valid = false;
        k.registersChecked = NotChecked;
        k.rows = {};
    }
}

bool ReuseDrawnLine(uint32_t line)
{
    KeptLine &k = lines[line];
    const LineInputs in{Pair(vramGeneration, PaletteGeneration), Pair(BgCurX), Pair(BgCurY)};
    // Both records before anything is decided: the registers take their new
    // words whatever the rest.
    const bool registersDiffer = RegistersDiffer(k);
    const bool differ = registersDiffer || !(in == k.inputs);
    const bool spritesDiffer = spriteLineGenerations[line] != k.spriteGeneration;
    k.inputs = in;
    k.spriteGeneration = spriteLineGenerations[line];
    k.backgrounds.Note(differ);
    k.whole.Note(differ || spritesDiffer);
    if (!k.whole.valid)
        return false;
    if (k.rows.Shown() != k.whole.number) {
        k.whole.CopyTo(FrameRow(line) + PictureColumn, k.pixels);
        k.rows.Show(k.whole.number);
    }
    ++ReusedLineCount;
    return true;
}

void KeepDrawnLine(uint32_t line)
{
    KeptLine &k = lines[line];
    k.rows.Show(k.whole.Keep(k.pixels, FrameRow(line) + PictureColumn) ? k.whole.number : NoPixels);
}

void DrewLine(uint32_t line) { lines[line].rows.Show(NoPixels); }

bool BackgroundsKept(uint32_t line)
{
    const Kept &b = lines[line].backgrounds;
    return b.valid || b.changingFrames < 2;
}

bool ReuseKeptBackgrounds(uint32_t line)
{
    if (!lines[line].backgrounds.CopyTo(FrameRow(line) + PictureColumn, backgroundPixels[line]))
        return false;
    ++ReusedBackgroundCount;
    return true;
}

void KeepBackgrounds(uint32_t line)
{
    lines[line].backgrounds.Keep(backgroundPixels[line], FrameRow(line) + PictureColumn);
}

} // namespace Tavrin
