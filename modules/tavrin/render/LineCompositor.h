// One scanline: BeginScanline rebuilds what RenderDirtyFlags asks for;
// PaintLineBackdrop paints the backdrop (RenderLine leaves it out where the
// kept backgrounds are copied over it); the layers are then drawn back to
// front, sprites in bands between the backgrounds by priority. RenderLine
// itself is declared with the renderer's state.
#pragma once

#include "modules/tavrin/render/LayerRendererTable.h"

#include <cstdint>

namespace Tavrin {

// 0 when the line is in forced blank (painted white, nothing rebuilt), else 1.
uint32_t BeginScanline(uint32_t line, uint32_t dirty);

// The backdrop of the line (0-159), with its effect where the window line
// allows one; before any layer is drawn.
void PaintLineBackdrop(uint32_t line);

// The layer calls of the line through the given renderer table (RenderLine
// and the tests pass recording ones), after BeginScanline; the backdrop is
// not painted. Returns 1 when layers may be drawn.
uint32_t ComposeLine(const LayerRenderer *table);

} // namespace Tavrin
