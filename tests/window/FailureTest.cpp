// Failures a person can meet, each from a program built with a damaged input.
#include "WindowFixture.h"

#include <csignal>
#include <cstdlib>
#include <jerror.h>
#include <sys/wait.h>
#include <unistd.h>
#include <jpeglib.h>

namespace {

// The error box: a window titled with the application title, the file name "reveal".
Window ErrorBox()
{
    return FindWindowByName("reveal", Patience);
}

void Dismiss(Window box)
{
    Xdotool("key --window " + std::to_string(box) + " Return");
}

// After a failed set-up: the window at its design size, the normal pointer, nothing
// drawn by ticks, and a clean close.
void ExpectDesignWindowThenClose(Program& program)
{
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(XvfbEnvironment::X(), w, &a));
    EXPECT_EQ(a.width, 235);
    EXPECT_EQ(a.height, 75);
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    MovePointer(ox + 100, oy + 40);
    EXPECT_TRUE(Eventually(Patience, [] { return PointerVisible(); })) << "the pointer stays over a failed window";
    SleepMs(200);
    const Screenshot shot = Capture(w);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            ASSERT_EQ(shot.At(x, y), (Rgb{240, 240, 240})) << "pixel " << x << "," << y << ": a tick drew";
    WindowTest::CloseWithF12(program, w);
}

} // namespace

TEST_F(WindowTest, CorruptPictureReportsTheLibraryErrorAndOpensEmpty)
{
    MovePointer(0, 0);
    Program program(REVEAL_CORRUPT_EXE);
    const Window box = ErrorBox();
    ASSERT_NE(box, 0u) << program.Stderr();
    EXPECT_TRUE(Eventually(Patience, [&] {
        return program.Stderr().find("JPEG error #" + std::to_string(JERR_NO_QUANT_TABLE)) != std::string::npos;
    })) << program.Stderr();
    EXPECT_EQ(program.FindWindow(300), 0u) << "the window shows only after the box is dismissed";
    Dismiss(box);
    ExpectDesignWindowThenClose(program);
}

TEST_F(WindowTest, PicturesOfDifferentSizesAreRefusedNamingBoth)
{
    MovePointer(0, 0);
    Program program(REVEAL_SIZES_EXE);
    const Window box = ErrorBox();
    ASSERT_NE(box, 0u) << program.Stderr();
    EXPECT_TRUE(Eventually(Patience, [&] {
        const std::string err = program.Stderr();
        return err.find("510 x 285") != std::string::npos && err.find("300 x 200") != std::string::npos;
    })) << program.Stderr();
    Dismiss(box);
    ExpectDesignWindowThenClose(program);
}

TEST_F(WindowTest, PictureCutAfterItsHeaderOpensAtFullSizeWithoutError)
{
    Window w = 0;
    auto program = Start(&w, REVEAL_TRUNCATED_EXE);
    ASSERT_NE(w, 0u);
    const Picture truncated = DecodeJpegFile(TRUNCATED_PICTURE);
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference, truncated, B()); })) << difference;
    EXPECT_EQ(program->Stderr(), "");
    CloseWithF12(*program, w);
}

TEST_F(WindowTest, DamagedWindowDescriptionEndsWithExitCodeOne)
{
    MovePointer(0, 0);
    Program program(REVEAL_DAMAGED_EXE);
    const Window box = ErrorBox();
    ASSERT_NE(box, 0u) << "the last-resort box; stderr: " << program.Stderr();
    EXPECT_TRUE(Eventually(Patience, [&] {
        return program.Stderr().find("Stored window description is damaged") != std::string::npos;
    })) << program.Stderr();
    EXPECT_EQ(program.FindWindow(200), 0u);
    Dismiss(box);
    int code = -1;
    ASSERT_TRUE(program.WaitExit(Patience, &code));
    EXPECT_EQ(code, 1);
}

TEST_F(WindowTest, UnknownPointerReachEndsWithExitCodeOneNamingTheSetting)
{
    MovePointer(0, 0);
    setenv("REVEAL_POINTER_REACH", "everywhere", 1);
    Program program(REVEAL_EXE);
    unsetenv("REVEAL_POINTER_REACH");
    const Window box = ErrorBox();
    ASSERT_NE(box, 0u) << "the last-resort box; stderr: " << program.Stderr();
    EXPECT_TRUE(Eventually(Patience, [&] {
        return program.Stderr().find("REVEAL_POINTER_REACH is \"everywhere\"") != std::string::npos;
    })) << program.Stderr();
    Dismiss(box);
    int code = -1;
    ASSERT_TRUE(program.WaitExit(Patience, &code));
    EXPECT_EQ(code, 1);
}

TEST_F(WindowTest, DisplayGoingAwayEndsWithAClearMessage)
{
    // A second X server of its own, so the test's own one stays up.
    std::string display;
    const pid_t server = StartXvfb({"800x600x24"}, &display);
    ASSERT_FALSE(display.empty());
    const std::string ours = getenv("DISPLAY");
    setenv("DISPLAY", display.c_str(), 1);
    Program program(REVEAL_EXE);
    setenv("DISPLAY", ours.c_str(), 1);
    // The program has its window on that server before the server goes.
    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr) << display;
    const bool shown = Eventually(Patience, [&] { return WindowOfProcess(program.Pid(), other) != 0; });
    XCloseDisplay(other);
    int code = -1;
    ASSERT_TRUE(shown) << "no window on " << display << "; stderr: " << program.Stderr();
    ASSERT_FALSE(program.WaitExit(0, &code)) << "ended early: " << program.Stderr();
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    ASSERT_TRUE(program.WaitExit(Patience, &code)) << "still running with no display";
    EXPECT_NE(code, 0);
    EXPECT_NE(program.Stderr().find("lost the connection to the display"), std::string::npos) << program.Stderr();
}

// With the pointer on another screen its position cannot be read: each tick fails.
// One error box shows at a time, and once the pointer is back and the box dismissed
// the program goes on.
TEST_F(WindowTest, TickFailureShowsOneBoxAndTheProgramGoesOn)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    Xdotool("mousemove --screen 1 100 100");
    const Window box = ErrorBox();
    ASSERT_NE(box, 0u) << program->Stderr();
    SleepMs(500);
    EXPECT_EQ(CountWindowsByName("reveal"), 1) << "error boxes stacked";
    EXPECT_NE(program->Stderr().find("XQueryPointer failed"), std::string::npos) << program->Stderr();
    MovePointer(0, 0);
    Dismiss(box);
    EXPECT_TRUE(Eventually(Patience, [] { return CountWindowsByName("reveal") == 0; }));
    // Ticks run again: the brush reveals B under the pointer.
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    MovePointer(ox + 255, oy + 142);
    EXPECT_TRUE(Eventually(Patience, [&] {
        return Capture(w).At(255, 142) == Blend(A().At(255, 142), B().At(255, 142), 255);
    })) << "no tick after the box";
    EXPECT_EQ(CountWindowsByName("reveal"), 0);
    CloseWithF12(*program, w);
}

TEST_F(WindowTest, NoDisplayEndsWithExitCodeOne)
{
    Program program(REVEAL_EXE, false);
    int code = -1;
    ASSERT_TRUE(program.WaitExit(Patience, &code));
    EXPECT_EQ(code, 1);
    EXPECT_NE(program.Stderr().find("reveal: Cannot open a display"), std::string::npos) << program.Stderr();
}
