/*
 * Tests Ondrel::Display with a Qt widget behind a Window, or headless with a null window. The
 * tests cover the surface size and format Open picks from the widget and rotation, reopening, how
 * presenting turns the picture, what the widget then shows pixel for pixel, and which paints and
 * repaint regions presenting causes. They also cover suspending, the separate back surface,
 * CloseVideo and loading bitmaps in the display's format. Each test makes sure a QApplication
 * exists before it builds widgets.
 */
#include "platform/ondrel/Display.h"
#include "platform/ondrel/DrawingContext.h"
#include "platform/ondrel/Window.h"
#include "tools/testsupport/TestApplication.h"

#include <QApplication>
#include <QDir>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Ondrel::Test {

// Ondrel::Display is written in full: QApplication also declares a Display.
using QuintarTest::EnsureApplication;

namespace {

// Copies only `width` 16-bit pixels of each scan line, leaving out any row padding, so that whole
// pictures compare as nested vectors; the image must be 16 bits a pixel.
std::vector<std::vector<std::uint16_t>> Rows16(QImage const& image)
{
    std::vector<std::vector<std::uint16_t>> rows;
    for (int y = 0; y < image.height(); ++y) {
        auto const* line = reinterpret_cast<std::uint16_t const*>(image.constScanLine(y));
        rows.emplace_back(line, line + image.width());
    }
    return rows;
}

// A view that counts its own paints and, like the game view, draws into the
// display and refreshes it from inside its paint.
class CountingView : public QWidget {
public:
    // Null until a test sets it; from then on each paint fills the back surface green and
    // refreshes the display.
    Ondrel::Display* display = nullptr;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        if (display && display->IsOpen()) {
            DrawingContext(display->GetBackSurface()).Fill(display->GetBackSurface()->GetRect(), 0x00FF00);
            display->Refresh();
        }
    }
};

// A view of the given size with a display over it, turned but not opened.
struct ViewWithDisplay {
    // The order of the members matters: the window needs the view and the display needs the
    // window, and the display is destroyed first.
    CountingView view;
    Window window{&view};
    Ondrel::Display display{&window};

    ViewWithDisplay(QSize size, int rotation)
    {
        view.resize(size);
        display.SetRotation(rotation);
    }
};

class DisplayTest : public testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
};

} // namespace

// East and west swap width and height (a 40 x 30 widget gives 30 x 40). RotationNone and an
// unknown value such as 9 act as north, and north is the default.
TEST_F(DisplayTest, OpenTakesTheWidgetSizeTurnedByTheRotation)
{
    QWidget view;
    view.resize(40, 30);
    Window window(&view);
    struct Case {
        int rotation;
        int width, height;
    };
    for (Case c : {Case{RotationNorth, 40, 30}, Case{RotationEast, 30, 40}, Case{RotationSouth, 40, 30},
             Case{RotationWest, 30, 40}, Case{RotationNone, 40, 30}, Case{9, 40, 30}}) {
        Ondrel::Display display(&window);
        display.SetRotation(c.rotation);
        ASSERT_TRUE(display.Open());
        EXPECT_EQ(display.GetPrimarySurface()->GetRect(), (Rect{0, 0, c.width, c.height})) << c.rotation;
        EXPECT_EQ(display.GetPixelFormat(), PixelFormatRGB565);
    }
    EXPECT_EQ(Ondrel::Display(&window).GetRotation(), RotationNorth);

    // Without a window there is no widget to measure, so Open falls back to 240 x 320.
    Ondrel::Display headless(nullptr);
    ASSERT_TRUE(headless.Open());
    EXPECT_EQ(headless.GetPrimarySurface()->GetRect(), (Rect{0, 0, 240, 320}));
}

