/*
 * Connects the shared frame video to this module's VDP. The two frame surfaces are given the VDP
 * frame buffer and the frame-skip values. The renderers follow the surfaces' pixel depth. The
 * screen size and the presented window switch on IsGameGear.
 */
#include "modules/belcrest/module/BelcrestVideo.h"

#include "modules/belcrest/machine/Machine.h"
#include "modules/belcrest/machine/MachineHooks.h"
#include "modules/belcrest/sound/Psg.h"
#include "modules/belcrest/vdp/Vdp.h"
#include "modules/common/ModuleVideo.h"

namespace Belcrest {

namespace {

// The shown windows of the 272 x 208 surface.
constexpr Ondrel::Rect kMasterSystemWindow{8, 8, 256, 192};
// Inside the same 272 x 208 surface, the Game Gear window covers x 56-215 and y 32-175. The Master
// System window covers x 8-263 and y 8-199.
constexpr Ondrel::Rect kGameGearWindow{56, 32, 160, 144};

} // namespace

BelcrestVideo::BelcrestVideo(ZorvanEngine::Module *owner)
    : FrameVideo(owner, FrameSkipCounter, FrameSkip, kSurfaceWidth, kSurfaceHeight, VdpFrameBuffer)
{
}

bool BelcrestVideo::Open(int width, int height, Ondrel::PixelFormat format)
{
    if (!OpenSurfaces(width, height, format))
        return false;
    // The renderers are picked by the depth of the surface just made, so this call has to follow
    // OpenSurfaces.
    VdpInstallRenderers(m_surface0->GetBitsPerPixel());
    return BaseVideo::Open(0, 0, Ondrel::PixelFormatNone);
}

Ondrel::Point BelcrestVideo::GetScreenSize()
{
    return IsGameGear() ? Ondrel::Point{kGameGearWindow.width, kGameGearWindow.height}
                        : Ondrel::Point{kMasterSystemWindow.width, kMasterSystemWindow.height};
}

void BelcrestVideo::SetColor(int index, int r, int g, int b)
{
    StoreColor(VdpColorTable, VdpColourCount, index, r, g, b);
}

// The Z80 runs on the clock the PSG is fed; a frame is the machine's
// FramePeriod cycles of it.
double BelcrestVideo::GetFrameRate()
{
    // Without a positive FramePeriod, the rate falls back to 60 frames a second and no division by
    // zero takes place.
    return FramePeriod > 0 ? double(PsgClock) / double(FramePeriod) : 60.0;
}

void SetPaletteColor(int index, int r, int g, int b)
{
    ConsoleGlue::SetPaletteColor(index, r, g, b);
}

void RefreshScreen()
{
    // The rectangle presented is the same window that GetScreenSize reports.
    ConsoleGlue::PresentFrame(IsGameGear() ? kGameGearWindow : kMasterSystemWindow);
}

} // namespace Belcrest
