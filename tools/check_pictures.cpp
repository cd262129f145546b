// check_pictures PICTURE-A PICTURE-B
// Run by the build before the pictures are embedded: each must be a JPEG file that
// this program can decode and show, within the size limit, and both of one size.
// Prints what is wrong with which file and fails; prints nothing when all is well.
#include "pictures/FileGraphic.h"
#include "pictures/FormatList.h"
#include "pictures/PictureStep.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Read as the program reads a file it is given, then decoded whole.
bool Check(const char* path, int* width, int* height)
{
    try {
        TPicture picture;
        const TFileGraphic& graphic = LoadPictureFile(path, picture);
        if (std::strcmp(graphic.ClassName(), "TJPEGImage") != 0) {
            std::fprintf(stderr, "%s: not a JPEG file (a %s; the stored window description holds JPEG)\n", path,
                         graphic.ClassName());
            return false;
        }
        TBitmap decoded;
        graphic.DecodeInto(decoded, {});
        *width = decoded.Width();
        *height = decoded.Height();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", path, DescribePictureFault(e).c_str());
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
    RegisterPictureClasses();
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
