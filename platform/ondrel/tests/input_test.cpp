/*
 * Drives the input object with Qt key and mouse events sent to a shown widget, and checks the
 * virtual-key, stylus and button state it reports. Open/Close, Pause/Resume and Start/Stop decide
 * whether that state counts for the game. The live state that GetAsyncKeyState reads is tracked
 * whether or not the input is open. Each fixture test gets a fresh Input attached to a 50x50 view,
 * and teardown deactivates the application. Two tests use no fixture: one for the Qt-key to
 * virtual-key table, one for the System object. Joystick checks are skipped or relaxed when no
 * virtual joystick opens.
 */
#include "platform/ondrel/Input.h"
#include "platform/ondrel/Joysticks.h"
#include "platform/ondrel/System.h"
#include "platform/ondrel/VirtualKeys.h"
#include "platform/ondrel/Window.h"
#include "tools/testsupport/TestApplication.h"
#include "tools/testsupport/VirtualJoystick.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace Ondrel::Test {

using QuintarTest::EnsureApplication;

namespace {

class InputTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before any QWidget is made, so this comes first.
        EnsureApplication();
        input = std::make_unique<Input>();
        viewWidget = std::make_unique<QWidget>();
        viewWidget->resize(50, 50);
        viewWidget->show();
        // Only this widget's events reach the input; the stylus test shows a press on another
        // widget does not count.
        input->AttachView(viewWidget.get());
    }
    void TearDown() override
    {
        // Nothing may stay held for the next test's fresh input object.
        QEvent deactivate(QEvent::ApplicationDeactivate);
        // Deactivating the application releases every held key, as
        // LosingTheApplicationFocusReleasesKeys checks.
        QCoreApplication::sendEvent(qApp, &deactivate);
    }

    std::unique_ptr<Input> input;
    std::unique_ptr<QWidget> viewWidget;
};

} // namespace

TEST(VirtualKeyMapping, QtKeysToOldCodes)
{
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        int virtualKey;
    };
    // The modifiers take part in the mapping: Key_5 gives 53 on its own but 101 with
    // KeypadModifier. Keys with no code, such as Key_MediaPlay, give 0.
    Case const cases[] = {
        {Qt::Key_Up, {}, 38}, {Qt::Key_Down, {}, 40}, {Qt::Key_Left, {}, 37}, {Qt::Key_Right, {}, 39},
        {Qt::Key_Return, {}, 13}, {Qt::Key_Enter, Qt::KeypadModifier, 13}, {Qt::Key_Escape, {}, 27},
        {Qt::Key_F1, {}, 112}, {Qt::Key_F12, {}, 123}, {Qt::Key_Pause, {}, 19}, {Qt::Key_A, {}, 65},
        {Qt::Key_Z, Qt::ShiftModifier, 90}, {Qt::Key_5, {}, 53}, {Qt::Key_5, Qt::KeypadModifier, 101},
        {Qt::Key_Plus, Qt::KeypadModifier, 107}, {Qt::Key_Space, {}, 32}, {Qt::Key_Meta, {}, 91},
        {Qt::Key_Comma, {}, 188}, {Qt::Key_MediaPlay, {}, 0}, {Qt::Key_unknown, {}, 0},
    };
    // The Qt key is printed in hex so that a failing case can be told apart.
    for (Case const& c : cases)
        EXPECT_EQ(VirtualKeyFromQtKey(c.qtKey, c.modifiers), c.virtualKey) << std::hex << c.qtKey;

    EXPECT_EQ(VirtualKeyName(38), "Up");
    EXPECT_EQ(VirtualKeyName('Q'), "Q");
    EXPECT_EQ(VirtualKeyName(116), "F5");
    // A code with no name gives an empty string rather than a number.
    EXPECT_EQ(VirtualKeyName(200), "");
}

TEST_F(InputTest, QtKeyEventsWhileOpen)
{
    input->Open();
    QTest::keyPress(viewWidget.get(), Qt::Key_Up);
    EXPECT_EQ(input->IsKeyDown(38), 1);
    // short(0x8000) is the top bit alone, which is how a held key reads in GetAsyncKeyState.
    EXPECT_EQ(input->GetAsyncKeyState(38), short(0x8000));
    EXPECT_EQ(input->IsKeyDown(40), 0);

    // Auto-repeat releases do not let go of a held key.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    // The last constructor argument marks the release as auto-repeat.
    QCoreApplication::sendEvent(viewWidget.get(), &repeatRelease);
    EXPECT_EQ(input->IsKeyDown(38), 1);

    QTest::keyRelease(viewWidget.get(), Qt::Key_Up);
    EXPECT_EQ(input->IsKeyDown(38), 0);
    EXPECT_EQ(input->GetAsyncKeyState(38), 0);
}

