// open_picture FILE...: opens each file as the program opens a picture file (read,
// header, decode reduced to fit a 1920 x 1080 screen) and prints one line each: what
// became of it. scripts/bench runs it under /usr/bin/time for the worst cases.
#include "pictures/FormatList.h"
#include "pictures/PictureStep.h"
#include "platform/core/ExtCtrls.h"

#include <cstdio>

int main(int argc, char** argv)
{
    RegisterPictureClasses();
    for (int i = 1; i < argc; ++i) {
        std::string said = "decoded";
        try {
            TImage image(nullptr);
            LoadPictureFile(argv[i], image.Picture);
            const TGraphic& graphic = *image.Picture.Graphic();
            TBitmap bitmap;
            std::string warning;
            LoadPicture(image, bitmap, FitScale(graphic.Width(), graphic.Height(), 1904, 1016), &warning);
            if (!warning.empty())
                said += ", " + warning;
        } catch (const std::exception& e) {
            said = DescribePictureFault(e);
        }
        std::printf("%s: %s\n", argv[i], said.c_str());
    }
    return 0;
}
