// paint_icon SIZE OUT.png | paint_icon --rgba OUT.rgba
// Paints the program's icon: a soft oval window onto night in a day sky, the toy in
// one picture. The artwork is drawn in a 64-unit square and sampled at any size, so
// every installed size (16 to 256) and the 64 x 64 raw RGBA built into the window
// come from the same drawing.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double Units = 64;

double Clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

double Smooth(double e0, double e1, double v)
{
    const double t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct Colour {
    double r, g, b;
};

// The colour at a point of the artwork, or false outside the rounded tile.
bool Sample(double px, double py, Colour* c)
{
    const double dx = std::fmax(std::fabs(px - 32) - 22, 0), dy = std::fmax(std::fabs(py - 32) - 22, 0);
    if (std::hypot(dx, dy) > 8)
        return false;
    const bool hills = py > 44 + 4 * std::sin(px / 7);
    // Day: sky to hills.
    Colour day{0.35 + 0.4 * py / Units, 0.60 + 0.3 * py / Units, 0.95};
    if (hills)
        day = {0.30, 0.62, 0.25};
    // Night through a soft oval, stars and a moon.
    const double night = Smooth(1.0, 0.75, std::hypot((px - 34) / 22.0, (py - 30) / 15.0));
    Colour dark{0.05, 0.07, 0.25};
    if (hills)
        dark = {0.02, 0.08, 0.08};
    if (std::hypot(px - 42, py - 24) < 5)
        dark = {0.97, 0.95, 0.80};
    for (auto [sx, sy] : {std::pair{24.0, 22.0}, {30.0, 30.0}, {20.0, 33.0}, {47.0, 34.0}})
        if (std::hypot(px - sx, py - sy) < 0.9)
            dark = {1.0, 1.0, 1.0};
    *c = {day.r + (dark.r - day.r) * night, day.g + (dark.g - day.g) * night, day.b + (dark.b - day.b) * night};
    return true;
}

// Size x Size RGBA pixels; each pixel averages N x N samples (never fewer than four a
// side, more at small sizes so that thin shapes still count).
std::vector<unsigned char> Paint(int Size)
{
    const int n = std::max(4, static_cast<int>(4 * Units / Size));
    const double unit = Units / Size;
    std::vector<unsigned char> rgba(size_t(Size) * size_t(Size) * 4);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    Colour c;
                    if (!Sample((x + (i + 0.5) / n) * unit, (y + (j + 0.5) / n) * unit, &c))
                        continue;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    a += 1;
                }
            unsigned char* p = &rgba[(size_t(y) * size_t(Size) + size_t(x)) * 4];
            // Colours are summed over covered samples only: straight, not premultiplied.
            p[3] = static_cast<unsigned char>(std::lround(255 * a / (n * n)));
            p[0] = a ? static_cast<unsigned char>(std::lround(255 * r / a)) : 0;
            p[1] = a ? static_cast<unsigned char>(std::lround(255 * g / a)) : 0;
            p[2] = a ? static_cast<unsigned char>(std::lround(255 * b / a)) : 0;
        }
    return rgba;
}

bool WritePng(const char* Path, int Size, const std::vector<unsigned char>& Rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(Size);
    image.height = static_cast<png_uint_32>(Size);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, Path, 0, Rgba.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "paint_icon: %s: %s\n", Path, image.message);
        return false;
    }
    return true;
}

bool WriteRaw(const char* Path, const std::vector<unsigned char>& Rgba)
{
    FILE* f = std::fopen(Path, "wb");
    if (f == nullptr) {
        std::perror(Path);
        return false;
    }
    const bool written = std::fwrite(Rgba.data(), 1, Rgba.size(), f) == Rgba.size();
    return std::fclose(f) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--rgba") == 0)
        return WriteRaw(argv[2], Paint(64)) ? 0 : 1;
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "usage: paint_icon SIZE OUT.png | paint_icon --rgba OUT.rgba\n");
        return 2;
    }
    return WritePng(argv[2], size, Paint(size)) ? 0 : 1;
}
