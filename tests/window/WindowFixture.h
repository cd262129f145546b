// What every window test starts from: the two pictures and the running program.
#pragma once

#include "XSession.h"
#include "tests/ProcStatus.h"
#include "tests/TestFiles.h"

#include <memory>
#include <sstream>

constexpr int PictureW = 510, PictureH = 285;

struct WindowTest : ::testing::Test {
    static const Picture& A()
    {
        static const Picture a = DecodeJpegFile(PICTURE_A);
        return a;
    }
    static const Picture& B()
    {
        static const Picture b = DecodeJpegFile(PICTURE_B);
        return b;
    }

    // Starts Exe with the pointer parked in the screen's top-left corner, far enough
    // from the centred window that nothing is stamped.
    static std::unique_ptr<Program> Start(Window* W, const char* Exe = REVEAL_EXE)
    {
        MovePointer(0, 0);
        auto program = std::make_unique<Program>(Exe);
        *W = program->FindWindow(Patience);
        EXPECT_NE(*W, 0u) << "no window; stderr: " << program->Stderr();
        return program;
    }

    // Starts the program under a running openbox and reads the frame it was given
    // (left, right, top, bottom); W stays 0 when either failed.
    static std::unique_ptr<Program> StartFramed(WindowManager& wm, Window* W, long Frame[4])
    {
        EXPECT_TRUE(wm.Running());
        auto program = Start(W);
        if (*W != 0 && !wm.FrameExtents(*W, Frame)) {
            ADD_FAILURE() << "no frame extents from the window manager";
            *W = 0;
        }
        return program;
    }

    static void CloseWithF12(Program& program, Window W)
    {
        Xdotool("key --window " + std::to_string(W) + " F12");
        int code = -1;
        ASSERT_TRUE(program.WaitExit(Patience, &code)) << "still running after F12";
        EXPECT_EQ(code, 0) << program.Stderr();
    }

    // Runs the program with A and B, which it must refuse: an error box and never a main
    // window, "reveal: " + Message as stderr's one line (or as its last, when a library
    // may print its own diagnostics first), and status 2 once the box is dismissed.
    static void ExpectRefused(const std::string& a, const std::string& b, const std::string& Message,
                              bool OneLine = true)
    {
        MovePointer(0, 0);
        Program program(REVEAL_EXE, {a, b});
        const Window box = FindWindowByName("reveal", Patience);
        ASSERT_NE(box, 0u) << program.Stderr();
        const std::string want = "reveal: " + Message + "\n";
        EXPECT_TRUE(Eventually(Patience, [&] {
            const std::string err = program.Stderr();
            return OneLine ? err == want
                           : err.size() >= want.size() && err.compare(err.size() - want.size(), want.size(), want) == 0;
        })) << program.Stderr();
        EXPECT_EQ(program.FindWindow(200), 0u);
        Xdotool("key --window " + std::to_string(box) + " Return");
        int code = -1;
        ASSERT_TRUE(program.WaitExit(Patience, &code)) << program.Stderr();
        EXPECT_EQ(code, 2);
    }

    // Whether the program, after whatever was sent to it before, still answers a pointer
    // moved to (X, Y) over its window by showing B there: the X server hands the
    // program its input in order, so a key it would have closed on came first.
    static bool AnswersAMove(Program& program, Window W, int X, int Y)
    {
        int ox = 0, oy = 0;
        ClientOrigin(W, &ox, &oy);
        MovePointer(ox + X, oy + Y);
        const Rgb full = Blend(A().At(X, Y), B().At(X, Y), 255);
        int code = -1;
        bool ended = false;
        const bool answered = Eventually(Patience, [&] {
            ended = ended || program.WaitExit(0, &code);
            const Screenshot shot = ended ? Screenshot() : Capture(W);
            return ended || (shot.width > X && shot.height > Y && shot.At(X, Y) == full);
        });
        return answered && !ended;
    }

    // Asks, up to Patience, for a stretch of 5 s in which process Pid (all its threads)
    // woke at most Most times; WakeUps is the count of the last stretch.
    static bool ComesToRest(const std::string& Pid, long Most, long* WakeUps)
    {
        return Eventually(Patience, [&] {
            const long before = ProcWakeUps(Pid);
            SleepMs(5000);
            *WakeUps = ProcWakeUps(Pid) - before;
            return *WakeUps <= Most;
        });
    }

    // True when every pixel of the window is the first-tick blend of A and B.
    static bool ShowsFirstTick(Window W, std::string* FirstDifference, const Picture& a = A(), const Picture& b = B())
    {
        return ShowsFirstTick(Capture(W), FirstDifference, a, b);
    }
    static bool ShowsFirstTick(const Screenshot& shot, std::string* FirstDifference, const Picture& a = A(),
                               const Picture& b = B())
    {
        if (shot.width != a.width || shot.height != a.height) {
            *FirstDifference = "window is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
            return false;
        }
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const Rgb want = Blend(a.At(x, y), b.At(x, y), 1);
                if (!(shot.At(x, y) == want)) {
                    std::ostringstream s;
                    s << "pixel " << x << "," << y << " is " << shot.At(x, y) << ", want " << want;
                    *FirstDifference = s.str();
                    return false;
                }
            }
        return true;
    }

    // Whether every pixel shows A with at most a trace of B (weight 1 to 10): what is
    // left once the brush has gone and the masks have faded.
    static bool FadedBack(const Screenshot& shot, std::string* Difference)
    {
        if (shot.width != PictureW || shot.height != PictureH) {
            *Difference = "window is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
            return false;
        }
        for (int y = 0; y < PictureH; ++y)
            for (int x = 0; x < PictureW; ++x) {
                bool faded = false;
                for (int m = 1; m <= 10 && !faded; ++m)
                    faded = shot.At(x, y) == Blend(A().At(x, y), B().At(x, y), m);
                if (!faded) {
                    std::ostringstream s;
                    s << "pixel " << x << "," << y << " is " << shot.At(x, y);
                    *Difference = s.str();
                    return false;
                }
            }
        return true;
    }
};
