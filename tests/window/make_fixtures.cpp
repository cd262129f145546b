// make_fixtures PICTURE-A STREAM.bin OUT-DIR
// Writes the damaged inputs that the window tests build programs from:
//   corrupt.jpg    picture A whose header reads but whose decoding fails (a colour
//                  component names a quantisation table the file does not define)
//   truncated.jpg  picture A cut right after its start-of-scan header
//   small.jpg      a 300 x 200 picture, for a pair of pictures of different sizes
//   damaged.bin    the stored window description cut in the middle
//   cmyk.jpg       a CMYK picture
//   huge.jpg       a small picture whose header claims 20000 x 20000 pixels
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Read(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_fixtures: cannot open %s\n", path);
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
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

Bytes Encode(int width, int height, bool cmyk = false)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    const int channels = cmyk ? 4 : 3;
    cinfo.input_components = channels;
    cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(size_t(width) * size_t(channels));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                row[size_t(x * channels + c)] = static_cast<unsigned char>(x * (c + 1) + int(cinfo.next_scanline));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_fixtures PICTURE-A STREAM.bin OUT-DIR\n");
        return 2;
    }
    const Bytes a = Read(argv[1]);
    const std::string dir = argv[3];

    Bytes corrupt = a;
    // SOF0: marker (2), length (2), precision (1), height (2), width (2), count (1),
    // then id, sampling, table for each component.
    corrupt[Marker(a, 0xC0) + 10 + 2] = 3;
    Write(dir + "/corrupt.jpg", corrupt);

    const size_t sos = Marker(a, 0xDA);
    Write(dir + "/truncated.jpg", Bytes(a.begin(), a.begin() + long(sos + 2 + (a[sos + 2] << 8 | a[sos + 3]))));

    Write(dir + "/small.jpg", Encode(300, 200));

    Write(dir + "/cmyk.jpg", Encode(16, 16, true));
    Bytes huge = Encode(16, 16);
    const size_t sof = Marker(huge, 0xC0);
    huge[sof + 5] = 0x4E, huge[sof + 6] = 0x20, huge[sof + 7] = 0x4E, huge[sof + 8] = 0x20; // 20000 x 20000
    Write(dir + "/huge.jpg", huge);

    const Bytes stream = Read(argv[2]);
    Write(dir + "/damaged.bin", Bytes(stream.begin(), stream.begin() + long(stream.size() / 2)));
    return 0;
}
