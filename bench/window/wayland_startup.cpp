// Start-up on a Wayland desktop, side by side in one run: sway nested in an Xvfb of its
// own (as the compositor tests run it), the program on SDL's Wayland driver (with
// Mesa's llvmpipe on the caller's thread, LP_NUM_THREADS=0, the program's default,
// and with 2 threads, llvmpipe's own choice on 2 cores) and under Xwayland
// (SDL_VIDEODRIVER=x11), round after round, at output scale 1 and 1.5. Start-up is
// from the process's start to its first frame on the output: the window's centre, read
// back through grim, no longer black. Then, at once, the process's CPU time (all its
// threads, ended ones too) and its threads. Then 5 s of sweeping (the pointer across
// the window 100 times a second) and the CPU time it took: at 1.5 SDL draws at buffer
// scale 2 and the compositor reduces it, which is what a user sees there.
//   wayland_startup [ROUNDS]
// Each line: "driver scale: start-up ms, CPU ms, threads; sweep CPU % of one core",
// the medians of the rounds; the load averages before and after.
#include "WindowBench.h"
#include "tests/ProcStatus.h"
#include "tests/window/Compositor.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
};

const TCase Cases[] = {
    {"wayland, LP_NUM_THREADS=0", {}},
    {"wayland, LP_NUM_THREADS=2", {{"LP_NUM_THREADS", "2"}}},
    {"xwayland", {{"SDL_VIDEODRIVER", "x11"}}},
};

struct TFigures {
    std::vector<double> startMs, cpuMs, threads, sweepPercent;
};

double Median(std::vector<double> Values)
{
    if (Values.empty())
        return -1;
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// One start of the program under Sway; false when it never showed a first frame.
bool Measure(Compositor& Sway, double Scale, const TCase& Case, TFigures* Into)
{
    const auto start = std::chrono::steady_clock::now();
    auto program = Sway.Start(REVEAL_EXE, {}, Case.env);
    const std::string pid = std::to_string(program->Pid());
    Area at;
    const bool shown = Eventually(Patience, [&] {
        const std::vector<View> views = Sway.ViewsOf(program->Pid());
        if (views.size() != 1)
            return false;
        at = views[0].content;
        const Screenshot shot = Sway.Grab({at.x + at.width / 2, at.y + at.height / 2, 1, 1});
        return shot.width == 1 && !(shot.At(0, 0) == Rgb{0, 0, 0});
    });
    if (!shown) {
        std::fprintf(stderr, "%s: no first frame; stderr: %s\n", Case.name, program->Stderr().c_str());
        return false;
    }
    Into->startMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    Into->cpuMs.push_back(ProcCpuMs(pid));
    Into->threads.push_back(double(ProcStatusKiB(pid, "Threads")));
    // Sweeping: across the window's middle row and back, in device pixels of the Xvfb.
    const int left = int(at.x * Scale) + 10, right = int((at.x + at.width) * Scale) - 10;
    const int y = int((at.y + at.height / 2) * Scale);
    const double before = ProcCpuSeconds(pid);
    for (int i = 0; i < 500; ++i) {
        const int phase = i % 100;
        MovePointer(left + (right - left) * (phase < 50 ? phase : 100 - phase) / 50, y);
        SleepMs(10);
    }
    Into->sweepPercent.push_back((ProcCpuSeconds(pid) - before) * 100.0 / 5.0);
    MovePointer(0, 0);
    kill(program->Pid(), SIGTERM);
    int code = -1;
    return program->WaitExit(Patience, &code) && code == 0;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    TWindowBench bench;
    std::printf("load average before: %s\n", LoadAverage().c_str());
    for (const double scale : {1.0, 1.5}) {
        Compositor sway(scale);
        if (!sway.Running())
            return TWindowBench::ExitStatus();
        std::map<std::string, TFigures> figures;
        for (int round = 0; round < rounds; ++round)
            for (const TCase& c : Cases)
                Measure(sway, scale, c, &figures[c.name]);
        for (const TCase& c : Cases) {
            const TFigures& f = figures[c.name];
            std::printf(
                "%-26s scale %.1f: start-up %6.0f ms, CPU %5.0f ms, %2.0f threads; sweeping %5.1f %% of one core\n",
                c.name, scale, Median(f.startMs), Median(f.cpuMs), Median(f.threads), Median(f.sweepPercent));
        }
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return TWindowBench::ExitStatus();
}
