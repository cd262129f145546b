// Start-up and memory with two large files (REVEAL_BENCH_A, REVEAL_BENCH_B, both of one
// format, opaque), as scripts/bench generates them: from the process's start to the
// first tick on screen, and the peak resident memory once it runs. JPEG and PNG files
// are decoded here and the pixel watched must be exact; files of other formats are
// known by the PNG files of the same pixels (REVEAL_BENCH_REF_A, _B) within the
// difference their encoders leave.
#include "WindowBench.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// 4000 x 3000 on 1920 x 1080 less the frame allowance: a quarter, 1000 x 750.
constexpr int Shown = 1000, Factor = 4, cx = 500, cy = 375;

struct TLargePair {
    std::string a, b;  // the files given
    int tolerance = 0; // how far the watched pixel may be from the reference's
    Rgb first, after;  // the first tick, or the ticks after it once its mask of 1 has faded
};

// The watched pixel as shown at a quarter: libjpeg's own reduced decode, or the mean of
// the 4 x 4 reference pixels it covers.
bool ReadPair(TLargePair* Pair)
{
    const char* pathA = std::getenv("REVEAL_BENCH_A");
    const char* pathB = std::getenv("REVEAL_BENCH_B");
    if (!(pathA && pathB)) {
        std::fprintf(stderr, "set REVEAL_BENCH_A and REVEAL_BENCH_B\n");
        return false;
    }
    const std::string nameA = pathA;
    const auto endsWith = [&](const char* end) { return nameA.size() > 4 && nameA.substr(nameA.size() - 4) == end; };
    const bool jpeg = endsWith(".jpg"), other = !jpeg && !endsWith(".png");
    const char* refA = other ? std::getenv("REVEAL_BENCH_REF_A") : pathA;
    const char* refB = other ? std::getenv("REVEAL_BENCH_REF_B") : pathB;
    if (!(refA && refB)) {
        std::fprintf(stderr, "set REVEAL_BENCH_REF_A and REVEAL_BENCH_REF_B for %s\n", pathA);
        return false;
    }
    const bool png = !jpeg;
    const Picture a = png ? DecodePngFile(refA) : DecodeJpegFile(pathA, 8 / Factor);
    const Picture b = png ? DecodePngFile(refB) : DecodeJpegFile(pathB, 8 / Factor);
    if (a.width == 0 || b.width == 0)
        return false; // the decode said why
    const int k = png ? Factor : 1;
    auto reduced = [&](const Picture& p) {
        int sum[3] = {0, 0, 0};
        for (int y = cy * k; y < (cy + 1) * k; ++y)
            for (int x = cx * k; x < (cx + 1) * k; ++x) {
                const Rgb c = p.At(x, y);
                sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
            }
        const int n = k * k;
        return Rgb{(sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n};
    };
    *Pair = {pathA, pathB, other ? 12 : 0, Blend(reduced(a), reduced(b), 1), Blend(reduced(a), reduced(b), 0)};
    return true;
}

// Watches the pixel from Start until it shows Pair's first tick (or those after it):
// the time on the clock and the program's CPU time then; -1 if it never did.
void WatchFirstTick(Program& program, const TLargePair& Pair, std::chrono::steady_clock::time_point Start, Window* W,
                    double* StartUpMs, double* CpuMs)
{
    for (int i = 0; i < 20000 && *StartUpMs < 0; ++i) {
        if (*W == 0)
            *W = program.FindWindow(0);
        if (*W == 0 && !program.Stderr().empty())
            break; // refused: its message says why
        if (*W != 0) {
            const Screenshot pixel = CaptureArea(*W, cx, cy, 1, 1);
            const auto near = [&](const Rgb& want) {
                const Rgb seen = pixel.At(0, 0);
                return std::abs(seen.r - want.r) <= Pair.tolerance && std::abs(seen.g - want.g) <= Pair.tolerance &&
                       std::abs(seen.b - want.b) <= Pair.tolerance;
            };
            if (pixel.width == 1 && (near(Pair.first) || near(Pair.after))) {
                *StartUpMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
                *CpuMs = ProcCpuMs(std::to_string(program.Pid()));
            }
        }
        if (*StartUpMs < 0)
            SleepMs(1);
    }
}

} // namespace

int main()
{
    TWindowBench bench;
    TLargePair pair;
    if (!ReadPair(&pair))
        return 2;
    MovePointer(0, 0);
    const auto start = std::chrono::steady_clock::now();
    Program program(REVEAL_EXE, {pair.a, pair.b});
    Window w = 0;
    double startupMs = -1, cpuMs = -1;
    WatchFirstTick(program, pair, start, &w, &startupMs, &cpuMs);
    if (w == 0) {
        std::fprintf(stderr, "no window; stderr: %s\n", program.Stderr().c_str());
        return 1;
    }
    XWindowAttributes at{};
    XGetWindowAttributes(XvfbEnvironment::X(), w, &at);
    EXPECT_EQ(at.width, Shown);
    SleepMs(1000);
    std::printf("%s pair shown at %d x %d\n", pair.a.substr(pair.a.size() - 3).c_str(), at.width, at.height);
    std::printf("start-up to first tick drawn: %.1f ms\n", startupMs);
    // Less shaken by other work on the machine than the time on the clock.
    std::printf("CPU time to first tick, all threads: %.0f ms\n", cpuMs);
    std::printf("peak resident memory: %ld KiB\n", ProcStatusKiB(std::to_string(program.Pid()), "VmHWM"));
    WindowTest::CloseWithF12(program, w);
    return TWindowBench::ExitStatus();
}
