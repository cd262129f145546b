// Each format's estimate of its peak memory against the peak a process reaches opening a
// picture as the program does (read, header, decode at a scale), measured as the rise
// of VmHWM over the resident size before the file is read. Every estimate must be at
// least the peak and at most half as much again.
#include "TestSupport.h"

#include "JxlFiles.h"

#include <cstdlib>
#include <cstring>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>

namespace {

// What a child measured, in bytes: the peak rise and the estimate it was held to.
struct TPeak {
    long long Measured = -1;
    long long Estimate = -1;
};

std::string TempPath(const std::string& Name)
{
    return testing::TempDir() + "peak-" + std::to_string(getpid()) + "-" + Name;
}

// Opens Path in a fresh process, bench's open_picture, at its fit to 1904 x 1016 (the
// bench's screen) or at full size: a process of its own, so that no memory a test
// freed before is reused unseen.
TPeak MeasureOpen(const std::string& Path, bool Fit)
{
    const std::string command = std::string(OPEN_PICTURE) + " --peak" + (Fit ? "" : " --full") + " " + Path;
    std::FILE* out = popen(command.c_str(), "r");
    if (out == nullptr)
        return {};
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    TPeak peak;
    const char* figures = read ? std::strstr(line, ", peak ") : nullptr;
    if (figures == nullptr || std::sscanf(figures, ", peak %lld, estimate %lld", &peak.Measured, &peak.Estimate) != 2)
        ADD_FAILURE() << command << " said: " << line;
    return peak;
}

// A photo-like picture: smooth shading with fine grain, so that lossy encoders keep
// detail and lossless ones cannot squeeze it to nothing.
std::vector<std::uint8_t> Photo(int Width, int Height)
{
    std::vector<std::uint8_t> rgb(std::size_t(Width) * std::size_t(Height) * 3);
    std::uint32_t grain = 12345;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) {
                grain = grain * 1103515245u + 12345u;
                const int v = (x * (c + 1) * 255 / Width + y * 255 / Height) / 2 + int(grain >> 28);
                rgb[(std::size_t(y) * std::size_t(Width) + std::size_t(x)) * 3 + std::size_t(c)] = Byte(v);
            }
    return rgb;
}

bool WriteTiff(const std::string& Path, int Width, int Height, const std::vector<std::uint8_t>& Rgb, int RowsPerStrip,
               int Tile)
{
    TIFF* tiff = TIFFOpen(Path.c_str(), "w");
    if (tiff == nullptr)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(Width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(Height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    bool ok = true;
    const std::size_t row = std::size_t(Width) * 3;
    if (Tile > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(Tile));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(Tile));
        std::vector<std::uint8_t> tile(std::size_t(Tile) * std::size_t(Tile) * 3);
        for (int ty = 0; ty < Height; ty += Tile)
            for (int tx = 0; tx < Width; tx += Tile) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = 0; y < Tile && ty + y < Height; ++y)
                    for (int x = 0; x < Tile && tx + x < Width; ++x)
                        std::copy_n(&Rgb[std::size_t(ty + y) * row + std::size_t(tx + x) * 3], 3,
                                    &tile[(std::size_t(y) * std::size_t(Tile) + std::size_t(x)) * 3]);
                ok = ok && TIFFWriteTile(tiff, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0) >= 0;
            }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(RowsPerStrip));
        for (int y = 0; y < Height && ok; ++y)
            ok = TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(&Rgb[std::size_t(y) * row]), std::uint32_t(y), 0) >=
                 0;
    }
    TIFFClose(tiff);
    return ok;
}

