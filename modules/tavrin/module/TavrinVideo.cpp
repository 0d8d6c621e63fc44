/*
 * Lays the handheld's picture over the engine's display. Open makes one surface and tries to clone
 * it, chains them, and locks the current one at the renderer's fixed stride. The lock's pixels
 * become FrameBuffer, the renderer's target. SetColor keeps the renderer's host colour table and
 * drops the lines it kept. A file-level pointer to the live video object lets PresentFrame reach
 * it without an object.
 */
#include "modules/tavrin/module/TavrinVideo.h"

#include "engine/Engine.h"
#include "engine/Module.h"
#include "modules/common/ModuleVideo.h"
#include "modules/tavrin/machine/LineHook.h"
#include "modules/tavrin/machine/ModuleServices.h"
#include "modules/tavrin/module/SoundMixer.h"
#include "modules/tavrin/render/ColorTables.h"
#include "modules/tavrin/render/DrawnLines.h"
#include "modules/tavrin/render/RenderState.h"
#include "platform/ondrel/Display.h"
#include "platform/ondrel/Surface.h"

namespace Tavrin {

namespace {
TavrinVideo *PublishedVideo = nullptr;
// The renderer's frame-skip words, as the glue takes them.
int &SkipCountdown() { return reinterpret_cast<int &>(FrameSkipCountdown); }
int &SkipPeriod() { return reinterpret_cast<int &>(FrameSkipPeriod); }
} // namespace

TavrinVideo::TavrinVideo(ZorvanEngine::Module *owner) : ConsoleVideo(owner, SkipCountdown(), SkipPeriod())
{
    PublishedVideo = this;
}

TavrinVideo::~TavrinVideo()
{
    // Cleared only if it still points here, so a newer video object stays published.
    if (PublishedVideo == this)
        PublishedVideo = nullptr;
    // The renderer's pointer into this object's surfaces goes with them.
    FrameBuffer = nullptr;
}

// A frame is 228 lines of 1,232 cycles of the 2^24 Hz clock: 59.7275 a second.
double TavrinVideo::GetFrameRate()
{
    return double(kConsoleClock) / (double(LinesPerFrame) * (VisibleCycles + HBlankCycles));
}

void TavrinVideo::Refuse()
{
    if (ourEngine)
        ourEngine->Message(L"GBA: Unable to create emulator video surface.");
    // Leaves the renderer with no buffer before the module closes.
    FrameBuffer = nullptr;
    if (m_module)
        m_module->Close();
}

bool TavrinVideo::Open(int, int, Ondrel::PixelFormat)
{
    Ondrel::Display *display = ourEngine ? ourEngine->GetDisplay() : nullptr;
    m_surface0 = display ? display->CreateSurface(kSurfaceWidth, kSurfaceHeight, Ondrel::PixelFormatRGB565,
                                                  Ondrel::SurfaceFlagPackedRows)
                         : nullptr;
    if (!m_surface0) {
        Refuse();
        return false;
    }
    // A failed clone leaves a chain of one surface; only the first surface is required.
    m_surface1 = m_surface0->Clone();
    m_chain.Add(m_surface0);
    if (m_surface1)
        m_chain.Add(m_surface1);
    if (!LockChecked())
        return false;
    if (!BaseVideo::Open(0, 0, Ondrel::PixelFormatNone))
        return false;
    FillColorTables();
    return true;
}

bool TavrinVideo::LockChecked()
{
    Ondrel::Surface *surface = m_chain.GetCurrent();
    Ondrel::LockInfo const info = surface ? surface->Lock(Ondrel::LockReadWrite) : Ondrel::LockInfo{};
    // The renderer writes rows kPitch bytes apart, so a lock at any other pitch is refused, after
    // it is unlocked.
    if (!info.pixels || info.pitch != kPitch) {
        if (surface && info.pixels)
            surface->Unlock();
        Refuse();
        return false;
    }
    FrameBuffer = static_cast<uint8_t *>(info.pixels);
    return true;
}

void TavrinVideo::Lock()
{
    if (Ondrel::Surface *surface = m_chain.GetCurrent())
        FrameBuffer = static_cast<uint8_t *>(surface->Lock(Ondrel::LockReadWrite).pixels);
}

void TavrinVideo::SetColor(int index, int r, int g, int b)
{
    // Cutting the index to 16 bits keeps any int inside the table.
    ColorToHostTable[index & 0xFFFF] = PackHostColor(uint32_t(r), uint32_t(g), uint32_t(b) & 0xFF);
    HostTableIsPacked = false;
    // The kept lines hold host colours of the table as it was.
    ForgetDrawnLines();
}

void PresentFrame()
{
    // Only the 240 picture columns from kPictureLeft are shown, leaving the guard bands out.
    ConsoleGlue::PresentFrame(PublishedVideo, Ondrel::Rect{TavrinVideo::kPictureLeft, 0, 240, TavrinVideo::kSurfaceHeight});
}

} // namespace Tavrin
