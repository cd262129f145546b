// open_picture [--cover WxH] FILE...: opens each file as the program opens a picture
// file (read, header, decode reduced to fit a 1920 x 1080 screen) and prints one line
// each: what became of it. After --cover, each file is opened as picture B of a pair
// whose picture A is W x H: decoded whole and scaled to cover that frame. scripts/bench
// runs it under /usr/bin/time for the worst cases.
#include "pictures/FormatList.h"
#include "pictures/PictureStep.h"
#include "platform/core/ExtCtrls.h"

#include <cstdio>

namespace {

// What opening Path says; Frame, when not empty, is the frame it is to cover.
std::string Open(const char* Path, TPoint Frame)
{
    std::string said = "decoded";
    try {
        TImage image(nullptr);
        LoadPictureFile(Path, image.Picture);
        const TGraphic& graphic = *image.Picture.Graphic();
        TBitmap bitmap;
        std::string warning;
        const TPictureScale scale =
            Frame.X > 0 ? TPictureScale{} : FitScale(graphic.Width(), graphic.Height(), 1904, 1016);
        LoadPicture(image, bitmap, scale, &warning);
        if (Frame.X > 0) {
            ScaleToCover(bitmap, PlanCover(bitmap.Width(), bitmap.Height(), Frame.X, Frame.Y));
            said = Format("covered %d x %d", bitmap.Width(), bitmap.Height());
        }
        if (!warning.empty())
            said += ", " + warning;
    } catch (const std::exception& e) {
        said = DescribePictureFault(e);
    }
    return said;
}

} // namespace

int main(int argc, char** argv)
{
    RegisterPictureClasses();
    TPoint frame{0, 0};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--cover" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &frame.X, &frame.Y) != 2 || frame.X <= 0 || frame.Y <= 0) {
                std::fprintf(stderr, "open_picture: --cover takes WIDTHxHEIGHT, not %s\n", argv[i]);
                return 2;
            }
            continue;
        }
        std::printf("%s: %s\n", argv[i], Open(argv[i], frame).c_str());
    }
    return 0;
}
