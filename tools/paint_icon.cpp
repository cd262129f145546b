// paint_icon OUT.rgba OUT.pam
// Paints the program's 64 x 64 icon: a soft oval window onto night in a day sky, the
// toy in one picture. Writes raw RGBA (embedded as the window's icon) and a PAM file
// with alpha (turned into the installed PNG by ImageMagick).
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int S = 64;
double Clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
double Smooth(double e0, double e1, double v)
{
    const double t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: paint_icon OUT.rgba OUT.pam\n");
        return 2;
    }
    std::vector<unsigned char> rgba(S * S * 4);
    constexpr int N = 4;
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < N; ++j)
                for (int i = 0; i < N; ++i) {
                    const double px = x + (i + 0.5) / N, py = y + (j + 0.5) / N;
                    // Rounded square tile.
                    const double dx = std::fmax(std::fabs(px - 32) - 22, 0), dy = std::fmax(std::fabs(py - 32) - 22, 0);
                    if (std::hypot(dx, dy) > 8)
                        continue;
                    // Day: sky to hills.
                    double cr = 0.35 + 0.4 * py / S, cg = 0.60 + 0.3 * py / S, cb = 0.95;
                    if (py > 44 + 4 * std::sin(px / 7))
                        cr = 0.30, cg = 0.62, cb = 0.25;
                    // Night through a soft oval, stars and a moon.
                    const double e = std::hypot((px - 34) / 22.0, (py - 30) / 15.0);
                    const double night = Smooth(1.0, 0.75, e);
                    double nr = 0.05, ng = 0.07, nb = 0.25;
                    if (py > 44 + 4 * std::sin(px / 7))
                        nr = 0.02, ng = 0.08, nb = 0.08;
                    if (std::hypot(px - 42, py - 24) < 5)
                        nr = 0.97, ng = 0.95, nb = 0.80;
                    for (auto [sx, sy] : {std::pair{24.0, 22.0}, {30.0, 30.0}, {20.0, 33.0}, {47.0, 34.0}})
                        if (std::hypot(px - sx, py - sy) < 0.9)
                            nr = ng = nb = 1.0;
                    r += cr + (nr - cr) * night;
                    g += cg + (ng - cg) * night;
                    b += cb + (nb - cb) * night;
                    a += 1;
                }
            unsigned char* p = &rgba[size_t(y * S + x) * 4];
            // Colours are stored premultiplied by coverage, then un-premultiplied.
            p[3] = static_cast<unsigned char>(std::lround(255 * a / (N * N)));
            p[0] = a ? static_cast<unsigned char>(std::lround(255 * r / a)) : 0;
            p[1] = a ? static_cast<unsigned char>(std::lround(255 * g / a)) : 0;
            p[2] = a ? static_cast<unsigned char>(std::lround(255 * b / a)) : 0;
        }
    FILE* raw = std::fopen(argv[1], "wb");
    FILE* pam = std::fopen(argv[2], "wb");
    if (!raw || !pam) {
        std::perror("paint_icon");
        return 1;
    }
    std::fwrite(rgba.data(), 1, rgba.size(), raw);
    std::fprintf(pam, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", S, S);
    std::fwrite(rgba.data(), 1, rgba.size(), pam);
    return std::fclose(raw) == 0 && std::fclose(pam) == 0 ? 0 : 1;
}
