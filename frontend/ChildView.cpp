/*
 * Each paint first carries out a pending engine shutdown and applies settings, then, only while
 * the application is in front, draws the background, the module's last frame, the paused picture
 * and the pad skin into the display's drawing surface and asks the display to refresh. Keys, mouse
 * and full-screen switching all act on the same global engine and its settings. The stylus
 * handlers work only once a foreground paint has cached the platform input. The background and
 * paused bitmaps stay cached across paints until ReleaseImages drops them or the background
 * setting names another file.
 */
#include "frontend/ChildView.h"

#include "common/SeException/SeException.h"
#include "engine/BaseVideo.h"
#include "engine/Engine.h"
#include "engine/Module.h"
#include "engine/PadSkin.h"
#include "frontend/MainFrame.h"
#include "platform/ondrel/Display.h"
#include "platform/ondrel/DrawingContext.h"
#include "platform/ondrel/Input.h"
#include "platform/ondrel/PixelFormatConverter.h"
#include "platform/ondrel/Surface.h"
#include "platform/ondrel/VirtualKeys.h"
#include "platform/ondrel/Window.h"
#include "engine/QtString.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>

#include <thread>

// The view's bitmaps live in this static library: their registration must
// be pulled in by hand.
static void InitViewResources()
{
    // The macro is used from a function at global scope because Qt does not allow it inside a
    // namespace; the constructor calls it for every view it makes.
    Q_INIT_RESOURCE(views);
}

namespace {

QColor ToQColor(int rgb)
{
    // Splits a 0xRRGGBB value into its channels: 0x336699 becomes red 51, green 102, blue 153.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Scales the whole of src onto rect of the target surface.
void BlitScaled(Ondrel::Surface *target, Ondrel::Rect const &rect, Ondrel::Surface const *src)
{
    // The context is released on return, and the converter lets the source's pixel format differ
    // from the target's.
    std::unique_ptr<Ondrel::DrawingContext> context(target->CreateDrawingContext());
    Ondrel::PixelFormatConverter converter;
    context->Blit(rect, src, src->GetRect(), &converter);
}

} // namespace

ChildView::ChildView(MainFrame *frame) : QWidget(frame), m_frame(frame)
{
    InitViewResources();
    setObjectName(QStringLiteral("Quintar.ChildView"));
    // Strong focus lets the view take keyboard focus by click or tab, so keyPressEvent receives
    // the keys.
    setFocusPolicy(Qt::StrongFocus);
}

ChildView::~ChildView() = default;

QString ChildView::GetResourceRoot()
{
    return QStringLiteral(":/views");
}

void ChildView::ReleaseImages()
{
    m_background.reset();
    // The name is cleared along with the bitmap, so the next DrawBackground compares against
    // nothing and loads the file again.
    m_backgroundName.Empty();
    m_paused.reset();
}

// ---- GameRunner ----

bool ChildView::ShouldWait()
{
    return !ourEngine || !ourEngine->m_running || ourEngine->m_pauseCount != 0 || ourEngine->m_userPaused;
}

void ChildView::RunFrame()
{
    ZorvanEngine::Module *module = ourEngine ? ourEngine->m_activeModule : nullptr;
    if (!module)
        return;
    try {
        // Guard runs the frame so that a processor fault comes out as a thrown CSeException
        // pointer, which the catch below takes.
        CSeException::Guard([module] { module->RunFrame(); });
    } catch (CSeException *) {
        // The machine's state is whatever the fault left: report it and shut
        // the engine down, so that the machine never runs again.
        ReportCaughtException();
    }
}

// ---- painting ----

bool ChildView::IsForeground() const
{
    QWidget const *active = QApplication::activeWindow();
    if (!active)
        return false;
    if (active == window())
        return true;
    // The engine's frame window also counts as foreground, so the picture keeps drawing while that
    // frame, not this view's window, is active.
    QWidget const *frame = ourEngine ? ourEngine->GetAppHwnd() : nullptr;
    return frame && active == frame->window();
}

void ChildView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_frame)
        m_frame->FitDisplayToView();
}