TEST_F(InputTest, ClosedOrPausedInputOnlyTracksTheLiveState)
{
    QTest::keyPress(viewWidget.get(), Qt::Key_Left);
    // While closed, the key is not down for the game, yet the live state still sees it held.
    EXPECT_EQ(input->IsKeyDown(37), 0);
    EXPECT_EQ(input->GetAsyncKeyState(37), short(0x8000));

    input->Open();
    input->Pause();
    QTest::keyPress(viewWidget.get(), Qt::Key_Right);
    // While paused, a key handed in directly is dropped just like one from the view.
    input->KeyEvent(40, true);
    EXPECT_EQ(input->IsKeyDown(39), 0);
    EXPECT_EQ(input->IsKeyDown(40), 0);
    input->Resume();
    QTest::keyPress(viewWidget.get(), Qt::Key_Down);
    EXPECT_EQ(input->IsKeyDown(40), 1);

    // Every key is released before Close, so no live state stays held into the next step.
    QTest::keyRelease(viewWidget.get(), Qt::Key_Left);
    QTest::keyRelease(viewWidget.get(), Qt::Key_Right);
    QTest::keyRelease(viewWidget.get(), Qt::Key_Down);
    input->Close();
    input->KeyEvent(38, true);  // an event the view hands in directly
    // After Close, the test expects a key event handed in directly to still mark the key down.
    EXPECT_EQ(input->IsKeyDown(38), 1);
}

// The Enter that confirmed a dialog, or a button held while a game starts,
// is no press for the game: it counts once it was released and pressed again.
TEST_F(InputTest, KeysAndButtonsHeldWhenTheGameStartsOrResumesCountOnlyAfterARelease)
{
    QuintarTest::VirtualJoystick joystick;
    int const button = 5;  // the joystick's second button
    struct Moment {
        char const* what;
        bool resume;  // else the game starts
    };
    // Both moments run on one Input, so each pass ends with every key and the button released and
    // the input closed.
    for (Moment const moment : {Moment{"a game starts", false}, Moment{"a dialog closes", true}}) {
        SCOPED_TRACE(moment.what);
        if (moment.resume) {
            input->Open();
            input->Pause();
        }
        QTest::keyPress(viewWidget.get(), Qt::Key_Return);
        joystick.Set(button, true);
        if (moment.resume)
            input->Resume();
        else
            input->Open();
        // Update reads the joystick; without it the held button would not be seen at all.
        input->Update();
        EXPECT_EQ(input->IsKeyDown(13), 0);
        // The key is held over: it is physically down but does not yet count.
        EXPECT_TRUE(input->IsHeldOver(13));
        EXPECT_EQ(input->IsJoystickButtonDown(button), 0);
        // Other keys count at once.
        QTest::keyPress(viewWidget.get(), Qt::Key_Up);
        EXPECT_EQ(input->IsKeyDown(38), 1);
        EXPECT_FALSE(input->IsHeldOver(38));

        // Released and pressed again, they count.
        QTest::keyRelease(viewWidget.get(), Qt::Key_Return);
        EXPECT_FALSE(input->IsHeldOver(13));
        QTest::keyPress(viewWidget.get(), Qt::Key_Return);
        EXPECT_EQ(input->IsKeyDown(13), 1);
        joystick.Set(button, false);
        // The release has to be read by an Update before the new press, otherwise the button still
        // counts as held over.
        input->Update();
        joystick.Set(button, true);
        input->Update();
        // Without a virtual joystick the button can never read down, so only the first check
        // holds.
        if (joystick.IsOpen()) {
            EXPECT_EQ(input->IsJoystickButtonDown(button), 1);
        }

        QTest::keyRelease(viewWidget.get(), Qt::Key_Return);
        QTest::keyRelease(viewWidget.get(), Qt::Key_Up);
        joystick.Set(button, false);
        input->Close();
    }
}

