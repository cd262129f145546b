// What the measuring programs that run the real program in a window share: an Xvfb of
// their own for the run, and an exit status that says whether any step failed.
#pragma once

#include "tests/window/WindowFixture.h"

#include <cstdio>

// The test support reports a failed step as a test does; outside a test it is kept
// in the ad hoc result, read when the run ends.
class TWindowBench {
public:
    TWindowBench() { FServer.SetUp(); }
    ~TWindowBench() { FServer.TearDown(); }
    TWindowBench(const TWindowBench&) = delete;
    TWindowBench& operator=(const TWindowBench&) = delete;

    // 0 when every step went well, else 1 with a line on stderr.
    static int ExitStatus()
    {
        if (!::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed())
            return 0;
        std::fprintf(stderr, "FAILED: a step of the run failed (see above)\n");
        return 1;
    }

private:
    XvfbEnvironment FServer;
};
