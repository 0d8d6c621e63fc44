/*
 * Checks ChildView, the game view, through the ViewFixture: its engine, settings and a fake game
 * started by StartGame. Painting tests set colours and background files, grab the painted view and
 * compare pixels with Near, so small colour differences pass. Input tests send keys and mouse
 * clicks with QTest, then read the engine's pause state, the input's stylus, the settings, and the
 * view's recorded commands and counters. Many checks need one paint first, because the paint is
 * where the view learns the engine's input object. Table-driven tests trace each case and shut the
 * engine down, or reset what they changed, before the next case.
 */
#include "frontend/ChildView.h"

#include "engine/PadSkin.h"
#include "frontend/MainFrame.h"
#include "frontend/tests/ViewTestSupport.h"
#include "platform/ondrel/Display.h"
#include "platform/ondrel/Input.h"
#include "platform/ondrel/System.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdint>
#include <string_view>

namespace Frontend::Test {
namespace {

// Compares red, green and blue, each within the tolerance, and ignores alpha. With the default of
// 8, channel values of 247 and up match 255, but 246 does not.
bool Near(QRgb a, QColor b, int tolerance = 8)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Gives the colour as a #rrggbb name for failure output.
std::string Describe(QRgb c)
{
    return QColor(c).name().toStdString();
}

// Adds the fixture's view helpers: one paint, a tap, and a reading of the full screen setting.
class ChildViewTest : public ViewFixture {
protected:
    // A paint that draws, so that the view knows the input object.
    void PaintOnce() { Grab(); }

    void Tap(int x, int y)
    {
        // Press and release land on the same point with no move between them, as a single tap.
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }

    // Reads the setting, not the window; the tap tests check the system's own full screen state
    // separately.
    bool FullScreen() { return settings().GetBoolean(L"FullScreen"); }
};

// ---- painting ----

TEST_F(ChildViewTest, PaintsBackgroundColourOrImageUnderTheLastFrameAndThePausedPicture)
{
    // Each case sets the background colour and image, and optionally starts and user-pauses a
    // game. It then reads one pixel at the view's centre and one just inside the fake game's
    // frame. The layers, from the bottom, are: colour, image, last frame (red inside the frame),
    // paused picture.
    QImage const paused(ChildView::GetResourceRoot() + "/180.png");
    ASSERT_FALSE(paused.isNull()) << "the paused picture is among the program's resources";
    QString const green = WriteBitmap("green.bmp", QColor(0, 255, 0));
    QPoint const centre(kWidth / 2, kHeight / 2);
    // Where the paused picture's own centre lands: centred in the view.
    QColor const pausedCentre = paused.pixelColor(paused.width() / 2, paused.height() / 2);
    // Five pixels inside the frame rectangle is a spot that only the game's last frame covers.
    QPoint const frameInside(FakeVideo::kFrameRect.x + 5, FakeVideo::kFrameRect.y + 5);

    struct Case {
        char const *name;
        int bgColor;
        bool image;
        bool running;
        bool userPaused;
        QColor atCentre;
        QColor atFrame;
    } const cases[] = {
        {"black background", 0, false, false, false, Qt::black, Qt::black},
        {"white background", 0xFFFFFF, false, false, false, Qt::white, Qt::white},
        {"image over the colour", 0xFFFFFF, true, false, false, QColor(0, 255, 0), QColor(0, 255, 0)},
        {"last frame over the colour", 0xFFFFFF, false, true, false, Qt::white, Qt::red},
        {"last frame over the image", 0, true, true, false, QColor(0, 255, 0), Qt::red},
        {"paused picture over all", 0xFFFFFF, true, true, true, pausedCentre, Qt::red},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        settings().Set(L"BGColor", c.bgColor, false);
        settings().Set(L"BGFileName", c.image ? ToZorvanString(green) : Zorvan::String(L""), false);
        // Without a running game the module stays null, and the frame count check below is
        // skipped.
        FakeModule *module = c.running ? StartGame() : nullptr;
        if (c.userPaused)
            engine->UserPause();

        QImage const shot = Grab();
        EXPECT_TRUE(Near(shot.pixel(centre), c.atCentre)) << Describe(shot.pixel(centre));
        EXPECT_TRUE(Near(shot.pixel(frameInside), c.atFrame)) << Describe(shot.pixel(frameInside));
        if (module) {
            // One grab draws the last frame exactly once.
            EXPECT_EQ(module->Video()->lastFrames, 1);
        }
        engine->Shutdown();
    }
}

TEST_F(ChildViewTest, PausedPictureIsCentredUnscaledAndOnlyWhileAGameIsPaused)
{
    // The picture is drawn at its own size, so its corner is computed from the view's size. If the
    // view were 240 wide and the picture 100, x would be 70.
    settings().Set(L"BGColor", 0xFFFFFF, false);
    QImage const paused(ChildView::GetResourceRoot() + "/180.png");
    int const x = (kWidth - paused.width()) / 2;
    int const y = (kHeight - paused.height()) / 2;
    QPoint const corner(x + 2, y + 2); // inside the picture's border
    // The colour of the picture's own pixel at (2, 2), expected at the view point two pixels
    // inside its corner.
    QColor const border = paused.pixelColor(2, 2);

    // Paused by a dialog without a game: nothing to show as paused.
    engine->Pause();
    // A Pause with no game shows no paused picture; it needs a game.
    EXPECT_TRUE(Near(Grab().pixel(corner), Qt::white));
    engine->Resume();

    StartGame();
    EXPECT_TRUE(Near(Grab().pixel(corner), Qt::white)) << "running, not paused";
    engine->Pause();
    QImage const shot = Grab();
    EXPECT_TRUE(Near(shot.pixel(corner), border)) << Describe(shot.pixel(corner));
    // A point two pixels above and left of the picture, and one beyond its far corner, must both
    // show the background. This proves the picture covers exactly its own size.
    EXPECT_TRUE(Near(shot.pixel(x - 2, y - 2), Qt::white)) << "drawn unscaled";
    EXPECT_TRUE(Near(shot.pixel(x + paused.width() + 1, y + paused.height() + 1), Qt::white));
    engine->Resume();
}

// A picture that cannot be loaded is forgotten, unless it is the program's
// own logo named where the program used to be: then the logo beside the
// program as it runs now takes its place.
TEST_F(ChildViewTest, BackgroundFileThatCannotBeLoadedIsForgottenButAMovedProgramKeepsItsLogo)
{
    // oldFolder sits beside the program folder and is the earlier place that the setting still
    // names.
    QString const logoBeside = programFolder + "/QuintarLogo.bmp";
    QString const oldFolder = programFolder + "/../old";
    QDir().mkpath(oldFolder);
    struct Case {
        char const *name;
        QString setting;
        bool logoBeside;
        QString expected; // the setting afterwards
        QColor shown;
    } const cases[] = {
        {"the user's picture is gone", oldFolder + "/missing.bmp", true, "", Qt::white},
        {"the logo where the program was", oldFolder + "/QuintarLogo.bmp", true, logoBeside, QColor(0, 0, 255)},
        {"the logo gone from both places", oldFolder + "/QuintarLogo.bmp", false, "", Qt::white},
        {"a damaged picture named as the logo", oldFolder + "/QuintarLogo.bmp", true, "", Qt::white},
        {"a picture of another name beside the program", oldFolder + "/Logo.bmp", true, "", Qt::white},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // Both logo places are cleared at the start of each case, so no case sees another case's
        // files.
        QFile::remove(logoBeside);
        QFile::remove(oldFolder + "/QuintarLogo.bmp");
        if (c.logoBeside) {
            ASSERT_TRUE(QFile::rename(WriteBitmap("logo.bmp", QColor(0, 0, 255)), logoBeside));
        }
        // Only the damaged case writes a file at the named path. It begins like a bitmap but holds
        // nothing usable.
        if (std::string_view(c.name).starts_with("a damaged")) {
            QFile damaged(c.setting);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write("BM not a bitmap");
        }
        settings().Set(L"BGColor", 0xFFFFFF, false);
        settings().Set(L"BGFileName", ToZorvanString(c.setting), false);
        QImage const shot = Grab();
        EXPECT_TRUE(Near(shot.pixel(kWidth / 2, kHeight / 2), c.shown)) << Describe(shot.pixel(kWidth / 2, kHeight / 2));
        EXPECT_EQ(Narrow(settings().GetString(L"BGFileName")), c.expected.toStdString());
        // The view holds an image exactly when the setting survived the paint.
        EXPECT_EQ(view->GetBackgroundImage() != nullptr, !c.expected.isEmpty());
        // Forgotten for good: the next paint does not try again.
        Grab();
        EXPECT_EQ(Narrow(settings().GetString(L"BGFileName")), c.expected.toStdString());
    }
}

TEST_F(ChildViewTest, BackgroundImageChangesWithTheSettingAndIsDroppedWhenItIsCleared)
{
    // Changing the setting alone replaces the drawn image at the next paint, with no other call in
    // between.
    settings().Set(L"BGFileName", ToZorvanString(WriteBitmap("blue.bmp", QColor(0, 0, 255))), false);
    EXPECT_TRUE(Near(Grab().pixel(10, 10), QColor(0, 0, 255)));
    settings().Set(L"BGFileName", ToZorvanString(WriteBitmap("green.bmp", QColor(0, 255, 0))), false);
    EXPECT_TRUE(Near(Grab().pixel(10, 10), QColor(0, 255, 0)));
    settings().Set(L"BGFileName", L"", false);
    settings().Set(L"BGColor", 0xFFFFFF, false);
    EXPECT_TRUE(Near(Grab().pixel(10, 10), Qt::white));
    // Clearing the name also frees the image the view held.
    EXPECT_EQ(view->GetBackgroundImage(), nullptr);
}

TEST_F(ChildViewTest, PadIsDrawnAtTheBottomInFullScreenAndTheImageStopsAboveIt)
{
    // Full screen with the virtual pad and a running game: the background image must end above the
    // pad's rows.
    settings().Set(L"BGFileName", ToZorvanString(WriteBitmap("green.bmp", QColor(0, 255, 0))), false);
    StartGame();
    settings().Set(L"VirtualPad", true, false);
    settings().Set(L"FullScreen", true, true);
    int const pad = engine->GetPadSkinSize();
    ASSERT_GT(pad, 0) << "the built-in skin is shown";
    QImage const shot = Grab();
    // Two rows above the pad, the image still shows.
    EXPECT_TRUE(Near(shot.pixel(kWidth / 2, kHeight - pad - 2), QColor(0, 255, 0)));
    // The pad's picture covers the rows below the image.
    ZorvanEngine::PadSkin *skin = engine->GetActivePadSkin();
    ASSERT_NE(skin, nullptr);
    QImage const padImage = skin->GetImage()->AsImage().convertToFormat(QImage::Format_RGB32);
    // The pad's middle row. With a pad 80 rows high, this is 40 rows above the view's bottom.
    int const y = kHeight - pad + pad / 2;
    int matching = 0;
    // Samples every eighth column across the narrower of the view and the pad image. At 240
    // columns that gives 30 samples, of which 29 must match.
    for (int x = 0; x < std::min(kWidth, padImage.width()); x += 8)
        matching += Near(shot.pixel(x, y), padImage.pixelColor(x, pad / 2));
    EXPECT_GE(matching, std::min(kWidth, padImage.width()) / 8 - 1);
}

TEST_F(ChildViewTest, NothingIsDrawnAndNoInputTakenWhileAnotherWindowIsInFront)
{
    // While the view is not in front, a paint draws nothing, the input object stays null, and a
    // tap never reaches the stylus.
    view->foreground = false;
    PaintOnce();
    EXPECT_EQ(view->GetInputObject(), nullptr);
    Tap(10, 10);
    EXPECT_FALSE(engine->GetInput()->IsStylusDown());

    view->foreground = true;
    PaintOnce();
    EXPECT_EQ(view->GetInputObject(), engine->GetInput());
    // Drawing resumes the display only while it draws.
    EXPECT_TRUE(engine->GetDisplay()->IsSuspended()) << "suspended again after drawing";
}

TEST_F(ChildViewTest, PendingShutdownIsCarriedOutByThePaint)
{
    // AsyncShutdown only marks the shutdown as pending. The next paint carries it out: the module
    // StartGame flagged is gone, no game runs, and the command states are refreshed at least once.
    bool alive = false;
    StartGame(&alive);
    engine->AsyncShutdown();
    PaintOnce();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_FALSE(engine->IsShutdownPending());
    EXPECT_GE(view->commandStates, 1);
}

TEST_F(ChildViewTest, ReleasedImagesAreMadeAgainAtTheNextPaint)
{
    // A user pause is needed so that the paint builds the paused picture as well as the
    // background.
    settings().Set(L"BGFileName", ToZorvanString(WriteBitmap("green.bmp", QColor(0, 255, 0))), false);
    StartGame();
    engine->UserPause();
    PaintOnce();
    ASSERT_NE(view->GetBackgroundImage(), nullptr);
    ASSERT_NE(view->GetPausedImage(), nullptr);
    view->ReleaseImages();
    EXPECT_EQ(view->GetBackgroundImage(), nullptr);
    EXPECT_EQ(view->GetPausedImage(), nullptr);
    PaintOnce();
    EXPECT_NE(view->GetBackgroundImage(), nullptr);
    EXPECT_NE(view->GetPausedImage(), nullptr);
}

// ---- keys ----

TEST_F(ChildViewTest, KeysWhileAGameRuns)
{
    // Pause toggles the user's pause and refreshes the command states on each press, two in all.
    // F5 toggles the module's FrameSync setting. F8 and F9 post the reset and tools commands, in
    // that order. F11 unlocks and relocks the video once and leaves no pause behind.
    FakeModule *module = StartGame();
    module->GetSettings().Set(L"FrameSync", true, false);

    QTest::keyClick(view.get(), Qt::Key_Pause);
    EXPECT_TRUE(engine->IsUserPaused());
    QTest::keyClick(view.get(), Qt::Key_Pause);
    EXPECT_FALSE(engine->IsUserPaused());
    EXPECT_EQ(view->commandStates, 2);

    QTest::keyClick(view.get(), Qt::Key_F5);
    EXPECT_FALSE(module->GetSettings().GetBoolean(L"FrameSync"));
    QTest::keyClick(view.get(), Qt::Key_F5);
    EXPECT_TRUE(module->GetSettings().GetBoolean(L"FrameSync"));

    QTest::keyClick(view.get(), Qt::Key_F8);
    QTest::keyClick(view.get(), Qt::Key_F9);
    EXPECT_EQ(view->commands, (std::vector<int>{ID_RESET, ID_TOOLS}));

    QTest::keyClick(view.get(), Qt::Key_F11);
    EXPECT_EQ(module->Video()->unlocks, 1);
    EXPECT_EQ(module->Video()->locks, 1);
    EXPECT_EQ(engine->m_pauseCount, 0);
}

TEST_F(ChildViewTest, KeysWithoutAGame)
{
    // With no game, Pause, F8, F5 and F11 do nothing and leave the command states untouched.
    QTest::keyClick(view.get(), Qt::Key_Pause);
    EXPECT_FALSE(engine->IsUserPaused());
    QTest::keyClick(view.get(), Qt::Key_F8);
    QTest::keyClick(view.get(), Qt::Key_F5);
    QTest::keyClick(view.get(), Qt::Key_F11);
    EXPECT_EQ(view->commandStates, 0);
    // The Tools popup is there with or without a game.
    QTest::keyClick(view.get(), Qt::Key_F9);
    EXPECT_EQ(view->commands, (std::vector<int>{ID_TOOLS}));
    // Alt combinations are swallowed.
    QTest::keyClick(view.get(), Qt::Key_F9, Qt::AltModifier);
    // Alt+F9 adds no second command.
    EXPECT_EQ(view->commands.size(), 1u);
}

TEST_F(ChildViewTest, EscapeLeavesFullScreenOnlyWhenInIt)
{
    // Escape while not in full screen changes nothing: toolBarShown keeps its untouched value of
    // -1.
    StartGame();
    PaintOnce();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(FullScreen());
    EXPECT_EQ(view->toolBarShown, -1) << "Escape does not enter full screen";

    Tap(10, 10);
    ASSERT_TRUE(FullScreen());
    // The last tap was on the pad: Escape still leaves.
    Tap(10, 300);
    ASSERT_TRUE(FullScreen());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(FullScreen());
    EXPECT_EQ(view->toolBarShown, 1);
    EXPECT_EQ(engine->m_pauseCount, 0);
}

// ---- the stylus and full screen ----

TEST_F(ChildViewTest, MouseIsTheStylusOnceTheInputIsKnown)
{
    // NoFullScreen keeps the taps here from toggling full screen.
    Ondrel::Input *input = engine->GetInput();
    settings().Set(L"NoFullScreen", true, false);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    // Before the first paint, the view has no input object, so the press is dropped.
    EXPECT_FALSE(input->IsStylusDown()) << "no paint has drawn yet";
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));

