/*
 * Draws into one target surface: fills and blits, each clipped by an optional clip rectangle and
 * by the target's bounds. Blit trims the source rectangle to the source and shrinks the
 * destination to match. A PixelFormatConverter converts the pixels. With UseChangedBlit on, Blit
 * keeps a shadow copy of the source rows and skips rows that did not change since an identical
 * previous blit. That works only while the rectangles, format, palette version and target
 * generation repeat. Fill converts the color once into the target's pixel value and writes it row
 * by row.
 */
#include "platform/ondrel/DrawingContext.h"

#include "platform/ondrel/Surface.h"
#include "platform/ondrel/SurfaceChain.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Ondrel {

namespace {

// r must already lie inside the surface, and Pixel must match the surface's bytes per pixel.
template <class Pixel>
void FillRows(Surface& surface, Rect const& r, std::uint32_t value)
{
    for (int y = r.y; y < r.Bottom(); ++y) {
        auto* row = reinterpret_cast<Pixel*>(surface.Row(y)) + r.x;
        std::fill_n(row, r.width, static_cast<Pixel>(value));
    }
}

// The part of `dst` that shows `cut`, a part of `whole` mapped onto `dst`.
Rect ScaleCut(Rect const& dst, Rect const& whole, Rect const& cut)
{
    // Maps one edge linearly from whole to dst, computing in 64 bits so the product cannot
    // overflow. With dst x=0 width 200, whole x=0 width 100 and c=50, the result is 0 + 50*200/100
    // = 100.
    auto map = [](int d, int dLen, int w, int wLen, int c) {
        return int(d + (long long)(c - w) * dLen / wLen);
    };
    int const left = map(dst.x, dst.width, whole.x, whole.width, cut.x);
    int const right = map(dst.x, dst.width, whole.x, whole.width, cut.Right());
    int const top = map(dst.y, dst.height, whole.y, whole.height, cut.y);
    int const bottom = map(dst.y, dst.height, whole.y, whole.height, cut.Bottom());
    return Rect{left, top, right - left, bottom - top};
}

} // namespace

// The target may be null; each method checks for that and then does nothing.
DrawingContext::DrawingContext(Surface* target) : m_target(target) {}

Rect DrawingContext::GetRect() const
{
    return m_target ? m_target->GetRect() : Rect{};
}

void DrawingContext::SetClip(Rect const& clip)
{
    m_clip = clip;
    // The clip is stored as given and intersected with the target's rectangle at each draw, so it
    // may reach outside the target.
    m_hasClip = true;
}

void DrawingContext::ClearClip()
{
    m_hasClip = false;
}

Rect DrawingContext::GetClip() const
{
    return m_hasClip ? m_clip : GetRect();
}

void DrawingContext::UseChangedBlit(bool on)
{
    m_changedOnly = on;
    // Forgetting the last blit makes the next blit draw every row after the shortcut is turned
    // back on.
    if (!on)
        m_last.valid = false;
}

bool DrawingContext::Blit(Rect const& dst, SurfaceChain const* chain, Rect const& srcRect, PixelFormatConverter* converter)
{
    // A null chain fails like a null surface. Otherwise the chain's current surface is drawn.
    return chain && Blit(dst, chain->GetCurrent(), srcRect, converter);
}

