// paint_pictures OUT-A.jpg OUT-B.jpg
// Paints the program's two pictures: one lakeside scene by day (A) and by night (B),
// with every shape in the same place so that the reveal lines up. Each pixel is the
// mean of 4 x 4 samples. Written as JFIF 1.01 baseline JPEG, 4:2:0, one scan.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int W = 510, H = 285;
// y grows downwards. The lake is mirrored about this line, and the sky's gradient ends on it.
constexpr double Horizon = 178.0;

// Components run nominally from 0 to 1, but added glows can pass 1; Paint clamps the averaged
// result before it becomes bytes.
struct Rgb {
    double r, g, b;
};
Rgb operator*(Rgb c, double k)
{
    return {c.r * k, c.g * k, c.b * k};
}
Rgb operator+(Rgb a, Rgb b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb Mix(const Rgb& a, const Rgb& b, double t)
{
    return a * (1 - t) + b * t;
}
double Clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
// The edges may be given in falling order: Smooth(17, 15.5, d) is 1 up to 15.5, 0.5 at 16.25 and 0
// from 17. Equal edges would divide by zero.
double Smooth(double e0, double e1, double v)
{
    const double t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// A repeatable value from 0 to 1 for a lattice point. It keeps no state, so both pictures get the
// same shapes, and unsigned arithmetic makes the overflow well defined.
double Hash(int x, int y)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFFFF) / double(0xFFFFFF);
}

