/*
 * Ties the module's frame buffer, skip counter and frame size to the shared frame-video base. It
 * picks line renderers and a colour table for the surface's pixel depth and shows each frame
 * through the 256 x 224 window at (8, 8). Open must create the surfaces first, because the depth
 * is read from the first surface. Only after that are the renderers installed and the palette
 * handed on again. The frame rate and the 60 Hz answer both follow the cartridge's pal flag.
 */
#include "modules/cindrel/video/CindrelVideo.h"

#include "engine/Engine.h"
#include "engine/Module.h"
#include "modules/cindrel/machine/ConsoleClock.h"
#include "modules/cindrel/machine/Machine.h"
#include "modules/cindrel/video/LineRenderers.h"
#include "modules/common/HostColor.h"
#include "modules/common/ModuleVideo.h"
#include "platform/ondrel/Display.h"
#include "platform/ondrel/Surface.h"

#include <cstring>

namespace Cindrel {

namespace {

// The shown part of the 272 x 240 surface.
constexpr Ondrel::Rect kShownWindow{8, 8, 256, 224};

// Bits32 leaves the switch and reaches the final return, so every depth other than 8 and 16 bits
// maps to Bits32.
PpuDepth PpuDepthOf(int bitsPerPixel)
{
    switch (ConsoleGlue::DepthOf(bitsPerPixel)) {
    case ConsoleGlue::PixelDepth::Bits8:
        return PpuDepth::Bits8;
    case ConsoleGlue::PixelDepth::Bits16:
        return PpuDepth::Bits16;
    case ConsoleGlue::PixelDepth::Bits32:
        break;
    }
    return PpuDepth::Bits32;
}

} // namespace

CindrelVideo::CindrelVideo(ZorvanEngine::Module *owner)
    : FrameVideo(owner, FrameSkipCounter, FrameSkip, FrameWidth, FrameHeight, PpuFrameBuffer)
{
    std::memset(&PpuColorTable, 0, sizeof PpuColorTable);
}

bool CindrelVideo::Open(int width, int height, Ondrel::PixelFormat format)
{
    if (!OpenSurfaces(width, height, format))
        return false;
    // The renderers must match the surface just opened, so they are chosen from its bits per pixel
    // before any colour is stored.
    PpuLineRenderers = LineRenderersFor(PpuDepthOf(m_surface0->GetBitsPerPixel()));
    // The colour tables of this depth (and display) are filled anew.
    HandOnPalette();
    return BaseVideo::Open(0, 0, Ondrel::PixelFormatNone);
}

Ondrel::Point CindrelVideo::GetScreenSize()
{
    return {kShownWindow.width, kShownWindow.height};
}

void CindrelVideo::SetColor(int index, int r, int g, int b)
{
    // The index covers EmphasisColourCount entries, so one emphasis setting's 64 colours sit in a
    // block at emphasis x 64.
    StoreColor(PpuColorTable, EmphasisColourCount, index, r, g, b);
}

int CindrelVideo::Is60Hz()
{
    // A pal cartridge answers 0, and every other cartridge answers 1.
    return Cartridge.pal ? 0 : 1;
}

double CindrelVideo::GetFrameRate()
{
    return ClockOf(Cartridge.pal).FrameRate();
}

void SetPaletteColor(int index, int r, int g, int b)
{
    ConsoleGlue::SetPaletteColor(index, r, g, b);
}

void PresentFrame()
{
    // Only the kShownWindow part of the surface is presented, so the 8-pixel border around it
    // never reaches the display.
    ConsoleGlue::PresentFrame(kShownWindow);
}

} // namespace Cindrel
