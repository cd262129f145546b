// What the tests of the program on a Wayland desktop share (CompositorTest.cpp,
// ScaleChangeTest.cpp): sway nested in the test's Xvfb, the program started under it,
// and what its output is held against.
#pragma once

#include "Compositor.h"
#include "WindowFixture.h"

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

// A spot on the desktop, well away from the centred window.
inline constexpr int DesktopX = 5, DesktopY = 5;

// Picture P centred on whole device pixels in a window of Width x Height device pixels,
// the rest the grey around a picture (96, 96, 96).
inline Picture CentredIn(const Picture& P, int Width, int Height)
{
    const int left = (Width - P.width) / 2, top = (Height - P.height) / 2;
    Picture out;
    out.width = Width;
    out.height = Height;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const bool inside = x >= left && x < left + P.width && y >= top && y < top + P.height;
            const Rgb c = inside ? P.At(x - left, y - top) : Rgb{96, 96, 96};
            out.rgb.insert(out.rgb.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
        }
    return out;
}

struct CompositorTest : WindowTest {
    std::unique_ptr<Compositor> sway;
    // The driver every launch asks for: Xwayland's, unless a test clears it.
    std::vector<std::pair<std::string, std::string>> DriverEnv{{"SDL_VIDEODRIVER", "x11"}};

    virtual int OutputScale() const { return 1; }

    void SetUp() override
    {
        sway = std::make_unique<Compositor>(OutputScale());
        ASSERT_TRUE(sway->Running());
        // The compositor has its own idea of where the pointer is until the X server
        // tells it of a move; set both to the desktop spot.
        MovePointer(DesktopX + 1, DesktopY + 1);
        MovePointer(DesktopX, DesktopY);
        ASSERT_TRUE(
            sway->Message("'seat - cursor set " + std::to_string(DesktopX) + " " + std::to_string(DesktopY) + "'"));
    }

    // Starts the program and waits for its one view; Where is its content on the output.
    // Given a size in points, waits for the view to have it: on SDL's Wayland driver the
    // first frame may still have the size the window was made at (Mesa's GL buffer
    // follows a resize one frame late).
    std::unique_ptr<Program> Launch(Area* Where, const std::vector<std::pair<std::string, std::string>>& Env = {},
                                    const std::vector<std::string>& Args = {}, int Width = 0, int Height = 0)
    {
        std::vector<std::pair<std::string, std::string>> env = DriverEnv;
        env.insert(env.end(), Env.begin(), Env.end());
        auto program = sway->Start(REVEAL_EXE, Args, env);
        std::vector<View> views;
        EXPECT_TRUE(Eventually(Patience,
                               [&] {
                                   views = sway->ViewsOf(program->Pid());
                                   return views.size() == 1 && (Width == 0 || (views[0].content.width == Width &&
                                                                               views[0].content.height == Height));
                               }))
            << "no window" << (views.size() == 1 ? " of the size wanted" : "")
            << " (the program and the folders above it must be open to " << sway->User()
            << "); stderr: " << program->Stderr() << "\nsway: " << sway->Log();
        if (!views.empty())
            *Where = views[0].content;
        return program;
    }

    // Waits until the window has been drawn: its corner, out of any brush's reach from
    // the desktop spot, shows the first tick (Corner, the built-in pair's by default).
    void WaitDrawn(const Area& Where, const Rgb& Corner = Blend(A().At(0, 0), B().At(0, 0), 1))
    {
        ASSERT_TRUE(Eventually(Patience, [&] {
            const Screenshot shot = sway->Grab({Where.x, Where.y, 1, 1});
            return shot.width > 0 && shot.At(0, 0) == Corner;
        })) << "the window was never drawn";
    }

    void ExpectExit(Program& program, const std::string& How, int Code)
    {
        int code = -1;
        ASSERT_TRUE(program.WaitExit(Patience, &code)) << "still running after " << How;
        EXPECT_EQ(code, Code) << How << "; stderr: " << program.Stderr();
    }

    // Waits for the program's view to grow past Least points wide (a picture's window
    // grows from the size it was made at, and sway keeps its corner), centres it on the
    // output of Width points and waits for it there; Where is it then.
    void CentreGrown(pid_t Pid, int Least, int Width, Area* Where)
    {
        std::vector<View> views;
        ASSERT_TRUE(Eventually(Patience, [&] {
            views = sway->ViewsOf(Pid);
            return views.size() == 1 && views[0].content.width > Least;
        })) << "the window never grew";
        ASSERT_TRUE(sway->Message("'[pid=" + std::to_string(Pid) + "] move position center'"));
        ASSERT_TRUE(Eventually(Patience, [&] {
            views = sway->ViewsOf(Pid);
            return views.size() == 1 && views[0].content.x >= 0 && views[0].content.x + views[0].content.width <= Width;
        })) << "the window was not centred";
        *Where = views[0].content;
    }