// Reopening at the same size and format keeps the very same primary surface. Reopening in another
// format rebuilds it, and from then on PixelFormatNone in CreateSurface means that format.
TEST_F(DisplayTest, ReopeningKeepsOrRebuildsTheSurfaces)
{
    Ondrel::Display display(nullptr);
    ASSERT_TRUE(display.Open(8, 6));
    Surface* first = display.GetPrimarySurface();
    EXPECT_TRUE(display.Open(0, 0, PixelFormatNone));  // what the modules' video classes call
    EXPECT_TRUE(display.Open(8, 6, PixelFormatRGB565));
    EXPECT_EQ(display.GetPrimarySurface(), first);

    ASSERT_TRUE(display.Open(8, 6, PixelFormatXRGB8888));
    EXPECT_EQ(display.GetPrimarySurface()->GetPixelFormat(), PixelFormatXRGB8888);
    std::unique_ptr<Surface> s(display.CreateSurface(3, 3, PixelFormatNone));
    EXPECT_EQ(s->GetPixelFormat(), PixelFormatXRGB8888);
    // Packed rows give exactly 500 x 2 = 1000 bytes a row, without padding.
    std::unique_ptr<Surface> frame(display.CreateSurface(500, 160, PixelFormatRGB565, SurfaceFlagPackedRows));
    EXPECT_EQ(frame->Lock(LockReadWrite).pitch, 1000);
    EXPECT_EQ(display.CreateSurface(0, 3, PixelFormatNone), nullptr);

    // A palettised display and a negative size are refused.
    EXPECT_FALSE(display.Open(8, 6, PixelFormatPalette8));
    EXPECT_FALSE(display.Open(-1, 6));
    display.Close();
    EXPECT_FALSE(display.IsOpen());
    EXPECT_EQ(display.GetBackSurface(), nullptr);
    // Refresh and CloseVideo on a closed display must do nothing and must not crash.
    display.Refresh();  // closed: nothing happens
    display.CloseVideo();
}

// Pixels 1 to 6 are laid out as a 3 x 2 picture. East reads each column from the bottom up, so the
// first row is {4, 1}; west reads the columns right to left from the top, so the first row is {3,
// 6}; south reverses both directions.
TEST_F(DisplayTest, PresentTurnsThePicture)
{
    using Rows = std::vector<std::vector<std::uint16_t>>;
    struct Case {
        int rotation;
        Rows expected;
    };
    Case const cases[] = {
        {RotationNorth, {{1, 2, 3}, {4, 5, 6}}},
        {RotationEast, {{4, 1}, {5, 2}, {6, 3}}},
        {RotationSouth, {{6, 5, 4}, {3, 2, 1}}},
        {RotationWest, {{3, 6}, {2, 5}, {1, 4}}},
        {RotationNone, {{1, 2, 3}, {4, 5, 6}}},
    };
    for (Case const& c : cases) {
        Ondrel::Display display(nullptr);
        display.SetRotation(c.rotation);
        ASSERT_TRUE(display.Open(3, 2));
        Surface* s = display.GetBackSurface();
        // i / 3 is the row and i % 3 the column, so the rows hold {1, 2, 3} and {4, 5, 6}.
        for (int i = 0; i < 6; ++i)
            reinterpret_cast<std::uint16_t*>(s->Row(i / 3))[i % 3] = std::uint16_t(i + 1);
        display.Refresh();
        EXPECT_EQ(Rows16(display.GetPresentedImage()), c.expected) << "rotation " << c.rotation;
    }
}

