// Hostile input in the real program: a pipe that sends nothing, or a long decode, holds
// it only until a signal comes, which ends it at once with status 0, no box and no line.
#include "WindowFixture.h"

#include "tests/TestFiles.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the one-line file Entry of any thread of Pid (/proc/PID/task/*/Entry) holds
// what Matches looks for.
template <class F> bool AnyThread(pid_t Pid, const char* Entry, F Matches)
{
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(Pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / Entry);
        std::string line;
        if (std::getline(in, line) && Matches(line))
            return true;
    }
    return false;
}

// Whether any thread of Pid waits in a kernel function whose name ends in Where
// ("pipe_read" is "anon_pipe_read" in some kernels).
bool WaitsIn(pid_t Pid, const std::string& Where)
{
    return AnyThread(Pid, "wchan", [&](const std::string& Name) {
        return Name.size() >= Where.size() && Name.compare(Name.size() - Where.size(), Where.size(), Where) == 0;
    });
}

// Whether a thread of Pid has the name Name.
bool HasThread(pid_t Pid, const std::string& Name)
{
    return AnyThread(Pid, "comm", [&](const std::string& Line) { return Line == Name; });
}

// An AVIF of 1024 tiles (2048 x 2048, flat), the most tiles allowed: about a second
// of decoding. Made once; empty when the encoder failed.
std::string SlowPicture()
{
    static std::string made;
    if (!made.empty())
        return made;
    const std::string dir = testing::TempDir() + "slow-picture-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    TPngLayout layout{2048, 2048, 0, 8, false, {}, {}, {}};
    layout.Rows.assign(size_t(2048) * 2048, 128);
    const std::vector<std::uint8_t> png = EncodePng(layout);
    std::ofstream(dir + "flat.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    const std::string avif = dir + "grid.avif";
    if (std::system(("avifenc -s 10 --grid 32x32 " + dir + "flat.png " + avif + " > /dev/null").c_str()) == 0)
        made = avif;
    return made;
}

struct Silence {
    const char* name;
    int signal;
    // Whether a writer opens the pipe (and sends nothing): the program then waits in
    // read(), else in open().
    bool opened;
};
std::ostream& operator<<(std::ostream& os, const Silence& s)
{
    return os << s.name;
}
struct SilentPipe : WindowTest, ::testing::WithParamInterface<Silence> { };

} // namespace

TEST_P(SilentPipe, ASignalEndsTheWaitAtOnceWithoutAWord)
{
    const std::string fifo = testing::TempDir() + "silent-" + GetParam().name;
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {PICTURE_A, fifo});
    int writer = -1;
    if (GetParam().opened) {
        // Succeeds once the program has the pipe open for reading.
        ASSERT_TRUE(Eventually(Patience, [&] {
            writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        })) << program.Stderr();
    }
    const char* where = GetParam().opened ? "pipe_read" : "wait_for_partner";
    ASSERT_TRUE(Eventually(Patience, [&] { return WaitsIn(program.Pid(), where); }))
        << "never waited in " << where << "; stderr: " << program.Stderr();
    kill(program.Pid(), GetParam().signal);
    int code = -1;
    EXPECT_TRUE(program.WaitExit(Patience, &code)) << "still waiting";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(program.Stderr(), "");
    EXPECT_EQ(CountWindowsByName("reveal"), 0);
    if (writer >= 0)
        close(writer);
    unlink(fifo.c_str());
}

INSTANTIATE_TEST_SUITE_P(Hostile, SilentPipe,
                         ::testing::Values(Silence{"NoWriterInterrupt", SIGINT, false},
                                           Silence{"NoWriterTerminate", SIGTERM, false},
                                           Silence{"NoWriterHangUp", SIGHUP, false},
                                           Silence{"NothingSentTerminate", SIGTERM, true},
                                           Silence{"NothingSentHangUp", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no display and no runtime folder, the program's own line is the only one: no
// toolkit's complaint about XDG_RUNTIME_DIR before it.
TEST_F(WindowTest, NoDisplayAndNoRuntimeFolderSayOneLine)
{
    Program program(REVEAL_EXE, {}, [] {
        unsetenv("DISPLAY");
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("WAYLAND_DISPLAY");
    });
    int code = -1;
    ASSERT_TRUE(program.WaitExit(Patience, &code));
    EXPECT_EQ(code, 1);
    const std::string err = program.Stderr();
    EXPECT_EQ(err.rfind("reveal: Cannot open a display", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A missing file whose path is 2,900 characters long: stderr names it whole, and its
// box fits on the 1920 x 1080 screen, where the whole path would make it 20,000 pixels
// wide and off the screen's left edge.
TEST_F(WindowTest, ABoxForALongPathFitsOnTheScreen)
{
    MovePointer(0, 0);
    std::string path;
    for (int i = 0; i < 29; ++i)
        path += "/" + std::string(99, 'd');
    path += "/name.jpg";
    Program program(REVEAL_EXE, {path, PICTURE_B});
    const Window box = FindWindowByName("reveal", Patience);
    ASSERT_NE(box, 0u) << program.Stderr();
    const std::string want = "reveal: " + path + ": cannot be opened: No such file or directory\n";
    EXPECT_TRUE(Eventually(Patience, [&] { return program.Stderr() == want; })) << program.Stderr();
    int x = 0, y = 0;
    ClientOrigin(box, &x, &y);
    const Screenshot shot = Capture(box);
    EXPECT_GE(x, 0);
    EXPECT_LE(x + shot.width, 1920);
    Xdotool("key --window " + std::to_string(box) + " Return");
    int code = -1;
    ASSERT_TRUE(program.WaitExit(Patience, &code));
    EXPECT_EQ(code, 2);
}

// A signal while the pair decodes ends the program there: no window, no line, status 0,
// and far less processor time than the decode the program would otherwise finish (held
// against a whole run on the same pair, side by side).
TEST_F(WindowTest, ASignalEndsADecodeAtOnce)
{
    const std::string slow = SlowPicture();
    ASSERT_FALSE(slow.empty()) << "avifenc could not make the grid";
    MovePointer(0, 0);
    long whole = 0;
    {
        Program program(REVEAL_EXE, {slow, slow});
        ASSERT_NE(program.FindWindow(Patience), 0u) << program.Stderr();
        kill(program.Pid(), SIGTERM);
        int code = -1;
        ASSERT_TRUE(program.WaitExit(Patience, &code));
        whole = program.CpuMs();
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Program program(REVEAL_EXE, {slow, slow});
        ASSERT_TRUE(Eventually(Patience, [&] { return HasThread(program.Pid(), "decode B"); }))
            << "picture B's decode never started; stderr: " << program.Stderr();
        kill(program.Pid(), signal);
        int code = -1;
        ASSERT_TRUE(program.WaitExit(Patience, &code)) << "still decoding";
        EXPECT_EQ(code, 0);
        EXPECT_EQ(program.Stderr(), "");
        EXPECT_EQ(CountWindowsByName("reveal"), 0);
        EXPECT_LT(program.CpuMs(), whole / 2) << "a whole run took " << whole << " ms";
    }
}