void ChildView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!ourEngine) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // A requested shutdown is carried out here, before anything is drawn, and the frame's commands
    // are refreshed because the running state has changed.
    if (ourEngine->IsShutdownPending()) {
        ourEngine->Shutdown();
        FrameCommandStates();
    }
    ourEngine->UpdateSettings();
    Ondrel::Display *display = ourEngine->GetDisplay();
    if (!display || !display->IsOpen())
        return;
    display->Resume();
    if (IsForeground()) {
        Draw(painter);
        // The input is fetched from the first foreground paint onward; until then ForwardStylus
        // drops every mouse event.
        if (!m_input)
            m_input = ourEngine->GetInput();
        display->Suspend();
    } else {
        painter.fillRect(rect(), Qt::black);
    }
}

void ChildView::Draw(QPainter &painter)
{
    Ondrel::Display *display = ourEngine->GetDisplay();
    Ondrel::Surface *surface = ourEngine->GetDrawingSurface();
    if (!surface)
        return;
    // The pad skin takes padSize rows at the bottom; the background and the paused picture are
    // laid out above them.
    int const padSize = ourEngine->GetPadSkinSize();
    DrawBackground(painter, surface, padSize);

    ZorvanEngine::Module *module = ourEngine->GetActiveModule();
    if (module && module->GetVideo())
        module->GetVideo()->DrawLastFrame();

    if (ourEngine->IsRunning() && (ourEngine->IsPaused() || ourEngine->IsUserPaused()))
        DrawPausedImage(surface, padSize);

    if (module && ourEngine->IsPadSkinVisible()) {
        // The pad is loaded before the active skin is looked up; the skin's image is drawn at y
        // equal to the surface height minus half the image's height, for example 320 - 120 / 2 =
        // 260.
        module->LoadPad();
        if (ZorvanEngine::PadSkin *skin = ourEngine->GetPadSkinMgr().GetActiveSkin())
            skin->DrawImage(this, 0, surface->GetHeight() - skin->GetImageSize().y / 2);
    }
    // Shown right after this paint.
    display->Refresh();
}

void ChildView::DrawBackground(QPainter &painter, Ondrel::Surface *surface, int padSize)
{
    PropertyMap &settings = ourEngine->GetSettings();
    Zorvan::String name = settings.GetString(L"BGFileName");
    if (name.IsEmpty()) {
        m_background.reset();
        m_backgroundName.Empty();
    } else if (!m_background || name.Compare(m_backgroundName) != 0) {
        // The setting keeps the logo's path from where the program was when
        // it was made; once the program moved, its logo is the one beside
        // it now. A picture of the user's own is never replaced.
        QFileInfo const named(ToQString(name));
        // The program's own logo, in the program's current folder.
        Zorvan::String const logo = ourEngine->GetPath() + L"/" + kLogoFileName;
        // All four conditions must hold: the setting names the logo file, that path no longer
        // exists, it is not already the current logo path, and the current logo does exist.
        if (named.fileName() == QString::fromWCharArray(kLogoFileName) && !named.exists() && name.Compare(logo) != 0 &&
            QFileInfo::exists(ToQString(logo))) {
            name = logo;
            settings.Set(L"BGFileName", name, false);
        }
        // The display's bitmap is owned by m_background, and its name is recorded so the next
        // paint skips loading when the setting has not changed.
        m_background.reset(ourEngine->GetDisplay()->LoadBitmapFile(ToQString(name)));
        m_backgroundName = name;
        if (!m_background) {
            // Not tried again on every paint.
            settings.Set(L"BGFileName", L"", false);
            m_backgroundName.Empty();
        }
    }

    if (!m_background) {
        FillBackgroundColor(painter, surface);
        return;
    }
    // On a rotated display the widget shows only the colour; in both cases the scaled blit below
    // covers the surface above the pad rows, over the colour fill.
    if (ourEngine->GetDisplay()->GetRotation() != Ondrel::RotationNorth)
        FillBackgroundColor(painter, surface);
    else
        painter.drawImage(QRect(0, 0, width(), height() - padSize), m_background->AsImage());
    BlitScaled(surface, Ondrel::Rect{0, 0, surface->GetWidth(), surface->GetHeight() - padSize}, m_background.get());
}