// What the widget shows, pixel for pixel, for each surface format (rows
// padded to the pitch), a turned picture, and a widget that grew since the
// display opened (the picture fitted, its pixels kept square).
TEST_F(DisplayTest, TheWidgetShowsThePresentedPicture)
{
    // The expected colours are fully opaque, to match the grabbed image; Own marks a pixel the
    // test does not check.
    constexpr QRgb R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000, Y = 0xFFFFFF00;
    constexpr QRgb Own = 0;  // the widget's own painting, beside the picture
    struct Case {
        char const* name;
        PixelFormat format;
        int rotation;
        QSize surface;
        QSize widget;
        std::vector<QRgb> source;  // row by row
        std::vector<std::vector<QRgb>> shown;
    };
    // In the grown widget a 2 x 1 picture fits 6 x 2 at a scale of min(6 / 2, 2 / 1) = 2. The
    // picture becomes 4 x 2 with one column to spare on each side, and each source pixel covers 2
    // x 2.
    Case const cases[] = {
        {"RGB565 turned east", PixelFormatRGB565, RotationEast, {3, 2}, {2, 3}, {R, G, B, W, K, Y},
            {{W, R}, {K, G}, {Y, B}}},
        {"32-bit", PixelFormatXRGB8888, RotationNorth, {5, 2}, {5, 2}, {R, G, B, W, K, Y, K, W, B, G},
            {{R, G, B, W, K}, {Y, K, W, B, G}}},
        {"32-bit turned west", PixelFormatXRGB8888, RotationWest, {3, 2}, {2, 3}, {R, G, B, W, K, Y},
            {{B, Y}, {G, K}, {R, W}}},
        {"RGB565 in a grown widget", PixelFormatRGB565, RotationNorth, {2, 1}, {6, 2}, {R, B},
            {{Own, R, R, B, B, Own}, {Own, R, R, B, B, Own}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ViewWithDisplay made(c.widget, c.rotation);
        CountingView& view = made.view;
        Ondrel::Display& display = made.display;
        ASSERT_TRUE(display.Open(c.surface.width(), c.surface.height(), c.format));
        DrawingContext context(display.GetBackSurface());
        for (int i = 0; i < int(c.source.size()); ++i)
            context.Fill(Rect{i % c.surface.width(), i / c.surface.width(), 1, 1}, c.source[i] & 0xFFFFFF);
        display.Refresh();

        // The grab is converted to 32-bit so that each pixel compares directly with a QRgb.
        QImage const shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), c.widget);
        for (int y = 0; y < c.widget.height(); ++y)
            for (int x = 0; x < c.widget.width(); ++x) {
                if (c.shown[y][x] != Own) {
                    EXPECT_EQ(shown.pixel(x, y), c.shown[y][x]) << x << "," << y;
                }
            }
    }
}

// Presenting repaints the widget without calling the view's paintEvent, so the count stays the
// same after Refresh. A Refresh followed by the window's own Refresh must still give the view
// exactly one paint.
TEST_F(DisplayTest, PresentPaintsDoNotRunTheViewsPaintButItsOwnRefreshDoes)
{
    CountingView view;
    view.resize(4, 4);
    Window window(&view);
    Ondrel::Display display(&window);
    view.display = &display;
    ASSERT_TRUE(display.Open());
    view.show();
    // Events are run twice so that anything posted while handling the first round gets handled as
    // well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    // The view's paint drew green and refreshed: the picture is in place.
    int const paintsAfterShow = view.paints;
    ASSERT_GE(paintsAfterShow, 1);
    EXPECT_EQ(view.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(1, 1), 0xFF00FF00u);

    int const before = view.paints;
    // The red fill is presented through Refresh alone, so no paint of the view may follow.
    DrawingContext(display.GetBackSurface()).Fill({0, 0, 4, 4}, 0xFF0000);
    display.Refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.paints, before);

    display.Refresh();
    window.Refresh();  // the view's own request must not be swallowed by a pending present
    QCoreApplication::processEvents();
    EXPECT_EQ(view.paints, before + 1);
}