    // Key through the compositor, to the view that has the focus (the pointer's).
    void PressKey(pid_t Pid, const std::string& Key)
    {
        ASSERT_TRUE(Eventually(Patience, [&] {
            const std::vector<View> views = sway->ViewsOf(Pid);
            return views.size() == 1 && views[0].focused;
        })) << "the window never had the focus";
        Xdotool("key " + Key);
    }
    void PressF12(pid_t Pid) { PressKey(Pid, "F12"); }
};

// Whether the brush's core around (Px, Py) shows B at full weight.
// Whether Shot is the built-in pair at S times its size, each picture pixel an S x S
// block of the mix of A and B Weight would give it (one value of Weights).
inline bool ShowsPairInBlocks(const Screenshot& Shot, int S, std::initializer_list<int> Weights,
                              std::string* Difference)
{
    if (Shot.width != PictureW * S || Shot.height != PictureH * S) {
        *Difference =
            "the window is " + std::to_string(Shot.width) + " x " + std::to_string(Shot.height) + " device pixels";
        return false;
    }
    for (int y = 0; y < Shot.height; ++y)
        for (int x = 0; x < Shot.width; ++x) {
            const Rgb a = WindowTest::A().At(x / S, y / S), b = WindowTest::B().At(x / S, y / S);
            if (std::none_of(Weights.begin(), Weights.end(), [&](int m) { return Shot.At(x, y) == Blend(a, b, m); })) {
                std::ostringstream said;
                said << "device pixel " << x << "," << y << " is " << Shot.At(x, y);
                *Difference = said.str();
                return false;
            }
        }
    return true;
}

// A photo larger than the screen, with detail at every pixel, and another of its size.
inline const std::string BigA = VIEW_FIXTURES "/big-a.jpg";
inline const std::string BigB = VIEW_FIXTURES "/big-b.jpg";

// Whether Shot shows A's full-size pixels from (Sx, Sy) on, one to each device pixel:
// A itself or with a trace of B (a mask of 1 to 10), outside Skip (where the brush is).
inline bool ShowsFullSize(const Screenshot& Shot, const Picture& A, const Picture& B, int Sx, int Sy, const Area& Skip,
                          std::string* Difference)
{
    if (Shot.width == 0 || Sx < 0 || Sy < 0 || Sx + Shot.width > A.width || Sy + Shot.height > A.height) {
        *Difference = "the crop at " + std::to_string(Sx) + "," + std::to_string(Sy) + " leaves the picture";
        return false;
    }
    for (int y = 0; y < Shot.height; ++y)
        for (int x = 0; x < Shot.width; ++x) {
            if (x >= Skip.x && x < Skip.x + Skip.width && y >= Skip.y && y < Skip.y + Skip.height)
                continue;
            const Rgb a = A.At(x + Sx, y + Sy);
            bool shown = Shot.At(x, y) == a;
            for (int m = 1; m <= 10 && !shown; ++m)
                shown = Shot.At(x, y) == Blend(a, B.At(x + Sx, y + Sy), m);
            if (!shown) {
                std::ostringstream said;
                said << "crop at " << Sx << "," << Sy << ": device pixel " << x << "," << y << " is " << Shot.At(x, y)
                     << ", want " << a;
                *Difference = said.str();
                return false;
            }
        }
    return true;
}

// The crop of A that Shot shows one to one (ShowsFullSize), searched over the whole
// picture by its top-left 8 x 8 device pixels (out of the brush's way); false when none.
inline bool FindFullSize(const Screenshot& Shot, const Picture& A, const Picture& B, const Area& Skip, int* Sx, int* Sy,
                         std::string* Difference)
{
    *Difference = "no crop of the picture shows";
    if (Shot.width < 8 || Shot.height < 8)
        return false;
    Screenshot corner;
    corner.width = corner.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            corner.pixels.push_back(Shot.At(x, y));
    std::string ignored;
    for (int sy = 0; sy + Shot.height <= A.height; ++sy)
        for (int sx = 0; sx + Shot.width <= A.width; ++sx)
            if (ShowsFullSize(corner, A, B, sx, sy, {}, &ignored)) {
                *Sx = sx, *Sy = sy;
                return ShowsFullSize(Shot, A, B, sx, sy, Skip, Difference);
            }
    return false;
}