double Noise(double x, double y)
{
    // Floor, not truncation, keeps fx and fy within 0 to 1 for negative positions as well.
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = Hash(xi, yi), b = Hash(xi + 1, yi), c = Hash(xi, yi + 1), d = Hash(xi + 1, yi + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double Fbm(double x, double y)
{
    // The five weights, 0.5 down to 0.03125, add up to 0.96875, so the result never reaches 1.
    double sum = 0, amp = 0.5;
    for (int i = 0; i < 5; ++i, x *= 2.03, y *= 2.03, amp *= 0.5)
        sum += amp * Noise(x, y);
    return sum;
}

// Ridge heights: the far range, the near range, the left shore.
double FarRidge(double x)
{
    // Ridged noise gives sharp peaks; one broad summit stands behind the lake.
    const double n = 1 - std::fabs(2 * Fbm(x / 60.0, 3.1) - 1);
    // Subtracting raises the ridge. The noise lifts it by at most 70, to y = 80, and the summit at
    // x = 300 adds up to 38, so it never passes y = 42.
    return 150 - 70 * n * n - 38 * std::exp(-std::pow((x - 300) / 45.0, 2));
}
double NearRidge(double x)
{
    // Stays between about y = 115 and 150, so below 150 Mountains always hits and no sky shows
    // between the range and the lake.
    return 150 - 36 * Fbm(x / 45.0 + 7, 9.4);
}
double Shore(double x)
{
    // A parabola with its highest ground near x = 30. By x = 268 it has passed 285, the bottom
    // edge of the picture, and the grass ends.
    return 206 + 0.0014 * (x - 30) * (x - 30) + 6 * Fbm(x / 30.0, 1.7);
}

struct Scene {
    bool night;

    // y must not be negative: a fractional power of a negative t is NaN. The mirrored points that
    // At asks for stay well below the top edge.
    Rgb Sky(double x, double y) const
    {
        const double t = y / Horizon;
        if (!night) {
            Rgb c = Mix(Rgb{0.25, 0.50, 0.86}, Rgb{0.86, 0.91, 0.96}, std::pow(t, 1.6));
            const double d = std::hypot(x - 395, y - 58);
            c = c + Rgb{1.0, 0.93, 0.72} * (0.45 * std::exp(-d / 38.0));
            if (d < 17)
                c = Mix(c, Rgb{1.0, 0.99, 0.92}, Smooth(17, 15.5, d));
            // The two fades keep clouds off the top edge and the mountains; both are full from y =
            // 40 to 70.
            const double cloud = Smooth(0.52, 0.72, Fbm(x / 60.0, y / 18.0)) * Smooth(0, 40, y) * Smooth(130, 70, y);
            return Mix(c, Rgb{1, 1, 1}, cloud * 0.85);
        }
        Rgb c = Mix(Rgb{0.02, 0.03, 0.10}, Rgb{0.16, 0.10, 0.28}, std::pow(t, 2.0));
        // Aurora: curtains whose brightness follows a slow wave across the sky.
        const double wave = 60 + 18 * std::sin(x / 47.0) + 9 * std::sin(x / 13.0 + 1.3);
        const double curtain = std::exp(-std::pow((y - wave) / 22.0, 2)) * (0.55 + 0.45 * Noise(x / 6.0, 2.0));
        c = c + Rgb{0.10, 0.85, 0.45} * (0.55 * curtain) +
            Rgb{0.45, 0.15, 0.60} * (0.25 * std::exp(-std::pow((y - wave + 30) / 18.0, 2)));
        // Whole coordinates make all 16 samples of a sky pixel agree, so a star fills its pixel.
        // Its brightness comes from the swapped hash, because Hash(sx, sy) is above 0.9965 for
        // every star and would make them all alike.
        const int sx = int(x), sy = int(y);
        if (Hash(sx, sy) > 0.9965)
            c = Mix(c, Rgb{1, 1, 0.95}, 0.6 + 0.4 * Hash(sy, sx));
        const double d = std::hypot(x - 395, y - 58);
        c = c + Rgb{0.75, 0.80, 0.95} * (0.25 * std::exp(-d / 30.0));
        if (d < 17) {
            const double crater = 0.12 * Smooth(0.55, 0.7, Fbm(x / 5.0, y / 5.0));
            c = Mix(c, Rgb{0.96, 0.95, 0.86} * (1 - crater), Smooth(17, 15.5, d));
        }
        return c;
    }

    Rgb Mountains(double x, double y, bool* hit) const
    {
        *hit = true;
        if (y > NearRidge(x)) {
            const double shade = Fbm(x / 20.0, y / 20.0);
            return night ? Rgb{0.04, 0.06, 0.12} * (0.8 + 0.4 * shade) : Rgb{0.22, 0.36, 0.30} * (0.75 + 0.5 * shade);
        }
        const double top = FarRidge(x);
        if (y > top) {
            // Snow is full down to 5 pixels below the ridge line and gone at 16. The second factor
            // leaves ridges lower than y = 112 bare and lets those above 92 carry all of it.
            const double snow = Smooth(top + 16, top + 5, y) * Smooth(112, 92, top);
            const double shade = Fbm(x / 12.0, y / 12.0);
            Rgb rock = night ? Rgb{0.09, 0.10, 0.20} : Rgb{0.46, 0.52, 0.66};
            Rgb ice = night ? Rgb{0.55, 0.62, 0.78} : Rgb{0.97, 0.98, 1.0};
            return Mix(rock * (0.8 + 0.4 * shade), ice, snow);
        }
        *hit = false;
        return {};
    }

    // The cabin and pines on the left shore; hit is false where they are not.
    Rgb Shoreline(double x, double y, bool* hit) const
    {
        *hit = true;
        // Cabin body with a pitched roof, chimney, a door and two windows.
        if (x > 92 && x < 152 && y > 182 && y < 214) {
            const bool window = (y > 190 && y < 202) && ((x > 100 && x < 112) || (x > 132 && x < 144));
            if (window)
                return night ? Rgb{1.0, 0.78, 0.35} : Rgb{0.55, 0.70, 0.85};
            if (x > 117 && x < 127 && y > 196)
                return night ? Rgb{0.20, 0.10, 0.05} : Rgb{0.36, 0.20, 0.10};
            const double plank = 0.9 + 0.1 * std::sin(y * 1.9);
            return (night ? Rgb{0.16, 0.08, 0.05} : Rgb{0.55, 0.30, 0.16}) * plank;
        }
        // The half width grows from 3.2 at y = 158 to 38 at the eaves, 8 more than the walls.
        // Tested before the chimney, the roof hides the chimney's foot.
        if (y > 158 && y <= 182 && std::fabs(x - 122) < 38 - (182 - y) * 1.45)
            return night ? Rgb{0.10, 0.08, 0.12} : Rgb{0.55, 0.16, 0.12};
        if (x > 136 && x < 144 && y > 160 && y < 176)
            return night ? Rgb{0.08, 0.06, 0.08} : Rgb{0.40, 0.35, 0.33};
        // Pines: stacked triangles.
        static const double pines[][3] = {{30, 222, 62}, {58, 214, 50}, {178, 212, 44}, {200, 220, 34}, {14, 230, 40}};
        for (const auto& p : pines) {
            const double px = p[0], base = p[1], height = p[2];
            const double rel = (base - y) / height;
            if (rel > 0 && rel < 1) {
                // Restarts at 0 three times up the tree, so the outline steps outwards at each
                // join: a pine 50 high goes from a half width of 7.9 to 11.3 at one third of its
                // height.
                const double tier = std::fmod(rel * 3, 1.0);
                const double half = height * 0.34 * (1 - rel) * (0.7 + 0.3 * (1 - tier));
                if (std::fabs(x - px) < half) {
                    const double light = 0.8 + 0.3 * Smooth(-half, half, x - px);
                    return (night ? Rgb{0.02, 0.06, 0.06} : Rgb{0.08, 0.30, 0.16}) * light;
                }
            }
        }
        *hit = false;
        return {};
    }

    // Leaves out grass and lake, which lets At call it for mirrored points without recursing into
    // the water.
    Rgb Above(double x, double y) const
    {
        bool hit = false;
        Rgb c = Shoreline(x, y, &hit);
        if (hit)
            return c;
        c = Mountains(x, y, &hit);
        return hit ? c : Sky(x, y);
    }

    Rgb At(double x, double y) const
    {
        bool hit = false;
        Rgb c = Shoreline(x, y, &hit);
        if (hit)
            return c;
        if (y > Shore(x)) {
            const double grass = Fbm(x / 8.0, y / 8.0);
            return night ? Rgb{0.03, 0.07, 0.05} * (0.7 + 0.6 * grass) : Rgb{0.30, 0.52, 0.20} * (0.7 + 0.6 * grass);
        }
        if (y > Horizon) {
            // The lake mirrors everything above it, broken up by ripples that grow nearer the viewer.
            const double depth = (y - Horizon) / (H - Horizon);
            // Shifts the mirrored point by at most 1 pixel sideways at the horizon and 6 at the
            // bottom edge.
            const double ripple = (Noise(x / 9.0, y * 0.9) - 0.5) * (2 + 10 * depth);
            Rgb mirrored = Above(x + ripple, 2 * Horizon - y + ripple * 0.4);
            Rgb water = night ? Rgb{0.02, 0.04, 0.10} : Rgb{0.10, 0.28, 0.40};
            c = Mix(mirrored, water, 0.30 + 0.35 * depth);
            // The moon's glitter hangs below its disc at x = 395, and its half width shrinks from
            // 10 to 5 towards the viewer; the noise test breaks it into patches.
            if (night && std::fabs(x - 395 - ripple * 3) < 10 * (1 - depth * 0.5) && Noise(x / 3.0, y * 1.7) > 0.45)
                c = Mix(c, Rgb{0.95, 0.93, 0.80}, 0.55);
            if (night && std::fabs(x - 122 - ripple * 2) < 22 && y < 240 && Noise(x / 2.0, y * 2.1) > 0.55)
                c = Mix(c, Rgb{1.0, 0.70, 0.30}, 0.40 * (1 - depth));
            return c;
        }
        return Above(x, y);
    }
};

std::vector<unsigned char> Paint(bool night)
{
    const Scene scene{night};
    std::vector<unsigned char> rgb(size_t(W) * H * 3);
    constexpr int S = 4;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Rgb sum{0, 0, 0};
            for (int j = 0; j < S; ++j)
                for (int i = 0; i < S; ++i)
                    sum = sum + scene.At(x + (i + 0.5) / S, y + (j + 0.5) / S);
            sum = sum * (1.0 / (S * S));
            unsigned char* p = &rgb[(size_t(y) * W + x) * 3];
            p[0] = static_cast<unsigned char>(std::lround(255 * Clamp01(sum.r)));
            p[1] = static_cast<unsigned char>(std::lround(255 * Clamp01(sum.g)));
            p[2] = static_cast<unsigned char>(std::lround(255 * Clamp01(sum.b)));
        }
    return rgb;
}

bool Write(const char* path, const std::vector<unsigned char>& rgb)
{
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return false;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // Must be set before jpeg_create_compress, which may already report through it. The standard
    // handler ends the process on a fatal error, so the calls below have no result to test.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = W;
    cinfo.image_height = H;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults are what the program expects: JFIF 1.01, square pixels, 2x2 luma
    // sampling, baseline Huffman coding, one interleaved scan, no restarts.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 88, TRUE);
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&rgb[size_t(cinfo.next_scanline) * W * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: paint_pictures DAY.jpg NIGHT.jpg\n");
        return 2;
    }
    // If the day picture fails, the night one is not painted.
    return Write(argv[1], Paint(false)) && Write(argv[2], Paint(true)) ? 0 : 1;
}
