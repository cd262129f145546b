// The pair's memory, each figure measured in a child process of its own from a warmed-up
// start (libraries loaded, one pair shown and let go of), its peak counted from there
// (/proc/self/clear_refs resets VmHWM):
// - stepping through 20 pairs of 1.1 to 7.2 megapixels, the next decoded ahead as the
//   window does it, against the two largest pairs each shown alone and their estimate;
// - 200 reloads of one pair, resident memory after a warm-up of 20 and after 200.
// Printed for scripts/bench.
#include "app/DecodeMemory.h"
#include "bench/PairSteps.h"
#include "pictures/Allocator.h"
#include "tests/ProcStatus.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const TPoint Room{1904, 1016};
constexpr int Pairs = 20;

struct TPictureSize {
    int Width, Height;
};

// Pair K's size: 1200 x 900 to 3100 x 2325, the largest in the middle of the row.
TPictureSize SizeOf(int K)
{
    const int width = 1200 + 100 * ((K * 7) % Pairs);
    return {width, width * 3 / 4};
}

std::string Dir()
{
    return "/tmp/pair-memory-" + std::to_string(getpid()) + "/";
}

std::string File(const std::string& Dir, int K, bool B)
{
    return Dir + (B ? "b" : "a") + std::to_string(K) + ".jpg";
}

double Mb(long KiB)
{
    return double(KiB) / 1024.0;
}

long Status(const char* Field)
{
    return ProcStatusKiB("self", Field);
}

// Runs Work in a child from a warmed-up start, with the peak reset; Work gives back up
// to four figures in KiB, counted from the resident memory at the start.
std::vector<long> InChild(const std::string& Dir, const std::function<std::vector<long>(long Start)>& Work)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        {
            TTestLoop loop;
            TShownPair shown(loop);
            shown.Show(OpenWaiting(loop, File(Dir, 0, false), File(Dir, 0, true), Room, false, false));
            shown.DecodeFullResolution();
            shown.Release();
            loop.RunQueued();
        }
        std::ofstream("/proc/self/clear_refs") << "5";
        const long start = Status("VmRSS");
        std::vector<long> figures = Work(start);
        figures.resize(4, 0);
        const ssize_t wrote = write(out[1], figures.data(), figures.size() * sizeof(long));
        _exit(wrote == ssize_t(figures.size() * sizeof(long)) ? 0 : 1);
    }
    close(out[1]);
    std::vector<long> figures(4, 0);
    const ssize_t got = read(out[0], figures.data(), figures.size() * sizeof(long));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != ssize_t(figures.size() * sizeof(long)) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return figures;
}

// Pair K shown alone with its full resolution: its peak over the start.
long PairAlone(const std::string& Dir, int K)
{
    const auto figures = InChild(Dir, [&](long Start) {
        TTestLoop loop;
        TShownPair shown(loop);
        shown.Show(OpenWaiting(loop, File(Dir, K, false), File(Dir, K, true), Room, false, false));
        shown.DecodeFullResolution();
        const long peak = Status("VmHWM") - Start;
        shown.Release();
        loop.RunQueued();
        return std::vector<long>{peak};
    });
    return figures.empty() ? -1 : figures[0];
}

// Every pair in turn, the next opened ahead once the full resolution of the one shown
// has ended, then stepped to: the peak over the start.
long Stepping(const std::string& Dir)
{
    const auto figures = InChild(Dir, [&](long Start) {
        TTestLoop loop;
        TShownPair shown(loop);
        shown.Show(OpenWaiting(loop, File(Dir, 0, false), File(Dir, 0, true), Room, false, false));
        for (int k = 1; k < Pairs; ++k) {
            shown.DecodeFullResolution();
            auto ahead = OpenWaiting(loop, File(Dir, k, false), File(Dir, k, true), Room, false, true);
            if (!ahead)
                return std::vector<long>{-1};
            shown.Show(std::move(ahead));
        }
        shown.DecodeFullResolution();
        const long peak = Status("VmHWM") - Start;
        shown.Release();
        loop.RunQueued();
        return std::vector<long>{peak};
    });
    return figures.empty() ? -1 : figures[0];
}

