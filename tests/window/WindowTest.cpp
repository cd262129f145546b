// The program in a real X window: started, looked at, driven and closed as a person
// would, each pixel compared with values computed here from the two JPEG files.
#include "XSession.h"

#include <memory>
#include <sstream>

namespace {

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

    // Starts the program with the pointer parked in the screen's top-left corner, far
    // enough from the centred window that nothing is stamped.
    std::unique_ptr<Program> Start(Window* W)
    {
        MovePointer(0, 0);
        auto program = std::make_unique<Program>(REVEAL_EXE);
        *W = program->FindWindow(5000);
        EXPECT_NE(*W, 0u) << "no window; stderr: " << program->Stderr();
        return program;
    }

    void CloseWithF12(Program& program, Window W)
    {
        Xdotool("key --window " + std::to_string(W) + " F12");
        int code = -1;
        ASSERT_TRUE(program.WaitExit(1000, &code)) << "still running a second after F12";
        EXPECT_EQ(code, 0);
    }

    // True when every pixel of the window is the first-tick blend of A and B.
    static bool ShowsFirstTick(Window W, std::string* firstDifference)
    {
        const Screenshot shot = Capture(W);
        if (shot.width != PictureW || shot.height != PictureH)
            return false;
        for (int y = 0; y < PictureH; ++y)
            for (int x = 0; x < PictureW; ++x) {
                const Rgb want = Blend(A().At(x, y), B().At(x, y), 1);
                if (!(shot.At(x, y) == want)) {
                    std::ostringstream s;
                    s << "pixel " << x << "," << y << " is " << shot.At(x, y) << ", want " << want;
                    *firstDifference = s.str();
                    return false;
                }
            }
        return true;
    }
};

} // namespace

TEST_F(WindowTest, OpensCentredAtThePictureSizeWithItsTitle)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(XvfbEnvironment::X(), w, &a));
    EXPECT_EQ(a.width, PictureW);
    EXPECT_EQ(a.height, PictureH);
    int x = 0, y = 0;
    ClientOrigin(w, &x, &y);
    EXPECT_EQ(x, (1920 - PictureW) / 2);
    EXPECT_EQ(y, (1080 - PictureH) / 2);
    EXPECT_EQ(WindowTitle(w, "_NET_WM_NAME"), " [Varnoke] 차카게 살자");
    EXPECT_EQ(WindowTitle(w, "WM_NAME"), " [Varnoke] 차카게 살자");
    CloseWithF12(*program, w);
}

TEST_F(WindowTest, ShowsTheFirstTickBlendOfBothPictures)
{
    ASSERT_EQ(A().width, PictureW);
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    std::string difference;
    EXPECT_TRUE(Eventually(2000, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    CloseWithF12(*program, w);
}

TEST_F(WindowTest, BrushRevealsBUnderThePointerAndFadesAfterItLeaves)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    std::string difference;
    ASSERT_TRUE(Eventually(2000, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    MovePointer(ox + 255, oy + 142);
    SleepMs(500);
    Screenshot shot = Capture(w);
    EXPECT_EQ(shot.At(255, 142), Blend(A().At(255, 142), B().At(255, 142), 255)) << "under the pointer";
    EXPECT_EQ(shot.At(55, 142), Blend(A().At(55, 142), B().At(55, 142), 1)) << "200 pixels away";
    // The brush's core spans 42 x 28 pixels around the pointer.
    EXPECT_EQ(shot.At(255 - 20, 142 + 13), Blend(A().At(235, 155), B().At(235, 155), 255));

    MovePointer(0, 0);
    SleepMs(1000);
    shot = Capture(w);
    bool faded = false;
    for (int m = 0; m <= 10 && !faded; ++m)
        faded = shot.At(255, 142) == Blend(A().At(255, 142), B().At(255, 142), m);
    EXPECT_TRUE(faded) << shot.At(255, 142) << " is not A with a trace of B";
    CloseWithF12(*program, w);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
