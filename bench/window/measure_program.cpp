// Whole-program figures in a real window under Xvfb, printed for scripts/bench:
// start-up to the first tick drawn, CPU and wake-ups with the pointer resting in three
// places and sweeping over the window, and peak resident memory. REVEAL_MEASURE_EXE
// measures another build of the program, for a before and after.
#include "WindowBench.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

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

} // namespace

int main()
{
    TWindowBench bench;
    MovePointer(0, 0);
    const auto start = std::chrono::steady_clock::now();
    const char* exe = std::getenv("REVEAL_MEASURE_EXE");
    Program program(exe ? exe : REVEAL_EXE);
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
    return TWindowBench::ExitStatus();
}
