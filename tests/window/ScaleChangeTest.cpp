// The program on SDL's Wayland driver as its window moves to an output of another
// scale under a nested sway.
#include "CompositorFixture.h"

namespace {

// The program on SDL's Wayland driver, started on an output at scale 1; the test adds a
// second output at scale 2 (X11-2, to the right of the first) and moves its window there.
// (SDL 2.26 takes a new scale from the output a window enters, not from a change of the
// scale of the output it is on.)
struct ScaleChangeTest : CompositorTest {
    ScaleChangeTest() { DriverEnv.clear(); }
    bool SecondOutput = false;

    // Moves the program's window to the output at scale 2; waits for its one view to
    // take Width x Height points there, and Where is it.
    void MoveToScaleTwo(pid_t Pid, int Width, int Height, Area* Where)
    {
        // Its X window covers the Xvfb screen and takes the pointer from then on: the
        // pointer goes to its far corner, away from any window there.
        if (!SecondOutput) {
            ASSERT_TRUE(sway->Message("create_output"));
            ASSERT_TRUE(sway->Message("'output X11-2 mode 1920x1080 scale 2 position 1920 0'"));
            SecondOutput = true;
        }
        MovePointer(1918, 1078);
        MovePointer(1919, 1079);
        ASSERT_TRUE(sway->Message("'[pid=" + std::to_string(Pid) + "] move container to output X11-2'"));
        std::vector<View> views;
        ASSERT_TRUE(Eventually(Patience,
                               [&] {
                                   views = sway->ViewsOf(Pid);
                                   return views.size() == 1 && views[0].content.width == Width &&
                                          views[0].content.height == Height;
                               }))
            << "the window did not take " << Width << " x " << Height << " points on the second output"
            << (views.size() == 1
                    ? ": it is " + std::to_string(views[0].content.width) + " x " +
                          std::to_string(views[0].content.height) + " at " + std::to_string(views[0].content.x)
                    : std::string());
        // Centred there, so that it lies on that output whole; the view is asked for
        // again by what waits for its pixels.
        ASSERT_TRUE(sway->Message("'[pid=" + std::to_string(Pid) + "] move position center'"));
        *Where = views[0].content;
    }

    // The compositor's close request (F12 needs the focus, which stays with the pointer).
    void CloseWindow(Program& Running)
    {
        ASSERT_TRUE(sway->Message("'[pid=" + std::to_string(Running.Pid()) + "] kill'"));
        ExpectExit(Running, "swaymsg kill", 0);
    }
};

} // namespace

// When a running program's window moves from an output at scale 1 to one at scale 2, it
// takes the new device pixels: the built-in pair in 2 x 2 blocks, the one-pixel
// checkerboard still one picture pixel to each device pixel, in a window of half the
// points.
TEST_F(ScaleChangeTest, ANewScaleIsDrawnInTheNewDevicePixels)
{
    // Smaller than the brush: centred in a window of the brush's 150 x 100 points.
    const Picture checkerA = DecodePngFile(CHECKER_A), checkerB = DecodePngFile(CHECKER_B);
    const Picture a = CentredIn(checkerA, 150, 100), b = CentredIn(checkerB, 150, 100);
    const Picture a2 = CentredIn(checkerA, 300, 200), b2 = CentredIn(checkerB, 300, 200);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int width, height;           // in points at scale 1
        int movedWidth, movedHeight; // in points at scale 2
    };
    const Case cases[] = {{"built-in pair", {}, PictureW, PictureH, PictureW, PictureH},
                          {"checkerboard", {CHECKER_A, CHECKER_B}, 150, 100, 150, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A window opens on the output with the focus.
        if (SecondOutput) {
            ASSERT_TRUE(sway->Message("'focus output X11-1'"));
        }
        Area at;
        auto program = Launch(&at, {}, c.args, c.width, c.height);
        ASSERT_GT(at.width, 0) << program->Stderr();
        const bool pair = c.args.empty();
        WaitDrawn(at, pair ? Blend(A().At(0, 0), B().At(0, 0), 1) : Blend(a.At(0, 0), b.At(0, 0), 1));
        MoveToScaleTwo(program->Pid(), c.movedWidth, c.movedHeight, &at);
        std::string difference;
        EXPECT_TRUE(Eventually(Patience,
                               [&] {
                                   const std::vector<View> views = sway->ViewsOf(program->Pid());
                                   const Screenshot shot =
                                       views.size() == 1 ? sway->Grab(views[0].content) : Screenshot();
                                   return pair ? ShowsPairInBlocks(shot, 2, {1}, &difference)
                                               : ShowsFirstTick(shot, &difference, a2, b2);
                               }))
            << difference << "; stderr: " << program->Stderr();
        CloseWindow(*program);
    }
}

// Zoomed to 1:1 over a photo, a move to an output of another scale keeps 1:1 in device
// pixels, decoded again in full, and the picture point at the view's centre (the
// pointer is away) stays there, within a device pixel.
TEST_F(ScaleChangeTest, TheNewScaleKeepsThePicturePointInView)
{
    const Picture a = DecodeJpegFile(BigA), b = DecodeJpegFile(BigB);
    Area at;
    auto program = Launch(&at, {}, {BigA, BigB});
    ASSERT_GT(at.width, 0) << program->Stderr();
    CentreGrown(program->Pid(), 300, 1920, &at);
    // 1:1 about the lower right: the view lies inside the picture, away from its edges.
    MovePointer(at.x + at.width * 3 / 4, at.y + at.height * 3 / 4);
    PressKey(program->Pid(), "1");
    MovePointer(DesktopX, DesktopY);
    int sx = 0, sy = 0;
    std::string difference;
    ASSERT_TRUE(Eventually(Patience, [&] {
        const std::vector<View> views = sway->ViewsOf(program->Pid());
        if (views.size() != 1)
            return false;
        at = views[0].content;
        return FindFullSize(sway->Grab(at), a, b, {}, &sx, &sy, &difference);
    })) << difference;

    // The same device pixels there, in half the points.
    const Area before = at;
    MoveToScaleTwo(program->Pid(), (at.width + 1) / 2, (at.height + 1) / 2, &at);
    int tx = 0, ty = 0, width = 0, height = 0;
    EXPECT_TRUE(Eventually(Patience,
                           [&] {
                               const std::vector<View> views = sway->ViewsOf(program->Pid());
                               if (views.size() != 1)
                                   return false;
                               const Screenshot shot = sway->Grab(views[0].content);
                               width = shot.width, height = shot.height;
                               return shot.width == 2 * views[0].content.width &&
                                      FindFullSize(shot, a, b, {}, &tx, &ty, &difference);
                           }))
        << difference << "; stderr: " << program->Stderr();
    EXPECT_NEAR(tx + width / 2.0, sx + before.width / 2.0, 1)
        << "picture point " << sx + before.width / 2 << " was at the centre";
    EXPECT_NEAR(ty + height / 2.0, sy + before.height / 2.0, 1)
        << "picture point " << sy + before.height / 2 << " was at the centre";
    CloseWindow(*program);
}
