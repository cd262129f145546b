// Whole-program figures in a real window under Xvfb, printed for scripts/bench:
// start-up to the first tick drawn, CPU and wake-ups with the pointer resting in three
// places and sweeping over the window, and peak resident memory. REVEAL_MEASURE_EXE
// measures another build of the program, for a before and after.
#include "WindowBench.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Format3(double Percent)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f %%", Percent);
    return text;
}

double CpuSeconds(pid_t pid)
{
    return ProcCpuSeconds(std::to_string(pid));
}

// CPU (% of one core) and wake-ups a second over Seconds.
void MeasureFor(pid_t pid, int Seconds, double* Cpu, double* WakeUps)
{
    const double cpu = CpuSeconds(pid);
    const long wakeUps = ProcWakeUps(std::to_string(pid));
    SleepMs(Seconds * 1000);
    *Cpu = (CpuSeconds(pid) - cpu) / Seconds * 100.0;
    *WakeUps = double(ProcWakeUps(std::to_string(pid)) - wakeUps) / Seconds;
}

// Milliseconds from Start until pixel (255, 142) of the program's window shows the
// first tick, -1 if it never did; the window is left in W.
double StartUpMs(Program& program, std::chrono::steady_clock::time_point Start, Window* W)
{
    const Rgb want = Blend(WindowTest::A().At(255, 142), WindowTest::B().At(255, 142), 1);
    for (int i = 0; i < 5000; ++i) {
        if (*W == 0)
            *W = program.FindWindow(0);
        if (*W != 0) {
            const Screenshot pixel = CaptureArea(*W, 255, 142, 1, 1);
            if (pixel.width == 1 && pixel.At(0, 0) == want)
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
        }
        SleepMs(1);
    }
    return -1;
}

// At rest in three places, each once the picture has come to rest there.
void MeasureResting(pid_t Pid, int Ox, int Oy)
{
    const struct {
        const char* name;
        int x, y;
    } places[] = {{"far away", -700, -390}, {"over the window", 255, 142}, {"within reach outside", -25, 142}};
    for (const auto& place : places) {
        MovePointer(Ox + place.x, Oy + place.y);
        SleepMs(4000);
        double cpu = 0, wakeUps = 0;
        MeasureFor(Pid, 10, &cpu, &wakeUps);
        std::printf("CPU and wake-ups, pointer resting %s, 10 s: %.3f %% of one core, %.1f wake-ups a second\n",
                    place.name, cpu, wakeUps);
    }
}

// Sweeps the pointer over the window for 10 s: CPU (% of one core) and wake-ups a second.
void MeasureSweeping(pid_t Pid, int Ox, int Oy, double* Cpu, double* WakeUps)
{
    Display* d = XvfbEnvironment::X();
    const double cpu = CpuSeconds(Pid);
    const long wakeUps = ProcWakeUps(std::to_string(Pid));
    const auto sweepStart = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - sweepStart < std::chrono::seconds(10); ++i) {
        const int x = (i * 3) % (PictureW + 200) - 100, y = 142 + int(100 * std::sin(i / 40.0));
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, Ox + x, Oy + y);
        XFlush(d);
        SleepMs(10);
    }
    *Cpu = (CpuSeconds(Pid) - cpu) / 10.0 * 100.0;
    *WakeUps = double(ProcWakeUps(std::to_string(Pid)) - wakeUps) / 10.0;
}