void ChildView::FillBackgroundColor(QPainter &painter, Ondrel::Surface *surface)
{
    // Only the low 24 bits are used: a stored 0xFF102030 paints 0x102030.
    int const color = ourEngine->GetSettings().GetInt(L"BGColor") & 0xFFFFFF;
    painter.fillRect(rect(), ToQColor(color));
    std::unique_ptr<Ondrel::DrawingContext> context(surface->CreateDrawingContext());
    context->Fill(surface->GetRect(), static_cast<std::uint32_t>(color));
}

void ChildView::DrawPausedImage(Ondrel::Surface *surface, int padSize)
{
    // The paused bitmap is loaded lazily; a failed load is tried again on the next paused paint.
    if (!m_paused)
        m_paused.reset(ourEngine->GetDisplay()->LoadBitmapResource(GetResourceRoot(), kPausedImageId));
    if (!m_paused)
        return;
    int const w = m_paused->GetWidth();
    int const h = m_paused->GetHeight();
    // Centred in the area above the pad: with a 240 by 320 surface, a 100 by 40 image and an
    // 80-row pad, x = 70 and y = (320 - 40 - 80) / 2 = 100.
    int const x = (surface->GetWidth() - w) / 2;
    int const y = (surface->GetHeight() - h - padSize) / 2;
    BlitScaled(surface, Ondrel::Rect{x, y, w, h}, m_paused.get());
}

// ---- keys ----

void ChildView::keyPressEvent(QKeyEvent *event)
{
    // Alt combinations (the old system keys) go nowhere.
    if (event->modifiers() & Qt::AltModifier) {
        // Accepting the event keeps QWidget's handler from seeing it.
        event->accept();
        return;
    }
    bool const running = ourEngine && ourEngine->IsRunning();
    ZorvanEngine::Module *module = ourEngine ? ourEngine->GetActiveModule() : nullptr;
    switch (Ondrel::VirtualKeyFromQtKey(event->key(), event->modifiers())) {
    case Ondrel::VirtualKey::Escape:
        // Escape acts only while full screen is on; otherwise it falls through to QWidget's
        // handler.
        if (!ourEngine || !ourEngine->GetSettings().GetBoolean(L"FullScreen"))
            break;
        ToggleFullScreen();
        return;
    case Ondrel::VirtualKey::Pause:
        if (!running)
            return;
        if (ourEngine->IsUserPaused()) {
            ourEngine->UserResume();
        } else {
            // After pausing, the window is refreshed so that the paint that follows draws the
            // paused picture.
            ourEngine->UserPause();
            if (Ondrel::Window *window = ourEngine->GetWindow())
                window->Refresh();
        }
        FrameCommandStates();
        return;
    case Ondrel::VirtualKey::F1 + 4: // F5
        if (!running || !module)
            return;
        // FrameSync is flipped in the active module's own settings, and UpdateSettings applies the
        // change at once.
        module->GetSettings().Set(L"FrameSync", !module->GetSettings().GetBoolean(L"FrameSync"), false);
        ourEngine->UpdateSettings();
        return;
    case Ondrel::VirtualKey::F1 + 7: // F8
        if (running)
            FrameCommand(ID_RESET);
        return;
    case Ondrel::VirtualKey::F1 + 8: // F9
        FrameCommand(ID_TOOLS);
        return;
    case Ondrel::VirtualKey::F1 + 10: // F11
        if (module && module->GetVideo()) {
            ZorvanEngine::BaseVideo *video = module->GetVideo();
            // The same unlock, flip, lock order as a drawn frame, so that the video ends up
            // holding a lock on its new current surface.
            video->Unlock();
            video->Flip();
            video->Lock();
        }
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

// ---- the mouse as the stylus ----

bool ChildView::ForwardStylus(QMouseEvent *event, int pressed)
{
    if (!m_input)
        return false;
    QPoint const p = event->position().toPoint();
    // -1 marks a move, which updates only the point; 1 and 0 also set the stylus down or up.
    if (pressed >= 0)
        m_input->SetStylusDown(pressed != 0);
    m_input->SetStylusPoint(Ondrel::Point{p.x(), p.y()});
    return true;
}

void ChildView::mousePressEvent(QMouseEvent *event)
{
    // A left press with no input yet does nothing; otherwise it sets the stylus down and then
    // decides whether to switch full screen.
    if (event->button() != Qt::LeftButton || !ForwardStylus(event, 1))
        return;
    // In full screen with the pad shown, a tap on the pad only presses its
    // buttons. (Escape is not bound by this: it always leaves full screen.)
    if (ourEngine) {
        PropertyMap const &s = ourEngine->GetSettings();
        // With kPadTapLine at 160, a tap at y 200 in full screen with the pad shown only presses
        // the pad, while a tap at y 100 toggles full screen.
        if (s.GetBoolean(L"VirtualPad") && s.GetBoolean(L"FullScreen") && m_input->GetStylusPoint().y > kPadTapLine)
            return;
    }
    ToggleFullScreen();
}

void ChildView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        ForwardStylus(event, 0);
}

void ChildView::mouseMoveEvent(QMouseEvent *event)
{
    ForwardStylus(event, -1);
}

void ChildView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // QWidget's default double-click handler calls mousePressEvent, so accepting the event here
    // keeps a double click from toggling full screen a second time.
    event->accept();
}

// ---- full screen ----

void ChildView::ToggleFullScreen()
{
    if (!ourEngine)
        return;
    PropertyMap &settings = ourEngine->GetSettings();
    if (settings.GetBoolean(L"NoFullScreen"))
        return;
    // The engine stays paused while the mode switches; every path out of the function after this
    // point resumes it.
    ourEngine->Pause();
    if (settings.GetBoolean(L"FullScreen")) {
        LeaveFullScreen();
    } else if (!EnterFullScreen()) {
        // The engine refused full screen, so the pause is undone and no settings or commands are
        // updated.
        ourEngine->Resume();
        return;
    }
    ourEngine->UpdateSettings();
    FrameCommandStates();
    // Gives other threads a chance to run before the engine resumes.
    std::this_thread::yield();
    ourEngine->Resume();
    raise();
    if (Ondrel::Window *window = ourEngine->GetWindow())
        window->Refresh();
}

void ChildView::LeaveFullScreen()
{
    PropertyMap &settings = ourEngine->GetSettings();
    // The window shows the background colour until the next paint.
    if (Ondrel::Surface *surface = ourEngine->GetDrawingSurface()) {
        std::unique_ptr<Ondrel::DrawingContext> context(surface->CreateDrawingContext());
        // Cleared to the background colour so that the window does not show the last full-screen
        // picture.
        context->Fill(surface->GetRect(), static_cast<std::uint32_t>(settings.GetInt(L"BGColor") & 0xFFFFFF));
    }
    settings.Set(L"FullScreen", false, true);
    // With AutoPause on, leaving full screen turns into a user pause, which blocks re-entering
    // until the user resumes.
    if (settings.GetBoolean(L"AutoPause"))
        ourEngine->UserPause();
    ShowFrameToolBar(true);
    // The window system puts the frame back where it was.
    ourEngine->GetOndrel()->SetFullScreen(Ondrel::FullScreenLeave);
}

bool ChildView::EnterFullScreen()
{
    // Refuses while no game runs or the user has paused; ToggleFullScreen then resumes the engine
    // and stops.
    if (!ourEngine->IsRunning() || ourEngine->IsUserPaused())
        return false;
    ourEngine->GetSettings().Set(L"FullScreen", true, true);
    ShowFrameToolBar(false);
    ourEngine->GetOndrel()->SetFullScreen(Ondrel::FullScreenEnter);
    return true;
}

// ---- the frame ----

void ChildView::FrameCommand(int id)
{
    if (m_frame)
        m_frame->OnCommand(id);
}

void ChildView::FrameCommandStates()
{
    if (m_frame)
        m_frame->UpdateCommandStates();
}

void ChildView::ShowFrameToolBar(bool show)
{
    if (m_frame && m_frame->GetToolBar())
        m_frame->GetToolBar()->setVisible(show);
}