bool DrawingContext::Blit(Rect const& dst, Surface const* src, Rect const& srcRect, PixelFormatConverter* converter)
{
    if (!m_target || !src || dst.IsEmpty() || srcRect.IsEmpty())
        return false;
    if (!PixelFormatConverter::CanConvert(src->GetPixelFormat(), m_target->GetPixelFormat()))
        return false;

    // A source rectangle reaching outside the source draws only the part
    // that exists, at the place it would have had.
    Rect const cut = srcRect.Intersected(src->GetRect());
    if (cut.IsEmpty())
        return false;
    // For example, srcRect (-10,0,20,10) on a source at (0,0) gives cut (0,0,10,10). With dst
    // (0,0,40,10), target becomes (20,0,20,10), the right half.
    Rect const target = cut == srcRect ? dst : ScaleCut(dst, srcRect, cut);
    if (target.IsEmpty())
        return false;
    Rect const visible = target.Intersected(GetClip()).Intersected(m_target->GetRect());
    // A blit that is fully clipped away still counts as success.
    if (visible.IsEmpty())
        return true;

    // Drawing a surface into itself would read pixels already overwritten.
    std::unique_ptr<Surface> copy;
    if (src == m_target) {
        // The clone is read instead and is freed when Blit returns; a failed clone fails the blit.
        copy.reset(src->Clone());
        if (!copy)
            return false;
        src = copy.get();
    }

    std::uint8_t const* changed = nullptr;
    // With smoothing, or when drawing from a clone, every row is drawn and changed stays null.
    if (m_changedOnly && !m_smooth && !copy)
        changed = ChangedRows(*src, cut, target, visible);

    PixelFormatConverter* conv = converter ? converter : &m_ownConverter;
    // A converter passed by the caller takes precedence over the context's own.
    if (!conv->Convert(*src, cut, *m_target, target, visible, m_smooth, changed))
        return false;

    // The stored state describes the blit just made, and the next ChangedRows compares against it.
    if (m_changedOnly && !m_smooth && !copy) {
        m_last.valid = true;
        m_last.srcRect = cut;
        m_last.dst = target;
        m_last.visible = visible;
        m_last.format = src->GetPixelFormat();
        m_last.paletteVersion = src->GetPalette() ? src->GetPalette()->GetVersion() : 0;
        m_last.targetGeneration = m_target->GetGeneration();
    } else {
        m_last.valid = false;
    }
    return true;
}

std::uint8_t const* DrawingContext::ChangedRows(Surface const& src, Rect const& srcRect, Rect const& dst, Rect const& visible)
{
    std::size_t const rowBytes = std::size_t(srcRect.width) * BytesPerPixel(src.GetPixelFormat());
    std::size_t const bytes = rowBytes * std::size_t(srcRect.height);
    unsigned const paletteVersion = src.GetPalette() ? src.GetPalette()->GetVersion() : 0;
    // The target must still hold exactly what the last blit left there.
    bool const comparable = m_last.valid && m_last.srcRect == srcRect && m_last.dst == dst
        && m_last.visible == visible && m_last.format == src.GetPixelFormat()
        && m_last.paletteVersion == paletteVersion && m_last.targetGeneration == m_target->GetGeneration()
        && m_shadow.size() == bytes;

    // All rows are copied into the shadow when they are not comparable, so the next identical blit
    // has something to compare with.
    m_shadow.resize(bytes);
    // Every row starts as changed. A row is cleared only when the state is comparable and its
    // bytes equal the shadow.
    m_rowChanged.assign(std::size_t(srcRect.height), 1);
    std::size_t const offset = std::size_t(srcRect.x) * BytesPerPixel(src.GetPixelFormat());
    for (int r = 0; r < srcRect.height; ++r) {
        std::uint8_t const* row = src.Row(srcRect.y + r) + offset;
        std::uint8_t* shadow = m_shadow.data() + std::size_t(r) * rowBytes;
        if (comparable && std::memcmp(shadow, row, rowBytes) == 0)
            m_rowChanged[r] = 0;
        else
            std::memcpy(shadow, row, rowBytes);
    }
    // One byte per row of srcRect, valid until the next call.
    return m_rowChanged.data();
}

void DrawingContext::Fill(Rect const& rect, std::uint32_t rgb)
{
    if (!m_target)
        return;
    Rect const visible = rect.Intersected(GetClip()).Intersected(m_target->GetRect());
    if (visible.IsEmpty())
        return;
    // Converted once into the target's raw pixel value, through its palette when it has one.
    std::uint32_t const value = PixelFormatConverter::PixelFromRgb(m_target->GetPixelFormat(), rgb, m_target->GetPalette());
    switch (BytesPerPixel(m_target->GetPixelFormat())) {
    case 1: FillRows<std::uint8_t>(*m_target, visible, value); break;
    case 2: FillRows<std::uint16_t>(*m_target, visible, value); break;
    case 4: FillRows<std::uint32_t>(*m_target, visible, value); break;
    // Pixel sizes other than 1, 2 or 4 draw nothing and mark nothing changed.
    default: return;
    }
    // Only the visible part is marked as changed.
    m_target->MarkChanged(visible);
}

} // namespace Ondrel
