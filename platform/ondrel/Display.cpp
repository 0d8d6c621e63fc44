/*
 * Holds a primary surface in memory, and optionally a back surface, and shows the primary in the
 * window's widget. Refresh copies the back surface into the primary when one is used, then Present
 * takes the primary's changed area. Present turns the picture into m_turned when a rotation is
 * set, keeps the result in m_presented and asks the Painter for a widget update. The Painter's
 * event filter catches the widget's paints and draws m_presented, running the widget's own
 * painting first unless the paint was only for the picture. Open must succeed before Refresh or
 * CloseVideo draw anything. Loaded bitmaps are converted into surfaces in the display's format.
 */
#include "platform/ondrel/Display.h"

#include "platform/ondrel/Window.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <cstring>

namespace Ondrel {

namespace {

// Used by Open when it is given a width or height of 0 and the window reports no client size. The
// two are swapped for east and west rotations.
constexpr int FallbackWidth = 240;
constexpr int FallbackHeight = 320;

// Turns `src` clockwise by quarter turns into `dst` (already the turned size).
template <class Pixel>
void Turn(QImage const& src, QImage& dst, int quarterTurns)
{
    // Reads the source through its scanlines, so dst must already have the transposed size for 1
    // and 3 turns and the same size for 2. Pixel must match both images' bytes per pixel. For one
    // turn of a 4x2 source (w=4, h=2), dst is 2x4 and out(0,0) reads in(0,1), so the bottom-left
    // pixel becomes the top-left.
    int const w = src.width(), h = src.height();
    for (int y = 0; y < dst.height(); ++y) {
        auto* out = reinterpret_cast<Pixel*>(dst.scanLine(y));
        switch (quarterTurns) {
        case 1:  // out(x, y) = in(y, h - 1 - x)
            for (int x = 0; x < dst.width(); ++x)
                out[x] = reinterpret_cast<Pixel const*>(src.constScanLine(h - 1 - x))[y];
            break;
        case 2: {
            // Half a turn reverses both the order of the rows and each row.
            auto const* in = reinterpret_cast<Pixel const*>(src.constScanLine(h - 1 - y));
            for (int x = 0; x < dst.width(); ++x)
                out[x] = in[w - 1 - x];
            break;
        }
        case 3:  // out(x, y) = in(w - 1 - y, x)
            for (int x = 0; x < dst.width(); ++x)
                out[x] = reinterpret_cast<Pixel const*>(src.constScanLine(x))[w - 1 - y];
            break;
        }
    }
}

} // namespace

// Paints the presented picture in the widget. A paint that the display asked
// for shows only the picture; any other paint (an expose, the view's own
// update through Window::Refresh) first lets the widget paint itself, so
// the view's painting logic runs as before, and the picture goes on top.
class Display::Painter : public QObject {
public:
    // The filter is installed only when there is a widget. QPointer makes a destroyed widget read
    // as null, so later requests do nothing.
    Painter(Display& display, QWidget* widget) : m_display(display), m_widget(widget)
    {
        if (widget)
            widget->installEventFilter(this);
    }

    bool InWidgetPaint() const { return m_inWidgetPaint; }

    // Asks for a paint of the part of the picture that changed (in the
    // picture's coordinates); the whole widget when the picture is shown
    // at another size.
    void RequestPresent(QRect const& changed)
    {
        if (!m_widget || m_inWidgetPaint || changed.isEmpty())
            return;  // painted right after the widget's own painting, or nothing new
        // Marks the next paint as one the display asked for, so eventFilter can skip the widget's
        // own painting.
        m_presentPending = true;
        // The changed rectangle is in the picture's coordinates, which match the widget's only
        // when both have the same size.
        if (m_display.m_presented.size() == m_widget->size())
            m_widget->update(changed);
        else
            m_widget->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // All other events, and paints of any other object, pass through unchanged.
        if (watched != m_widget.data() || event->type() != QEvent::Paint)
            return false;
        Window* window = m_display.m_window;
        // TakeRefreshRequest is called on every paint, so the view's request is used up here. When
        // the view wanted a paint, the widget paints too, even if a present was pending.
        bool const viewWanted = window && window->TakeRefreshRequest();
        bool const presentOnly = m_presentPending && !viewWanted;
        // The pending flag covers only this one paint.
        m_presentPending = false;
        if (!presentOnly) {
            // While this flag is set, RequestPresent queues nothing, because PaintPicture below
            // draws whatever the widget's paintEvent presented.
            m_inWidgetPaint = true;
            // Calls the widget's handler directly, so the filter is not entered again. Returning
            // true below keeps Qt from delivering the same paint a second time.
            static_cast<QObject*>(m_widget.data())->event(event);
            m_inWidgetPaint = false;
        }
        PaintPicture();
        return true;
    }

private:
    void PaintPicture()
    {
        QImage const& image = m_display.m_presented;
        // A closed display draws nothing, so after Close only the widget's own painting shows.
        if (image.isNull() || !m_display.IsOpen())
            return;
        QPainter painter(m_widget.data());
        QSize const area = m_widget->size();
        if (image.size() == area) {
            painter.drawImage(0, 0, image);
            return;
        }
        // A widget resized since the display opened: fit, keeping the shape.
        QSize const fitted = image.size().scaled(area, Qt::KeepAspectRatio);
        // For example, a 240x320 picture in a 480x480 widget scales to 360x480 and is placed at
        // (60, 0).
        QRect const target(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, image);
    }

