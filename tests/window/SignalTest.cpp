// SIGINT, SIGTERM and SIGHUP end the program as its close box does; an error box that
// is up closes, and the program ends with the status the box would have led to.
#include "WindowFixture.h"

#include <csignal>
#include <cstdlib>

namespace {

struct Ending {
    const char* name;
    int signal;
};
std::ostream& operator<<(std::ostream& os, const Ending& e)
{
    return os << e.name;
}
struct EndingSignal : WindowTest, ::testing::WithParamInterface<Ending> { };

// Sends Signal once the box is up; the program must end with Want and the box go.
void ExpectBoxClosedBySignal(Program& program, int Signal, int Want)
{
    ASSERT_NE(FindWindowByName("reveal", Patience), 0u) << "no error box; stderr: " << program.Stderr();
    kill(program.Pid(), Signal);
    int code = -1;
    ASSERT_TRUE(program.WaitExit(Patience, &code)) << "still running with its box: " << program.Stderr();
    EXPECT_EQ(code, Want) << program.Stderr();
    EXPECT_TRUE(Eventually(Patience, [] { return CountWindowsByName("reveal") == 0; })) << "the box stayed";
}

} // namespace

TEST_P(EndingSignal, EndsTheRunningWindowByItsClosePath)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    std::string difference;
    ASSERT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    kill(program->Pid(), GetParam().signal);
    int code = -1;
    ASSERT_TRUE(program->WaitExit(Patience, &code)) << "still running";
    EXPECT_EQ(code, 0) << program->Stderr();
    EXPECT_EQ(program->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(Ending{"Interrupt", SIGINT}, Ending{"Terminate", SIGTERM},
                                           Ending{"HangUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, SignalClosesAFileFaultBoxAndEndsWithStatusTwo)
{
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {README_FILE, PICTURE_B});
    ExpectBoxClosedBySignal(program, SIGTERM, 2);
}

TEST_F(WindowTest, SignalClosesASetUpFailureBoxAndEndsWithStatusOne)
{
    MovePointer(0, 0);
    setenv("REVEAL_POINTER_REACH", "everywhere", 1);
    Program program(REVEAL_EXE);
    unsetenv("REVEAL_POINTER_REACH");
    ExpectBoxClosedBySignal(program, SIGHUP, 1);
}

// A box over the running window (a tick that failed) closes too, and the window ends
// by its close path.
TEST_F(WindowTest, SignalClosesABoxOverTheRunningWindowAndEndsWithStatusZero)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    Xdotool("mousemove --screen 1 100 100");
    ExpectBoxClosedBySignal(*program, SIGINT, 0);
    MovePointer(0, 0);
}