// Presenting repaints only what was drawn since the last present: the
// rectangle of a fill or blit, nothing when nothing was drawn; the whole
// widget when the picture is turned or shown at another size, and when a
// whole surface is new.
TEST_F(DisplayTest, PresentingRepaintsOnlyWhatWasDrawn)
{
    // Sees the paints before the display does (installed after it).
    struct PaintRegions : QObject {
        // One entry for each paint the view gets, holding the region that paint covers.
        std::vector<QRegion> regions;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                regions.push_back(static_cast<QPaintEvent*>(event)->region());
            // Returning false passes the paint on, so the widget and the display still handle it.
            return false;
        }
    };
    // A zeroed 4 x 2 tile; the blit cases copy it to (3, 5).
    std::unique_ptr<Surface> tile(Surface::Create(4, 2, PixelFormatRGB565));
    enum Drawing { Nothing, Fill, Blit, SameBlitAgain, BlitWithItsLowerRowChanged };
    struct Case {
        char const* name;
        int rotation;
        QSize widget;
        QSize picture;      // 0 x 0: the widget's size
        Drawing drawing;    // at (3, 5), 4 x 2, after the first present
        QRegion expected;   // empty: no paint
    };
    // Flipping pixel 2 of the tile's row 1 changes only target row 5 + 1 = 6, hence QRegion(3, 6,
    // 4, 1). A turned picture or one shown at another size repaints the whole widget, 16 x 12 or
    // 32 x 24.
    Case const cases[] = {
        {"a fill", RotationNorth, {16, 12}, {0, 0}, Fill, QRegion(3, 5, 4, 2)},
        {"a blit", RotationNorth, {16, 12}, {0, 0}, Blit, QRegion(3, 5, 4, 2)},
        {"nothing drawn", RotationNorth, {16, 12}, {0, 0}, Nothing, QRegion()},
        {"a blit of rows that did not change", RotationNorth, {16, 12}, {0, 0}, SameBlitAgain, QRegion()},
        {"a blit with one row changed", RotationNorth, {16, 12}, {0, 0}, BlitWithItsLowerRowChanged, QRegion(3, 6, 4, 1)},
        {"turned", RotationSouth, {16, 12}, {0, 0}, Fill, QRegion(0, 0, 16, 12)},
        {"turned, nothing drawn", RotationEast, {12, 16}, {0, 0}, Nothing, QRegion()},
        {"a widget that grew", RotationNorth, {32, 24}, {16, 12}, Fill, QRegion(0, 0, 32, 24)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ViewWithDisplay made(c.widget, c.rotation);
        CountingView& view = made.view;
        Ondrel::Display& display = made.display;
        // A 0 x 0 picture opens at the widget's size.
        ASSERT_TRUE(display.Open(c.picture.width(), c.picture.height()));
        DrawingContext context(display.GetBackSurface());
        // The cases below expect a blit to count only the rows that differ from the tile's last
        // blit as drawn.
        context.UseChangedBlit(true);
        Rect const at{3, 5, 4, 2};
        // This first blit gives the repeat-blit cases an earlier blit of the same tile to compare
        // against.
        if (c.drawing == SameBlitAgain || c.drawing == BlitWithItsLowerRowChanged)
            context.Blit(at, tile.get(), tile->GetRect(), nullptr);
        view.show();
        display.Refresh();  // the new surface, whole
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        // The filter is installed after the first present has been handled, so it records only the
        // paints of the present under test.
        PaintRegions seen;
        view.installEventFilter(&seen);
        // Inverting every bit of one pixel in the tile's lower row makes exactly that row differ.
        if (c.drawing == BlitWithItsLowerRowChanged)
            reinterpret_cast<std::uint16_t*>(tile->Row(1))[2] ^= 0xFFFF;
        if (c.drawing == Fill)
            context.Fill(at, 0xFF0000);
        else if (c.drawing != Nothing)
            context.Blit(at, tile.get(), tile->GetRect(), nullptr);
        display.Refresh();
        QCoreApplication::processEvents();
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(seen.regions.empty());
        } else {
            // The drawing must bring exactly one paint, not several smaller ones.
            ASSERT_EQ(seen.regions.size(), 1u);
            EXPECT_EQ(seen.regions[0], c.expected);
        }
        // Removed before `seen` goes out of scope at the end of the loop body, while the view
        // stays alive until the same point.
        view.removeEventFilter(&seen);
    }
}

