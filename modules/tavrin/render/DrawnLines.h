// What the line renderer keeps of the lines it drew, so that a line whose
// every input is the same as when it was last drawn is copied instead of
// drawn again: a game whose picture stands still costs a copy a line, or
// nothing where the frame-buffer row still shows those pixels. Of a line
// whose sprites all lie in front, what it shows below them is kept too, so
// that sprites moving over a still picture are all that is drawn.
//
// The inputs are the display registers, the words the machine derives from
// them (layer order, blend and mosaic fields, the affine walk), and the
// content of VRAM, sprite RAM and palette RAM. A line does not look at
// them each time: it tells what changed since its drawing from counts kept
// where the stores happen. The registers are looked at again only after a
// store changed one (DisplayRegisterChanges); the memories by generations
// that count the changes of their content (a store of what a block already
// holds changes nothing), sprite RAM's per line. The pixels are kept apart
// from the frame buffer, which the video swaps between frames.
#pragma once

#include <cstdint>

namespace Tavrin {

// Seen by no other library, so the renderer reaches it at a fixed place.
#pragma GCC visibility push(hidden)

// The lines copied instead of drawn, and the lines whose backgrounds were
// copied and only their sprites drawn, since the program started, for the
// tests and for measuring.
extern uint64_t ReusedLineCount;
extern uint64_t ReusedBackgroundCount;

// Whether lines are kept and copied at all. The tests turn it off to have
// every line drawn as if nothing had been kept.
extern bool DrawnLinesKept;

// Compares the 2 KB VRAM parts of the mask (VramPartsStored's) with the
// copy taken when they were last compared, takes the new content of those
// that differ and returns them.
uint64_t NoteVramContent(uint64_t parts);
// Compares sprite RAM with the copy taken at the last look and takes the
// new content; the lines that a changed entry's box covers, before or
// after, count as changed.
void NoteOamContent();

// Forgets every kept line: after the host colour table changed, or memory
// or registers changed in ways no store reported (a reset, a loaded state,
// a new map), or anyone but the renderer drew into the frame buffers.
void ForgetDrawnLines();

// When the inputs of the line (0-159) equal those it was last drawn with,
// copies the pixels kept then into its frame-buffer row (unless the row
// shows them already) and returns true. Otherwise the line's record takes
// the new inputs, without pixels until KeepDrawnLine.
bool ReuseDrawnLine(uint32_t line);
// Keeps the pixels of the line just drawn, for the inputs ReuseDrawnLine
// took.
void KeepDrawnLine(uint32_t line);
// Before the line (0-159) is drawn into its row: the row no longer shows
// the pixels kept.
void DrewLine(uint32_t line);

// For a line whose sprites all lie in front of its backgrounds, after
// ReuseDrawnLine found it changed: whether its backgrounds are kept, or
// would be if drawn now (their inputs do not keep changing). When its
// inputs but the sprites equal those its backgrounds were kept with,
// ReuseKeptBackgrounds copies the kept pixels (what the line shows before
// its sprites) into its frame-buffer row and returns true; KeepBackgrounds
// keeps them from the row, drawn up to the sprites.
bool BackgroundsKept(uint32_t line);
bool ReuseKeptBackgrounds(uint32_t line);
void KeepBackgrounds(uint32_t line);

#pragma GCC visibility pop

} // namespace Tavrin
