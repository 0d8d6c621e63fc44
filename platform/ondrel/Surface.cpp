/*
 * Owns the pixel memory of a Surface and hands out row addresses, locks, clones and QImage views
 * over it. Create checks the size, pads each row to 16 bytes unless packed rows are asked for,
 * zeroes the memory and passes it to the private constructor, which keeps it until the destructor
 * frees it with std::free, the match for aligned_alloc. Write locks and unlocks mark the whole
 * surface as changed, so the next present repaints all of it.
 */
#include "platform/ondrel/Surface.h"

#include "platform/ondrel/DrawingContext.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace Ondrel {

namespace {

// Rows are padded to a multiple of this many bytes, and the allocation is aligned to it.
constexpr int RowAlignment = 16;

// aligned_alloc needs a size that is a whole multiple of the alignment, so the size is rounded up
// (1000 bytes becomes 1008); the result is null when memory runs out.
std::uint8_t* AllocatePixels(std::size_t bytes)
{
    // Aligned so that 32-bit rows and QImage wrapping are always legal.
    void* p = std::aligned_alloc(RowAlignment, (bytes + RowAlignment - 1) / RowAlignment * RowAlignment);
    return static_cast<std::uint8_t*>(p);
}

} // namespace

// Takes over `pixels`. The changed area starts as the whole surface so that the first present
// shows all of it; only 8-bit surfaces get a palette.
Surface::Surface(int width, int height, int pitch, PixelFormat format, std::uint8_t* pixels)
    : m_width(width), m_height(height), m_pitch(pitch), m_format(format), m_pixels(pixels),
      m_changedArea{0, 0, width, height}
{
    if (format == PixelFormatPalette8)
        m_palette = std::make_unique<Palette>();
}

Surface::~Surface()
{
    std::free(m_pixels);
}

Surface* Surface::Create(int width, int height, PixelFormat format, SurfaceFlags flags)
{
    int const bytesPerPixel = BytesPerPixel(format);
    // Example: width 500 in RGB565 gives 1000 bytes a row, left as it is with packed rows and
    // rounded up to 1008 without them.
    if (width <= 0 || height <= 0 || bytesPerPixel == 0)
        return nullptr;
    // Pitch and total size must fit an int pitch and the address space.
    long long pitch = (long long)width * bytesPerPixel;
    if (!(flags & SurfaceFlagPackedRows))
        pitch = (pitch + RowAlignment - 1) / RowAlignment * RowAlignment;
    // The pitch must fit an int, and the whole picture may be at most 2^31 bytes.
    if (pitch > std::numeric_limits<int>::max() || (unsigned long long)pitch * height > (1ull << 31))
        return nullptr;
    std::size_t const bytes = std::size_t(pitch) * std::size_t(height);
    std::uint8_t* pixels = AllocatePixels(bytes);
    if (!pixels)
        return nullptr;
    // Every byte starts at zero: black for the RGB formats, index 0 for 8-bit surfaces.
    std::memset(pixels, 0, bytes);
    return new (std::nothrow) Surface(width, height, int(pitch), format, pixels);
}

// The flags are not read. The copy keeps the same pitch and copies the row padding too, since it
// copies pitch times height bytes.
Surface* Surface::Clone(CloneFlags) const
{
    std::size_t const bytes = std::size_t(m_pitch) * std::size_t(m_height);
    std::uint8_t* pixels = AllocatePixels(bytes);
    if (!pixels)
        return nullptr;
    std::memcpy(pixels, m_pixels, bytes);
    Surface* copy = new (std::nothrow) Surface(m_width, m_height, m_pitch, m_format, pixels);
    if (!copy) {
        std::free(pixels);
        return nullptr;
    }
    // The constructor has already made a palette for an 8-bit copy; the colours are copied into
    // it.
    if (m_palette)
        *copy->m_palette = *m_palette;
    return copy;
}

LockInfo Surface::Lock(LockFlags flags)
{
    return Lock(0, 0, flags);
}

LockInfo Surface::Lock(int x, int y, LockFlags flags)
{
    // A lock outside the surface gives null pixels and is not counted.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return LockInfo{nullptr, m_pitch};
    ++m_lockCount;
    if (flags & LockWrite)
        MarkChanged();
    return LockInfo{Row(y) + std::ptrdiff_t(x) * BytesPerPixel(m_format), m_pitch};
}

void Surface::Unlock(LockFlags flags)
{
    // The count never drops below zero, even for an Unlock without a Lock.
    if (m_lockCount > 0)
        --m_lockCount;
    // The pixels may have been written while locked.
    if (flags & LockWrite)
        MarkChanged();
}

DrawingContext* Surface::CreateDrawingContext()
{
    return new DrawingContext(this);
}

QImage Surface::AsImage() const
{
    switch (m_format) {
    case PixelFormatRGB565:
        return QImage(m_pixels, m_width, m_height, m_pitch, QImage::Format_RGB16);
    case PixelFormatXRGB8888:
        return QImage(m_pixels, m_width, m_height, m_pitch, QImage::Format_RGB32);
    // Palette entries carry no alpha, so each colour is made opaque for the colour table; formats
    // not listed here give a null QImage.
    case PixelFormatPalette8: {
        QImage image(m_pixels, m_width, m_height, m_pitch, QImage::Format_Indexed8);
        QList<QRgb> colours(Palette::Size);
        for (int i = 0; i < Palette::Size; ++i)
            colours[i] = 0xFF000000u | m_palette->Get(i).ToRgb();
        image.setColorTable(colours);
        return image;
    }
    default:
        return QImage();
    }
}

} // namespace Ondrel