// The CPU time over Seconds three ways at once: the scheduler's count over the threads
// (schedstat, in ns), the clock-tick count of /proc/PID/stat, and perf's task-clock
// when perf can attach; each as % of one core, -1 when not had.
void MeasureThreeWays(pid_t Pid, int Seconds, double* Sched, double* Ticks, double* Perf, double* WakeUps)
{
    const std::string pid = std::to_string(Pid);
    const long wakeUps = ProcWakeUps(pid);
    const std::string perfCommand =
        "perf stat -x, -e task-clock -p " + pid + " -- sleep " + std::to_string(Seconds) + " 2>&1 >/dev/null";
    const double sched = ProcCpuSeconds(pid), ticks = ProcCpuMs(pid);
    std::FILE* perf = popen(perfCommand.c_str(), "r");
    char line[512] = {};
    double perfMs = -1;
    while (perf != nullptr && std::fgets(line, sizeof line, perf) != nullptr)
        if (std::strstr(line, "task-clock") != nullptr)
            perfMs = std::atof(line);
    if (perf == nullptr)
        SleepMs(Seconds * 1000);
    else
        pclose(perf);
    *Sched = (ProcCpuSeconds(pid) - sched) / Seconds * 100.0;
    *Ticks = (ProcCpuMs(pid) - ticks) / 1000.0 / Seconds * 100.0;
    *Perf = perfMs < 0 ? -1 : perfMs / 1000.0 / Seconds * 100.0;
    *WakeUps = double(ProcWakeUps(pid) - wakeUps) / Seconds;
}

// A pair of files zoomed to 1:1, its full resolution ready (the title says no more
// "loading"), the pointer away: the CPU time at rest with the levels held.
void MeasureRestingZoomed(const char* Exe)
{
    Program program(Exe, {VIEW_FIXTURES "/big-a.jpg", VIEW_FIXTURES "/big-b.jpg"});
    const Window w = program.FindWindow(20000);
    if (w == 0) {
        std::fprintf(stderr, "measure_program: no window for the pair; stderr: %s\n", program.Stderr().c_str());
        return;
    }
    Xdotool("key --window " + std::to_string(w) + " 1");
    const bool ready = Eventually(60000, [&] {
        const std::string title = WindowTitle(w, "_NET_WM_NAME");
        return title.find("1:1") != std::string::npos && title.find("loading") == std::string::npos;
    });
    MovePointer(0, 0);
    SleepMs(4000);
    double sched = 0, ticks = 0, perf = 0, wakeUps = 0;
    MeasureThreeWays(program.Pid(), 30, &sched, &ticks, &perf, &wakeUps);
    std::printf("CPU at rest at 1:1 with the levels held%s, 30 s: schedstat %.3f %%, clock ticks %.3f %%, perf "
                "task-clock %s of one core, %.1f wake-ups a second\n",
                ready ? "" : " (NOT READY)", sched, ticks, perf < 0 ? "(perf not had)" : Format3(perf).c_str(),
                wakeUps);
    WindowTest::CloseWithF12(program, w);
}

} // namespace

int main()
{
    TWindowBench bench;
    MovePointer(0, 0);
    const auto start = std::chrono::steady_clock::now();
    const char* measured = std::getenv("REVEAL_MEASURE_EXE");
    const char* exe = measured ? measured : REVEAL_EXE;
    Program program(exe);
    Window w = 0;
    const double startupMs = StartUpMs(program, start, &w);
    if (w == 0) {
        std::fprintf(stderr, "measure_program: no window; stderr: %s\n", program.Stderr().c_str());
        return 1;
    }
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    MeasureResting(program.Pid(), ox, oy);
    double sweeping = 0, sweepWakeUps = 0;
    MeasureSweeping(program.Pid(), ox, oy, &sweeping, &sweepWakeUps);
    const long peak = ProcStatusKiB(std::to_string(program.Pid()), "VmHWM");
    std::printf("start-up to first tick drawn: %.1f ms\n", startupMs);
    std::printf("CPU and wake-ups, pointer sweeping over the window, 10 s: %.2f %% of one core, %.0f wake-ups a "
                "second\n",
                sweeping, sweepWakeUps);
    std::printf("peak resident memory: %ld KiB\n", peak);
    WindowTest::CloseWithF12(program, w);
    MeasureRestingZoomed(exe);
    return TWindowBench::ExitStatus();
}