// While suspended, Refresh presents nothing, so the presented image stays null.
TEST_F(DisplayTest, SuspendBackSurfaceAndCloseVideo)
{
    Ondrel::Display display(nullptr);
    display.SetRotation(RotationSouth);
    ASSERT_TRUE(display.Open(2, 1));
    display.Suspend();
    EXPECT_TRUE(display.IsSuspended());
    display.Refresh();
    EXPECT_TRUE(display.GetPresentedImage().isNull());
    display.Resume();

    // With a separate back surface, drawing leaves the primary surface untouched until Refresh
    // copies it across. Turned south, the 2 x 1 row {0xFFFF, 0} is presented as {0, 0xFFFF}; white
    // 0xFFFFFF is 0xFFFF in RGB565.
    display.UseBackSurface(true);
    Surface* back = display.GetBackSurface();
    ASSERT_NE(back, display.GetPrimarySurface());
    DrawingContext(back).Fill({0, 0, 1, 1}, 0xFFFFFF);
    EXPECT_EQ(reinterpret_cast<std::uint16_t*>(display.GetPrimarySurface()->Row(0))[0], 0);
    display.Refresh();
    EXPECT_EQ(reinterpret_cast<std::uint16_t*>(display.GetPrimarySurface()->Row(0))[0], 0xFFFF);
    EXPECT_EQ(Rows16(display.GetPresentedImage()), (std::vector<std::vector<std::uint16_t>>{{0, 0xFFFF}}));

    // CloseVideo clears the back surface and the presented picture to zero.
    display.CloseVideo();
    EXPECT_EQ(reinterpret_cast<std::uint16_t*>(back->Row(0))[0], 0);
    EXPECT_EQ(Rows16(display.GetPresentedImage()), (std::vector<std::vector<std::uint16_t>>{{0, 0}}));

    // Without a back surface, drawing goes straight to the primary surface.
    display.UseBackSurface(false);
    EXPECT_EQ(display.GetBackSurface(), display.GetPrimarySurface());
}

// Loaded bitmaps take the display's RGB565. 0x989C98 becomes 10011 100111 10011 = 0x9CF3, 0xFF8000
// becomes 11111 100000 00000 = 0xFC00, and the palette's pure green becomes 0x07E0.
TEST_F(DisplayTest, LoadsBitmapsInTheDisplayFormat)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage truecolour(2, 1, QImage::Format_RGB32);
    truecolour.setPixel(0, 0, qRgb(0x98, 0x9C, 0x98));
    truecolour.setPixel(1, 0, qRgb(0xFF, 0x80, 0x00));
    QString const truePath = dir.filePath("true.bmp");
    ASSERT_TRUE(truecolour.save(truePath, "BMP"));

    QImage indexed(1, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0xFF, 0)});
    indexed.setPixel(0, 0, 0);
    QString const indexedPath = dir.filePath("indexed.bmp");
    ASSERT_TRUE(indexed.save(indexedPath, "BMP"));

    Ondrel::Display display(nullptr);
    ASSERT_TRUE(display.Open(4, 4));
    std::unique_ptr<Surface> a(display.LoadBitmapFile(truePath));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetPixelFormat(), PixelFormatRGB565);
    EXPECT_EQ(reinterpret_cast<std::uint16_t*>(a->Row(0))[0], 0x9CF3);
    EXPECT_EQ(reinterpret_cast<std::uint16_t*>(a->Row(0))[1], 0xFC00);
    std::unique_ptr<Surface> b(display.LoadBitmapFile(indexedPath));
    ASSERT_TRUE(b);
    EXPECT_EQ(reinterpret_cast<std::uint16_t*>(b->Row(0))[0], 0x07E0);

    // A missing file, an empty path and an unknown resource all give null.
    EXPECT_EQ(display.LoadBitmapFile(dir.filePath("missing.bmp")), nullptr);
    EXPECT_EQ(display.LoadBitmapFile(QString()), nullptr);
    EXPECT_EQ(display.LoadBitmapResource(":/nothing/here", 166), nullptr);
    // A resource root may also be a folder on disk.
    ASSERT_TRUE(QFile::copy(truePath, dir.filePath("166.bmp")));
    // Resource 166 is found as 166.bmp directly in the root folder.
    std::unique_ptr<Surface> c(display.LoadBitmapResource(dir.path(), 166));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetWidth(), 2);
}

} // namespace Ondrel::Test