    Display& m_display;
    QPointer<QWidget> m_widget;
    bool m_presentPending = false;
    bool m_inWidgetPaint = false;
};

Display::Display(Window* window) : m_window(window)
{
    // The widget is fixed here, so a Display made with a null window never paints.
    m_painter = std::make_unique<Painter>(*this, window ? window->GetWidget() : nullptr);
}

Display::~Display()
{
    Close();
}

bool Display::Open(int width, int height, PixelFormat format)
{
    if (format != PixelFormatNone && format != PixelFormatRGB565 && format != PixelFormatXRGB8888)
        return false;
    if (width < 0 || height < 0)
        return false;
    // An open 240x320 RGB565 display reopened with (0, 320, None) returns true and is unchanged;
    // reopened with (320, 240, None) it closes and is rebuilt.
    if (IsOpen()) {
        bool const same = (width == 0 || width == m_primary->GetWidth()) && (height == 0 || height == m_primary->GetHeight())
            && (format == PixelFormatNone || format == m_format);
        if (same)
            return true;
        Close();
    }
    if (format != PixelFormatNone)
        m_format = format;

    // The surface takes the client size. For east and west it takes the transposed size, so the
    // turned picture matches the widget.
    if (width == 0 || height == 0) {
        Rect const client = m_window ? m_window->GetClientRect() : Rect{};
        width = client.width > 0 ? client.width : FallbackWidth;
        height = client.height > 0 ? client.height : FallbackHeight;
        if (m_rotation == RotationEast || m_rotation == RotationWest)
            std::swap(width, height);
    }
    // The unique_ptr takes over the surface that Create returns. A null result leaves the display
    // closed.
    m_primary.reset(Surface::Create(width, height, m_format));
    if (!m_primary)
        return false;
    if (m_useBack) {
        // The back surface is a clone of the primary, with the same size and format. When the
        // clone fails, the primary is dropped too, so Open gives both surfaces or neither.
        m_back.reset(m_primary->Clone());
        if (!m_back) {
            m_primary.reset();
            return false;
        }
    }
    return true;
}

void Display::Close()
{
    // m_presented is released before the primary because it may share the primary's memory (see
    // Present).
    m_presented = QImage();
    m_turned = QImage();
    m_back.reset();
    m_primary.reset();
    // Asks the view to repaint, so the widget stops showing the picture; PaintPicture draws
    // nothing while the display is closed.
    if (m_window)
        m_window->Refresh();
}

void Display::SetRotation(int rotation)
{
    // Out-of-range values become RotationNone, which Present treats as north.
    m_rotation = (rotation >= RotationNorth && rotation <= RotationWest) ? rotation : RotationNone;
}

void Display::UseBackSurface(bool use)
{
    m_useBack = use;
    // On a closed display only the flag is stored, and the next Open creates the back surface.
    if (!IsOpen())
        return;
    if (use && !m_back)
        m_back.reset(m_primary->Clone());
    else if (!use)
        m_back.reset();
}

Surface* Display::GetBackSurface() const
{
    return m_back ? m_back.get() : m_primary.get();
}

Surface* Display::CreateSurface(int width, int height, PixelFormat format, SurfaceFlags flags)
{
    return Surface::Create(width, height, format == PixelFormatNone ? m_format : format, flags);
}

void Display::CloseVideo()
{
    if (!IsOpen())
        return;
    // Both surfaces are cleared. Then Present runs at once, which also happens while the display
    // is suspended, unlike with Refresh.
    for (Surface* s : {m_primary.get(), m_back.get()}) {
        if (!s)
            continue;
        for (int y = 0; y < s->GetHeight(); ++y)
            std::memset(s->Row(y), 0, std::size_t(s->GetWidth()) * BytesPerPixel(s->GetPixelFormat()));
        s->MarkChanged();
    }
    Present();
}

void Display::Refresh()
{
    // Present reads the primary, so it needs an open display.
    if (!IsOpen() || m_suspended)
        return;
    if (m_back) {
        // The row size uses the display's format, which is valid because the back surface is
        // always a clone of the primary.
        std::size_t const rowBytes = std::size_t(m_back->GetWidth()) * BytesPerPixel(m_format);
        for (int y = 0; y < m_back->GetHeight(); ++y)
            std::memcpy(m_primary->Row(y), m_back->Row(y), rowBytes);
        // Marked after the copy, so the TakeChangedArea call in Present reports the copied rows.
        m_primary->MarkChanged();
    }
    Present();
}

void Display::Present()
{
    // Taken on every present, so each present reports only what was drawn since the previous one.
    Rect const changed = m_primary->TakeChangedArea();
    QImage const picture = m_primary->AsImage();
    // RotationNone counts as no turn; north, east, south and west are 0 to 3 clockwise quarter
    // turns.
    int const turns = m_rotation == RotationNone ? 0 : m_rotation;
    if (turns == 0) {
        m_presented = picture;  // shares the surface's memory
        m_painter->RequestPresent(QRect(changed.x, changed.y, changed.width, changed.height));
        return;
    }
    // An unchanged picture is not turned again once one has been presented. The first present
    // after Open always turns the picture.
    if (changed.IsEmpty() && !m_presented.isNull())
        return;
    QSize const size = (turns == 2) ? picture.size() : picture.size().transposed();
    // m_turned is reused and is made again only when its size or format changes, for example after
    // a reopen at another size.
    if (m_turned.size() != size || m_turned.format() != picture.format())
        m_turned = QImage(size, picture.format());
    // The pixel width chooses the Turn instance: 16-bit for RGB565 and 32-bit otherwise, which
    // covers both formats that Open creates.
    if (m_format == PixelFormatRGB565)
        Turn<std::uint16_t>(picture, m_turned, turns);
    else
        Turn<std::uint32_t>(picture, m_turned, turns);
    m_presented = m_turned;
    // The turned picture is made anew whole.
    m_painter->RequestPresent(m_presented.rect());
}

Surface* Display::SurfaceFromImage(QImage const& loaded)
{
    if (loaded.isNull())
        return nullptr;
    // Every loaded image, including 8-bit ones, is first brought to 32-bit RGB, so one conversion
    // path serves all files.
    QImage const image = loaded.convertToFormat(QImage::Format_RGB32);
    Surface* surface = Surface::Create(image.width(), image.height(), m_format);
    if (!surface)
        return nullptr;
    for (int y = 0; y < image.height(); ++y) {
        auto const* in = reinterpret_cast<QRgb const*>(image.constScanLine(y));
        if (m_format == PixelFormatRGB565) {
            auto* out = reinterpret_cast<std::uint16_t*>(surface->Row(y));
            for (int x = 0; x < image.width(); ++x)
                out[x] = Rgb888To565(in[x]);
        } else {
            auto* out = reinterpret_cast<std::uint32_t*>(surface->Row(y));
            for (int x = 0; x < image.width(); ++x)
                out[x] = in[x] & 0xFFFFFFu;
        }
    }
    return surface;
}

Surface* Display::LoadBitmapFile(QString const& fileName)
{
    if (fileName.isEmpty())
        return nullptr;
    // QImage chooses the decoder. A file it cannot read gives a null image and so a null surface.
    return SurfaceFromImage(QImage(fileName));
}

Surface* Display::LoadBitmapResource(QString const& resourceRoot, int id)
{
    // .bmp is tried before .png. For root ":/R" and id 7, the paths tried are ":/R/7.bmp" and then
    // ":/R/7.png".
    for (char const* suffix : {".bmp", ".png"}) {
        QImage image(QStringLiteral("%1/%2%3").arg(resourceRoot).arg(id).arg(QLatin1String(suffix)));
        if (!image.isNull())
            return SurfaceFromImage(image);
    }
    return nullptr;
}

} // namespace Ondrel