// A game at full speed reads the pads every frame; the controllers are
// asked at most once a poll interval, and the reads in between give the
// state asked last. Keys from the window count at once all the same.
TEST_F(InputTest, ControllersAreAskedAtMostOncePerPollInterval)
{
    QuintarTest::VirtualJoystick joystick;
    if (!joystick.IsOpen())
        GTEST_SKIP() << "SDL offers no virtual joystick";
    int const button = 4;  // the joystick's first button
    input->Open();
    // A busy machine may let an interval pass between two reads; then the
    // try says nothing and the next one is made.
    bool lookedWithinInterval = false;
    // Up to 20 tries, because a slow machine can let a whole interval pass between the two
    // Updates.
    for (int attempt = 0; attempt < 20 && !lookedWithinInterval; ++attempt) {
        joystick.Set(button, true);
        auto const asked = std::chrono::steady_clock::now();
        input->Update();
        ASSERT_EQ(input->IsJoystickButtonDown(button), 1);
        // The button is let go between two Updates. If the second Update falls within the
        // interval, it has to keep reporting the button as down.
        joystick.SetAtOnce(button, false);
        QTest::keyPress(viewWidget.get(), Qt::Key_Up);
        input->Update();
        // The time is taken after the second Update, so a try that overran the interval counts as
        // saying nothing.
        bool const within = std::chrono::steady_clock::now() - asked < Joysticks::PollInterval;
        EXPECT_EQ(input->IsKeyDown(38), 1);
        if (within) {
            EXPECT_EQ(input->IsJoystickButtonDown(button), 1) << "the controllers were asked again too soon";
            lookedWithinInterval = true;
        }
        QTest::keyRelease(viewWidget.get(), Qt::Key_Up);
        // Sleeping a full interval makes the next Update ask the controllers again, so the release
        // must show.
        std::this_thread::sleep_for(Joysticks::PollInterval);
        input->Update();
        EXPECT_EQ(input->IsJoystickButtonDown(button), 0) << "a release was not seen once the interval passed";
    }
    EXPECT_TRUE(lookedWithinInterval);
    input->Close();
}

// A game replaced while paused (the Open dialog pauses the running one)
// leaves no pause behind for the next.
TEST_F(InputTest, TheNextGameStartsUnpaused)
{
    input->Open();
    input->Pause();
    // The Close drops the pause, so the second Open starts unpaused.
    input->Close();
    input->Open();
    EXPECT_FALSE(input->IsPaused());
    QTest::keyPress(viewWidget.get(), Qt::Key_A);
    EXPECT_EQ(input->IsKeyDown('A'), 1);
    QTest::keyRelease(viewWidget.get(), Qt::Key_A);
    input->Close();
}

TEST_F(InputTest, OpensNestSoADialogLeavesTheGameInputOpen)
{
    input->Open();
    input->Start();
    // Opens are counted: this inner Open/Close pair, like Start/Stop, leaves the outer Open in
    // force.
    input->Open();
    input->Close();
    input->Stop();
    EXPECT_TRUE(input->IsOpen());
    QTest::keyPress(viewWidget.get(), Qt::Key_A);
    EXPECT_EQ(input->IsKeyDown('A'), 1);
    // Closing the last Open releases the held key, so 'A' reads up without any key release.
    input->Close();
    EXPECT_FALSE(input->IsOpen());
    EXPECT_EQ(input->IsKeyDown('A'), 0);
    input->Close();  // unbalanced close is harmless
}

TEST_F(InputTest, LosingTheApplicationFocusReleasesKeys)
{
    input->Open();
    QTest::keyPress(viewWidget.get(), Qt::Key_Down);
    input->KeyEvent(13, true);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    EXPECT_EQ(input->IsKeyDown(40), 0);
    EXPECT_EQ(input->IsKeyDown(13), 0);
    EXPECT_EQ(input->GetAsyncKeyState(40), 0);
}

TEST_F(InputTest, CodesOutOfRangeAreIgnored)
{
    input->Open();
    // Negative codes, 0, and codes from 256 up are dropped by both event calls and read as up.
    for (int code : {-1, 0, 256, 70000}) {
        input->KeyEvent(code, true);
        input->HardwareKeyEvent(code, true);
        EXPECT_EQ(input->IsKeyDown(code), 0) << code;
        EXPECT_EQ(input->GetAsyncKeyState(code), 0) << code;
    }
    EXPECT_EQ(input->IsHardwareKeyDown(-1), 0);
    EXPECT_EQ(input->IsHardwareKeyDown(256), 0);
    EXPECT_EQ(input->IsJoystickButtonDown(-1), 0);
    EXPECT_EQ(input->IsJoystickButtonDown(24), 0);
}

