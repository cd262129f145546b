// A pair whose files are saved again while it is shown: the new pixels come at the same
// view, whether the file was written in place or renamed over, and a file caught
// half-written keeps the picture shown, with one line, until the next save.
#include "WindowFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int W = 400, H = 300;

std::vector<std::uint8_t> Solid(std::uint8_t R, std::uint8_t G, std::uint8_t B, int Width = W, int Height = H)
{
    const std::uint8_t pixel[3] = {R, G, B};
    return EncodeJpeg(Width, Height, 3, pixel);
}

// Whether the window, Width x Height, shows Want at its centre within the JPEG's
// rounding and a trace of B.
bool CentreShows(Window Win, Rgb Want, int Width = W, int Height = H)
{
    const Screenshot shot = Capture(Win);
    if (shot.width != Width || shot.height != Height)
        return false;
    const Rgb got = shot.At(Width / 2, Height / 2);
    return std::abs(got.r - Want.r) <= 6 && std::abs(got.g - Want.g) <= 6 && std::abs(got.b - Want.b) <= 6;
}

struct Reload : WindowTest {
    std::string dir, a, b;
    std::unique_ptr<Program> program;
    Window w = 0;

    void SetUp() override
    {
        dir = testing::TempDir() + "reload-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(dir);
        a = dir + "before.jpg";
        b = dir + "after.jpg";
        ASSERT_TRUE(WriteBytes(a, Solid(200, 40, 40)));
        ASSERT_TRUE(WriteBytes(b, Solid(40, 40, 200)));
        MovePointer(0, 0);
        program = std::make_unique<Program>(REVEAL_EXE, std::vector<std::string>{a, b});
        w = program->FindWindow(Patience);
        ASSERT_NE(w, 0u) << program->Stderr();
        ASSERT_TRUE(Eventually(Patience, [&] { return CentreShows(w, {200, 40, 40}); }));
    }
    void TearDown() override
    {
        if (program && w != 0 && !HasFatalFailure())
            CloseWithF12(*program, w);
        std::filesystem::remove_all(dir);
    }
};

} // namespace

TEST_F(Reload, ASaveInPlaceOrRenamedOverShowsTheNewPictureOfAnySize)
{
    ASSERT_TRUE(WriteBytes(a, Solid(40, 200, 40)));
    EXPECT_TRUE(Eventually(Patience, [&] { return CentreShows(w, {40, 200, 40}); })) << program->Stderr();
    ASSERT_TRUE(WriteBytes(dir + ".before.jpg.new", Solid(200, 200, 40)));
    std::filesystem::rename(dir + ".before.jpg.new", a);
    EXPECT_TRUE(Eventually(Patience, [&] { return CentreShows(w, {200, 200, 40}); })) << program->Stderr();
    // Of another size, the pair is fitted again and the window takes its size.
    ASSERT_TRUE(WriteBytes(a, Solid(40, 200, 40, 320, 240)));
    EXPECT_TRUE(Eventually(Patience, [&] { return CentreShows(w, {40, 200, 40}, 320, 240); })) << program->Stderr();
    EXPECT_EQ(program->Stderr(), "");
}

TEST_F(Reload, AHalfWrittenFileKeepsThePictureWithOneLine)
{
    std::vector<std::uint8_t> half = Solid(40, 200, 40);
    half.resize(half.size() / 2);
    ASSERT_TRUE(WriteBytes(a, half));
    // One line: the file, what is wrong in the decoder's words, and what is shown.
    auto said = [&] {
        const std::string err = program->Stderr(), head = "reveal: " + a + ": ", tail = "; the picture shown is kept\n";
        return err.rfind(head, 0) == 0 && err.size() > head.size() + tail.size() &&
               err.compare(err.size() - tail.size(), tail.size(), tail) == 0 && err.find('\n') == err.size() - 1;
    };
    EXPECT_TRUE(Eventually(Patience, said)) << program->Stderr();
    EXPECT_TRUE(CentreShows(w, {200, 40, 40}));
    // The next save is taken.
    ASSERT_TRUE(WriteBytes(a, Solid(40, 200, 40)));
    EXPECT_TRUE(Eventually(Patience, [&] { return CentreShows(w, {40, 200, 40}); })) << program->Stderr();
}
