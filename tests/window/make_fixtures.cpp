// make_fixtures PICTURE-A PICTURE-B STREAM.bin OUT-DIR
// Writes the damaged inputs that the window tests build programs from, and the files
// they give the program on its command line:
//   corrupt.jpg    picture A whose header reads but whose decoding fails (a colour
//                  component names a quantisation table the file does not define)
//   truncated.jpg  picture A cut right after its start-of-scan header
//   small.jpg      a 300 x 200 picture, for a pair of pictures of different sizes
//   damaged.bin    the stored window description cut in the middle
//   cmyk.jpg       a CMYK picture
//   huge.jpg       a small picture whose header claims 20000 x 20000 pixels
//   a.png          picture A's pixels as an interlaced RGB PNG
//   b.png          picture B's pixels as RGBA, opacity rising from left to right
//   cut.png        a.png cut in the middle of its pixel data
//   large-a.jpg, large-b.jpg   a 1600 x 1200 pair, for a screen smaller than that
//   empty.jpg      no bytes at all
//   damaged-profile.jpg   picture B with a colour profile that cannot be read
//   other-size.png a 600 x 400 picture with detail at every pixel
//   over-size.jpg  a sparse file of 1 GiB and a byte, over the file size limit
#include "tests/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>
#include <png.h>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Read(const char* path)
{
    Bytes bytes = ReadBytes(path);
    if (bytes.empty()) {
        std::fprintf(stderr, "make_fixtures: cannot open %s\n", path);
        std::exit(1);
    }
    return bytes;
}

void Write(const std::string& path, const Bytes& bytes)
{
    if (!WriteBytes(path, bytes)) {
        std::fprintf(stderr, "make_fixtures: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Offset of the first marker FF Code.
size_t Marker(const Bytes& b, unsigned char code)
{
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code)
            return i;
    std::fprintf(stderr, "make_fixtures: no marker %02X\n", code);
    std::exit(1);
}

// The pixels of a JPEG file as red, green, blue.
Bytes DecodeRgb(const Bytes& file, int* width, int* height)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *width = int(cinfo.output_width);
    *height = int(cinfo.output_height);
    Bytes rgb(size_t(*width) * size_t(*height) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &rgb[size_t(cinfo.output_scanline) * size_t(*width) * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}

// Pixels of Channels bytes each (3: RGB, 4: RGBA) as an 8-bit PNG file.
Bytes EncodePng(const Bytes& pixels, int width, int height, int channels, bool interlaced)
{
    return EncodePng(TPngLayout{width,
                                height,
                                channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                                8,
                                interlaced,
                                pixels,
                                {},
                                {}});
}

// A JPEG of libjpeg's default quality, its pixels a pattern that Seed varies.
Bytes Encode(int width, int height, bool cmyk = false, int seed = 1)
{
    const int channels = cmyk ? 4 : 3;
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels.push_back(static_cast<unsigned char>(x * (c + seed) + y * seed));
    return EncodeJpegPixels(width, height, channels, pixels, 75);
}

// a.png, cut.png and b.png from pictures A and B.
void WritePngs(const Bytes& a, const Bytes& b, const std::string& dir)
{
    int w = 0, h = 0;
    const Bytes rgbA = DecodeRgb(a, &w, &h);
    const Bytes pngA = EncodePng(rgbA, w, h, 3, true);
    Write(dir + "/a.png", pngA);
    Write(dir + "/cut.png", Bytes(pngA.begin(), pngA.begin() + long(pngA.size() / 2)));
    const Bytes rgbB = DecodeRgb(b, &w, &h);
    Bytes rgbaB;
    for (size_t i = 0; i < rgbB.size(); i += 3) {
        rgbaB.insert(rgbaB.end(), rgbB.begin() + long(i), rgbB.begin() + long(i) + 3);
        rgbaB.push_back(static_cast<unsigned char>((i / 3) % size_t(w) * 255 / size_t(w - 1)));
    }
    Write(dir + "/b.png", EncodePng(rgbaB, w, h, 4, false));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_fixtures PICTURE-A PICTURE-B STREAM.bin OUT-DIR\n");
        return 2;
    }
    const Bytes a = Read(argv[1]);
    const std::string dir = argv[4];

    Bytes corrupt = a;
    // SOF0: marker (2), length (2), precision (1), height (2), width (2), count (1),
    // then id, sampling, table for each component.
    corrupt[Marker(a, 0xC0) + 10 + 2] = 3;
    Write(dir + "/corrupt.jpg", corrupt);

    const size_t sos = Marker(a, 0xDA);
    Write(dir + "/truncated.jpg", Bytes(a.begin(), a.begin() + long(sos + 2 + (a[sos + 2] << 8 | a[sos + 3]))));

    Write(dir + "/small.jpg", Encode(300, 200));

    Write(dir + "/cmyk.jpg", Encode(16, 16, true));
    Write(dir + "/huge.jpg", WithJpegSize(Encode(16, 16), 20000, 20000));

    WritePngs(a, Read(argv[2]), dir);
    Write(dir + "/large-a.jpg", Encode(1600, 1200, false, 1));
    Write(dir + "/large-b.jpg", Encode(1600, 1200, false, 3));
    Write(dir + "/empty.jpg", Bytes());

    // Picture B with an APP2 "ICC_PROFILE" marker whose profile is 200 bytes of nothing.
    const Bytes b = Read(argv[2]);
    Bytes damagedProfile(b.begin(), b.begin() + 2);
    const char tag[] = "ICC_PROFILE";
    const size_t length = 2 + sizeof tag + 2 + 200;
    damagedProfile.insert(damagedProfile.end(), {0xFF, 0xE2, static_cast<unsigned char>(length >> 8),
                                                 static_cast<unsigned char>(length & 0xFF)});
    damagedProfile.insert(damagedProfile.end(), tag, tag + sizeof tag);
    damagedProfile.insert(damagedProfile.end(), {1, 1});
    damagedProfile.insert(damagedProfile.end(), 200, 0x42);
    damagedProfile.insert(damagedProfile.end(), b.begin() + 2, b.end());
    Write(dir + "/damaged-profile.jpg", damagedProfile);

    // A 600 x 400 picture with detail at every pixel, for a pair of two sizes.
    Bytes otherSize;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            otherSize.insert(otherSize.end(),
                             {static_cast<unsigned char>(x * 7 + y * 3), static_cast<unsigned char>(x ^ y),
                              static_cast<unsigned char>(x * y / 50)});
    Write(dir + "/other-size.png", EncodePng(otherSize, 600, 400, 3, false));

    // A JPEG start followed by nothing up to 1 GiB and one byte: sparse, so it takes no
    // room on the disk.
    Write(dir + "/over-size.jpg", Bytes{0xFF, 0xD8, 0xFF});
    if (truncate((dir + "/over-size.jpg").c_str(), (1L << 30) + 1) != 0) {
        std::fprintf(stderr, "make_fixtures: cannot make over-size.jpg sparse\n");
        return 1;
    }

    const Bytes stream = Read(argv[3]);
    Write(dir + "/damaged.bin", Bytes(stream.begin(), stream.begin() + long(stream.size() / 2)));
    return 0;
}
