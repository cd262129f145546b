// The README's animation: the pointer sweeps across the real window under Xvfb and
// each of 60 frames is written to REVEAL_FRAMES as a PPM file; scripts/make-animation
// turns them into a GIF.
#include "WindowBench.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool WritePpm(const std::string& Path, const Screenshot& Shot)
{
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", Shot.width, Shot.height);
    for (const Rgb& p : Shot.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                      static_cast<unsigned char>(p.b)};
        std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
}

} // namespace

int main()
{
    const char* dir = std::getenv("REVEAL_FRAMES");
    if (dir == nullptr) {
        std::fprintf(stderr, "record_sweep: set REVEAL_FRAMES to a folder\n");
        return 2;
    }
    TWindowBench bench;
    Window w = 0;
    auto program = WindowTest::Start(&w);
    if (w == 0)
        return TWindowBench::ExitStatus();
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    constexpr int Frames = 60;
    for (int i = 0; i < Frames; ++i) {
        // Two passes of a gentle wave across the window, then the pointer leaves.
        const double t = double(i) / (Frames - 12);
        const int x = i < Frames - 12 ? int(-40 + t * 2 * 590) % 590 : 700;
        const int y = int(142 + 70 * std::sin(t * 9.0));
        Xdotool("mousemove " + std::to_string(ox + x) + " " + std::to_string(oy + y));
        SleepMs(40);
        char name[64];
        std::snprintf(name, sizeof name, "/frame%03d.ppm", i);
        if (!WritePpm(std::string(dir) + name, Capture(w))) {
            std::fprintf(stderr, "record_sweep: cannot write %s%s\n", dir, name);
            return 1;
        }
    }
    WindowTest::CloseWithF12(*program, w);
    return TWindowBench::ExitStatus();
}
