// full_resolution_probe A B: opens a pair as the program does (both files read and
// decoded fitted to a 1920 x 1080 screen, each on its own thread, pictures kept whole
// where the format had them whole anyway), then makes their full resolution as the
// program does once the window shows, and prints
//   "ready-ms cpu-ms peak-KiB total-ms"
// ready-ms from the full resolution's start to both pictures' levels ready, total-ms
// from the program's start, the CPU time of all threads and the peak resident memory.
// scripts/bench holds it against bare_decode of the same files at full size.
#include "app/FullResolution.h"
#include "app/PictureFiles.h"
#include "pictures/Allocator.h"
#include "pictures/FormatList.h"
#include "tests/ProcStatus.h"
#include "tests/TestLoop.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    if (argc != 3) {
        std::fprintf(stderr, "usage: full_resolution_probe A B\n");
        return 2;
    }
    KeepDecoderBlocksAtHand(); // as the program does
    RegisterPictureClasses();
    try {
        TBitmap base, reveal;
        // The client area the program fits to on a 1920 x 1080 screen.
        TPairFiles files = OpenPair(argv[1], argv[2], TPoint{1904, 1016}, base, reveal);
        const auto fullStart = std::chrono::steady_clock::now();
        TTestLoop loop;
        std::unique_ptr<TFullPair> pair;
        bool ended = false;
        TFullResolution full(
            *files.A, *files.B, argv[1], argv[2], loop.Post(),
            [&](std::unique_ptr<TFullPair> Pair) {
                pair = std::move(Pair);
                ended = true;
            },
            std::move(files.WholeA), std::move(files.WholeB),
            std::move(files.WholeRestA), std::move(files.WholeRestB));
        while (!ended && loop.RunOne()) { }
        if (!pair) {
            std::fprintf(stderr, "full_resolution_probe: no full resolution\n");
            return 2;
        }
        const double ready = MillisecondsSince(fullStart), total = MillisecondsSince(start);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        std::printf("%.1f %.0f %ld %.1f\n", ready, cpu, ProcStatusKiB("self", "VmHWM"), total);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "full_resolution_probe: %s\n", e.what());
        return 2;
    }
    return 0;
}
