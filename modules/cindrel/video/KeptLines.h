// What the 6502 console's renderer keeps of the lines it drew, so that a
// line whose every input is the same as when it was last drawn is copied
// instead of drawn again: a still picture costs a copy a line.
//
// A line is drawn from the registers ($2000's pattern halves and sprite
// size, all of $2001), its scroll position, the page map (the mapper's
// banks and the name-table mirroring), the content of pattern, name-table
// and palette memory and its prepared sprites. The memories are not looked
// at: the stores that change them are counted where they happen
// (PictureStores). The pixels are kept apart from the frame buffer, which
// the video swaps between frames. Only the plain renderer keeps lines: the
// latch boards switch pages while a line is drawn, and MMC5 reads memory
// the CPU writes directly.
#pragma once

#include <cstdint>

namespace Cindrel {

#pragma GCC visibility push(hidden)

// Whether lines are kept and copied at all; the tests turn it off to have
// every line drawn in full.
extern bool PpuLinesKept;
// The lines copied instead of drawn since the program started.
extern uint64_t PpuLinesReused;

// Draws the line with the plain renderer unless its inputs equal those it
// was last drawn with; then copies the pixels kept. Returns the sprite-zero
// flag, as the renderer does.
int DrawOrReuseLine(int line, int x, int y);

#pragma GCC visibility pop

} // namespace Cindrel