    // After a paint, the stylus follows the press, the move and the release, each at its own
    // point.
    PaintOnce();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_TRUE(input->IsStylusDown());
    EXPECT_EQ(input->GetStylusPoint(), (Ondrel::Point{30, 40}));
    QTest::mouseMove(view.get(), QPoint(50, 60));
    EXPECT_EQ(input->GetStylusPoint(), (Ondrel::Point{50, 60}));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 80));
    EXPECT_FALSE(input->IsStylusDown());
    EXPECT_EQ(input->GetStylusPoint(), (Ondrel::Point{70, 80}));
}

TEST_F(ChildViewTest, TapsEnterAndLeaveFullScreen)
{
    // A tap toggles full screen only while a game runs and the user has not paused it.
    // toolBarShown records 0 on entering and 1 on leaving. NoFullScreen blocks entering.
    Ondrel::System *system = engine->GetOndrel();
    PaintOnce();
    Tap(10, 10);
    EXPECT_FALSE(FullScreen()) << "no game runs";

    StartGame();
    engine->UserPause();
    Tap(10, 10);
    EXPECT_FALSE(FullScreen()) << "the user paused";
    engine->UserResume();

    Tap(10, 10);
    EXPECT_TRUE(FullScreen());
    EXPECT_TRUE(system->IsFullScreen());
    EXPECT_EQ(view->toolBarShown, 0);

    Tap(10, 10);
    EXPECT_FALSE(FullScreen());
    EXPECT_FALSE(system->IsFullScreen());
    EXPECT_EQ(view->toolBarShown, 1);
    EXPECT_FALSE(engine->IsUserPaused()) << "AutoPause is off";
    EXPECT_EQ(engine->m_pauseCount, 0);

    settings().Set(L"NoFullScreen", true, false);
    Tap(10, 10);
    EXPECT_FALSE(FullScreen());
}

TEST_F(ChildViewTest, TapsBelowLine160BelongToThePadInFullScreen)
{
    // With the virtual pad, a tap at y 161 or lower on the screen stays in full screen, while y
    // 160 and above leaves it. Without the pad, any tap leaves. Escape restores windowed mode
    // after each case.
    struct Case {
        bool virtualPad;
        int y;
        bool staysFullScreen;
    } const cases[] = {
        {true, 161, true},
        {true, 300, true},
        {true, 160, false},
        {true, 10, false},
        {false, 161, false},
    };
    StartGame();
    PaintOnce();
    for (Case const &c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << c.virtualPad << " y " << c.y);
        settings().Set(L"VirtualPad", c.virtualPad, false);
        Tap(10, 10);
        ASSERT_TRUE(FullScreen());
        Tap(100, c.y);
        EXPECT_EQ(FullScreen(), c.staysFullScreen);
        if (FullScreen())
            QTest::keyClick(view.get(), Qt::Key_Escape);
        ASSERT_FALSE(FullScreen());
    }
}

TEST_F(ChildViewTest, LeavingFullScreenWithAutoPausePausesTheGame)
{
    // With AutoPause set, leaving full screen by a tap also sets the user's pause.
    settings().Set(L"AutoPause", true, false);
    StartGame();
    PaintOnce();
    Tap(10, 10);
    ASSERT_TRUE(FullScreen());
    EXPECT_FALSE(engine->IsUserPaused());
    Tap(10, 10);
    EXPECT_FALSE(FullScreen());
    EXPECT_TRUE(engine->IsUserPaused());
}

// ---- the game runner ----

TEST_F(ChildViewTest, ShouldWaitUnlessAGameRunsUnpaused)
{
    // ShouldWait is false only while an engine exists, a game runs, and neither a dialog's pause
    // nor the user's pause is in force.
    EXPECT_TRUE(view->ShouldWait()) << "no game";
    StartGame();
    EXPECT_FALSE(view->ShouldWait());
    engine->Pause();
    EXPECT_TRUE(view->ShouldWait()) << "a dialog's pause";
    engine->Resume();
    engine->UserPause();
    EXPECT_TRUE(view->ShouldWait()) << "the user's pause";
    engine->UserResume();
    EXPECT_FALSE(view->ShouldWait());
    // Destroys the engine while the view lives on.
    engine.reset();
    EXPECT_TRUE(view->ShouldWait()) << "no engine";
}

TEST_F(ChildViewTest, RunFrameRunsOneFrameOfTheActiveModule)
{
    // With no game, RunFrame runs nothing and reports nothing. With one, each call runs exactly
    // one frame.
    view->RunFrame(); // nothing to run
    FakeModule *module = StartGame();
    view->RunFrame();
    view->RunFrame();
    EXPECT_EQ(module->frames, 2);
    EXPECT_TRUE(messages.empty());
}

// Faults made on purpose, at an address nothing is mapped at.
void TouchUnmapped()
{
    *reinterpret_cast<volatile int *>(uintptr_t(0x1A2B3C)) = 1;
}

TEST_F(ChildViewTest, ProcessorFaultInAFrameIsReportedAndShutsTheEngineDown)
{
    // A fault inside a frame gives exactly one message and shuts the engine down. The module is
    // gone, ShouldWait turns true, and a further RunFrame adds no message.
    bool alive = false;
    FakeModule *module = StartGame(&alive);
    module->onFrame = TouchUnmapped;
    view->RunFrame();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error: Exception ACCESS_VIOLATION (0xc0000005) at address 0x001a2b3c.");
    EXPECT_FALSE(alive) << "the faulted module is closed and never run again";
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_TRUE(view->ShouldWait());
    view->RunFrame();
    EXPECT_EQ(messages.size(), 1u);
}

} // namespace
} // namespace Frontend::Test