// Pair K reloaded Times times, each shown and its full resolution decoded: resident
// memory over the start after Warm reloads and after Times.
std::vector<long> Reloads(const std::string& Dir, int K, int Warm, int Times)
{
    return InChild(Dir, [&](long Start) {
        TTestLoop loop;
        TShownPair shown(loop);
        shown.Show(OpenWaiting(loop, File(Dir, K, false), File(Dir, K, true), Room, false, false));
        shown.DecodeFullResolution();
        long warm = 0;
        for (int i = 1; i <= Times; ++i) {
            auto pair = OpenWaiting(loop, File(Dir, K, false), File(Dir, K, true), Room, true, false);
            if (!pair)
                return std::vector<long>{-1, -1};
            shown.Show(std::move(pair));
            shown.DecodeFullResolution();
            loop.RunQueued();
            if (i == Warm)
                warm = Status("VmRSS") - Start;
        }
        const long after = Status("VmRSS") - Start;
        shown.Release();
        loop.RunQueued();
        return std::vector<long>{warm, after};
    });
}

} // namespace

int main()
{
    KeepDecoderBlocksAtHand(); // as the program does
    RegisterPictureClasses();
    const std::string dir = Dir();
    mkdir(dir.c_str(), 0700);
    for (int k = 0; k < Pairs; ++k) {
        const TPictureSize size = SizeOf(k);
        WritePhoto(File(dir, k, false), size.Width, size.Height, 2 * k);
        WritePhoto(File(dir, k, true), size.Width, size.Height, 2 * k + 1);
    }
    // The two largest pairs, and what the decode estimates for them at full resolution.
    std::vector<int> order(Pairs);
    for (int k = 0; k < Pairs; ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(), [](int A, int B) { return SizeOf(A).Width > SizeOf(B).Width; });
    long alone[2] = {PairAlone(dir, order[0]), PairAlone(dir, order[1])};
    double estimate = 0;
    for (int i = 0; i < 2; ++i) {
        const auto a = OpenPictureFile(File(dir, order[i], false)), b = OpenPictureFile(File(dir, order[i], true));
        estimate += double(FullMemoryNeeded(*a, *b).Together) / 1048576.0;
    }
    const long peak = Stepping(dir);
    std::printf("Stepping through %d pairs (%dx%d to %dx%d JPEG, the next decoded ahead): peak %.1f MB over the "
                "start; the two largest pairs each shown alone: %.1f + %.1f = %.1f MB (their full resolution "
                "estimated: %.1f MB); goal: peak <= the two largest: %s\n",
                Pairs, SizeOf(order[Pairs - 1]).Width, SizeOf(order[Pairs - 1]).Height, SizeOf(order[0]).Width,
                SizeOf(order[0]).Height, Mb(peak), Mb(alone[0]), Mb(alone[1]), Mb(alone[0] + alone[1]), estimate,
                peak >= 0 && alone[1] >= 0 && peak <= alone[0] + alone[1] ? "met" : "NOT MET");
    const int reloaded = order[Pairs / 2];
    const auto reloads = Reloads(dir, reloaded, 20, 200);
    if (reloads.size() < 2 || reloads[0] < 0)
        std::printf("Reloads: failed\n");
    else
        std::printf("200 reloads of a %dx%d JPEG pair, each shown with its full resolution: resident %.1f MB over "
                    "the start after 20, %.1f MB after 200 (growth %.1f MB); goal: no growth: %s\n",
                    SizeOf(reloaded).Width, SizeOf(reloaded).Height, Mb(reloads[0]), Mb(reloads[1]),
                    Mb(reloads[1] - reloads[0]), reloads[1] - reloads[0] <= 1024 ? "met" : "NOT MET");
    for (int k = 0; k < Pairs; ++k) {
        unlink(File(dir, k, false).c_str());
        unlink(File(dir, k, true).c_str());
    }
    rmdir(dir.c_str());
    return 0;
}