TEST_F(InputTest, HardwareKeysAndNoController)
{
    input->Open();
    input->HardwareKeyEvent(0xC1, true);
    input->Update();
    EXPECT_EQ(input->IsHardwareKeyDown(0xC1), 1);
    EXPECT_EQ(input->IsHardwareKeyDown(25), 0);  // the "no button" code of key maps
    input->HardwareKeyEvent(0xC1, false);
    EXPECT_EQ(input->IsHardwareKeyDown(0xC1), 0);

    // No controller is attached here: every button reads up, whether or not SDL started.
    for (int b = 0; b < Input::JoystickButtonCount; ++b) {
        EXPECT_EQ(input->IsJoystickButtonDown(b), 0) << b;
        EXPECT_EQ(input->IsHardwareKeyDown(b), 0) << b;
    }
    input->Close();
    // Update on a closed input is expected to do no harm.
    input->Update();
}

TEST_F(InputTest, LeftMouseOverTheViewIsTheStylus)
{
    input->Open();
    QTest::mousePress(viewWidget.get(), Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_EQ(input->IsStylusDown(), 1);
    // The stylus point is given in the view's own coordinates.
    EXPECT_EQ(input->GetStylusPoint(), (Point{10, 20}));

    // The buttons argument is LeftButton, so the move is a drag and the stylus stays down.
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 25), viewWidget->mapToGlobal(QPointF(12, 25)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewWidget.get(), &move);
    EXPECT_EQ(input->GetStylusPoint(), (Point{12, 25}));
    EXPECT_EQ(input->IsStylusDown(), 1);

    QTest::mouseRelease(viewWidget.get(), Qt::LeftButton, {}, QPoint(13, 26));
    EXPECT_EQ(input->IsStylusDown(), 0);
    // The release point also becomes the stylus point.
    EXPECT_EQ(input->GetStylusPoint(), (Point{13, 26}));

    // Only the left button acts as the stylus.
    QTest::mousePress(viewWidget.get(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(input->IsStylusDown(), 0);
    QTest::mouseRelease(viewWidget.get(), Qt::RightButton, {}, QPoint(5, 5));

    QWidget other;
    other.resize(20, 20);
    other.show();
    // A left press on a widget other than the attached view leaves the stylus up.
    QTest::mousePress(&other, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(input->IsStylusDown(), 0);
    QTest::mouseRelease(&other, Qt::LeftButton, {}, QPoint(1, 1));
}

TEST_F(InputTest, DefaultKeyTable)
{
    std::uint16_t const* keys = input->GetDefaultKeys();
    EXPECT_EQ(keys[0], 38);  // Up
    EXPECT_EQ(keys[1], 40);  // Down
    EXPECT_EQ(keys[2], 37);  // Left
    EXPECT_EQ(keys[3], 39);  // Right
    EXPECT_EQ(keys[4], 13);  // Start
    std::set<std::uint16_t> distinct;
    // Every default key has to be nonzero, and the set size checks that no two are the same.
    for (int i = 0; i < Input::DefaultKeyCount; ++i) {
        EXPECT_NE(keys[i], 0) << i;
        distinct.insert(keys[i]);
    }
    EXPECT_EQ(distinct.size(), std::size_t(Input::DefaultKeyCount));
}

TEST(SystemObject, MakesWindowsDisplaysAndOwnsTheInput)
{
    EnsureApplication();
    QWidget frame, viewW;
    {
        // Building a System makes it the instance; leaving this block destroys it and clears the
        // instance again.
        System system(&frame);
        EXPECT_EQ(System::Instance(), &system);
        ASSERT_NE(system.GetInput(), nullptr);
        // Creating a window attaches its widget to the system's input as the view.
        std::unique_ptr<Window> window(system.CreateWindow(&viewW));
        EXPECT_EQ(system.GetInput()->GetView(), &viewW);
        EXPECT_EQ(window->GetWidget(), &viewW);
        system.SetDisplayDriver(DisplayDriverGdi);
        EXPECT_EQ(system.GetDisplayDriver(), DisplayDriverGdi);
        system.SetFullScreen(FullScreenEnter);
        EXPECT_TRUE(system.IsFullScreen());
        system.SetFullScreen(FullScreenLeave);
        EXPECT_FALSE(system.IsFullScreen());
    }
    EXPECT_EQ(System::Instance(), nullptr);
}

} // namespace Ondrel::Test
