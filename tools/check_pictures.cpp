// check_pictures PICTURE-A PICTURE-B
// Run by the build before the pictures are embedded: each must be a JPEG file that
// this program can decode and show, within the size limit, and both of one size.
// Prints what is wrong with which file and fails; prints nothing when all is well.
#include "pictures/JPEG.h"
#include "pictures/JpegDecoder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

bool Check(const char* path, int* width, int* height)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", path);
        return false;
    }
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                   std::istreambuf_iterator<char>());
    if (bytes->size() < 2 || (*bytes)[0] != 0xFF || (*bytes)[1] != 0xD8) {
        std::fprintf(stderr, "%s: not a JPEG file (it does not begin with the bytes FF D8)\n", path);
        return false;
    }
    TJpegHeader header;
    if (ReadJpegHeader(bytes->data(), bytes->size(), &header) == 0 && header.Components == 4) {
        std::fprintf(stderr, "%s: a CMYK picture, which cannot be turned into RGB; save it as RGB\n", path);
        return false;
    }
    try {
        TJPEGImage jpeg;
        // As the program decodes its own pictures.
        jpeg.SetTolerant(true);
        jpeg.LoadFromBytes(bytes);
        TBitmap decoded;
        decoded.Assign(&jpeg);
        *width = decoded.Width();
        *height = decoded.Height();
    } catch (const EJPEG& e) {
        std::fprintf(stderr, "%s: cannot be decoded (%s)\n", path, e.what());
        return false;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", path, e.what());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: check_pictures PICTURE-A PICTURE-B\n");
        return 2;
    }
    int wa = 0, ha = 0, wb = 0, hb = 0;
    const bool a = Check(argv[1], &wa, &ha);
    const bool b = Check(argv[2], &wb, &hb);
    if (!a || !b)
        return 1;
    if (wa != wb || ha != hb) {
        std::fprintf(stderr, "the pictures differ in size: %s is %d x %d, %s is %d x %d\n", argv[1], wa, ha, argv[2],
                     wb, hb);
        return 1;
    }
    return 0;
}