// The picture as a file of Kind at Path; false when it cannot be made.
bool MakeFile(const std::string& Kind, const std::string& Path, int Width, int Height)
{
    const std::vector<std::uint8_t> rgb = Photo(Width, Height);
    if (Kind == "jpeg")
        return WriteBytes(Path, EncodeJpegPixels(Width, Height, 3, rgb, 90));
    if (Kind == "tiff-strip")
        return WriteTiff(Path, Width, Height, rgb, Height, 0);
    if (Kind == "tiff-16-rows")
        return WriteTiff(Path, Width, Height, rgb, 16, 0);
    if (Kind == "tiff-tiles")
        return WriteTiff(Path, Width, Height, rgb, 0, 256);
    if (Kind == "webp") {
        std::uint8_t* out = nullptr;
        const std::size_t size = WebPEncodeRGB(rgb.data(), Width, Height, Width * 3, 90, &out);
        const bool ok = size > 0 && WriteBytes(Path, std::vector<std::uint8_t>(out, out + size));
        WebPFree(out);
        return ok;
    }
    if (Kind == "jxl" || Kind == "jxl-lossless")
        return WriteBytes(Path, EncodeJxl({Width, Height, 3, Kind != "jxl", 1, JXL_PRIMARIES_SRGB, {rgb}}));
    TPngLayout layout{Width, Height, 2, 8, false, rgb, {}, {}};
    const std::string png = Kind == "png" ? Path : Path + ".png";
    if (!WriteBytes(png, EncodePng(layout)))
        return false;
    if (Kind == "png")
        return true;
    const std::string command = Kind == "heic"
                                    ? "heif-enc -q 80 -p preset=ultrafast " + png + " -o " + Path + " >/dev/null"
                                    : "avifenc -s 10 " + png + " " + Path + " >/dev/null";
    const bool made = std::system(command.c_str()) == 0;
    std::remove(png.c_str());
    return made;
}

struct TPeakCase {
    const char* Kind;
    int Width, Height;
};
std::ostream& operator<<(std::ostream& os, const TPeakCase& c)
{
    return os << c.Kind << " " << c.Width << "x" << c.Height;
}
struct DecodePeak : ::testing::TestWithParam<TPeakCase> { };

} // namespace

TEST_P(DecodePeak, EstimateHoldsThePeakWithinHalfAsMuchAgain)
{
    if (!AddressSpaceIsLimitable)
        GTEST_SKIP() << "AddressSanitizer's allocator adds to every block: resident memory says nothing here";
    const TPeakCase& c = GetParam();
    const std::string path = TempPath(c.Kind);
    ASSERT_TRUE(MakeFile(c.Kind, path, c.Width, c.Height)) << "cannot make " << path;
    for (const bool fit : {true, false}) {
        SCOPED_TRACE(fit ? "at fit" : "at full size");
        const TPeak peak = MeasureOpen(path, fit);
        ASSERT_GT(peak.Measured, 0) << "the child measured nothing";
        // The figures, for the record of each run.
        std::printf("%s %dx%d %s: peak %.1f MB, estimate %.1f MB (%.2f)\n", c.Kind, c.Width, c.Height,
                    fit ? "at fit" : "at full size", peak.Measured / 1e6, peak.Estimate / 1e6,
                    double(peak.Estimate) / double(peak.Measured));
        EXPECT_GE(peak.Estimate, peak.Measured);
        EXPECT_LE(peak.Estimate, peak.Measured * 3 / 2);
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodePeak,
                         ::testing::Values(TPeakCase{"jpeg", 4000, 3000}, TPeakCase{"jpeg", 2400, 1600},
                                           TPeakCase{"png", 4000, 3000}, TPeakCase{"png", 2400, 1600},
                                           TPeakCase{"webp", 4000, 3000}, TPeakCase{"webp", 2400, 1600},
                                           TPeakCase{"tiff-strip", 4000, 3000}, TPeakCase{"tiff-strip", 2400, 1600},
                                           TPeakCase{"tiff-16-rows", 4000, 3000}, TPeakCase{"tiff-tiles", 2400, 1600},
                                           TPeakCase{"jxl", 4000, 3000}, TPeakCase{"jxl", 2400, 1600},
                                           TPeakCase{"jxl-lossless", 2400, 1600}, TPeakCase{"heic", 4000, 3000},
                                           TPeakCase{"heic", 2400, 1600}, TPeakCase{"avif", 4000, 3000},
                                           TPeakCase{"avif", 2400, 1600}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.Kind) + "_" + std::to_string(info.param.Width);
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });
