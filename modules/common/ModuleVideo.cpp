/*
 * Forwards palette and frame calls from the console machines to the module's video, and does
 * nothing when none is set.
 */
#include "modules/common/ModuleVideo.h"

#include "engine/BaseVideo.h"
#include "engine/Engine.h"
#include "platform/ondrel/Display.h"

namespace ConsoleGlue {

ZorvanEngine::BaseVideo *ModuleVideo = nullptr;

void SetPaletteColor(int index, int r, int g, int b)
{
    if (ModuleVideo)
        ModuleVideo->SetColor(index, r, g, b);
}

void PresentFrame(Ondrel::Rect const &source)
{
    PresentFrame(ModuleVideo, source);
}

void PresentFrame(ZorvanEngine::BaseVideo *video, Ondrel::Rect const &source)
{
    if (!video || !video->IsOpen())
        return;
    // The surface is unlocked for the draw and locked again after the flip, so the machine can
    // draw the next frame into it.
    video->Unlock();
    video->DrawFrame(source);
    if (Ondrel::Display *display = ourEngine ? ourEngine->GetDisplay() : nullptr)
        display->Refresh();
    video->Flip();
    video->Lock();
}

} // namespace ConsoleGlue
