// open_picture [--cover WxH] [--full] [--peak] FILE...: opens each file as the program
// opens a picture file (read, header, decode reduced to fit a 1920 x 1080 screen) and
// prints one line each: what became of it. After --cover, each file is opened as
// picture B of a pair whose picture A is W x H: decoded whole and scaled to cover that
// frame; after --full, decoded at full size. With --peak each line ends in the peak the
// opening took (the rise of VmHWM over the resident size before the file was read) and
// the format's estimate of it, both in bytes: tests/DecodePeakTest.cpp holds one to the
// other. scripts/bench runs it under /usr/bin/time for the worst cases.
#include "pictures/Allocator.h"
#include "pictures/FileGraphic.h"
#include "pictures/FormatList.h"
#include "pictures/PictureStep.h"
#include "platform/core/ExtCtrls.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A size field of /proc/self/status in bytes; -1 when absent.
long long StatusBytes(const std::string& Field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(Field + ":", 0) == 0)
            return std::stoll(line.substr(Field.size() + 1)) * 1024;
    return -1;
}

// Forgets the peak so far: VmHWM is the resident size from here on.
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// What opening Path says; Frame, when not empty, is the frame it is to cover. Estimate,
// when given, is set to the file's bytes and what its format estimates for the decode.
std::string Open(const char* Path, TPoint Frame, bool Full, long long* Estimate)
{
    std::string said = "decoded";
    try {
        TImage image(nullptr);
        const TFileGraphic& graphic = LoadPictureFile(Path, image.Picture);
        TBitmap bitmap;
        std::string warning;
        const TPictureScale scale =
            Frame.X > 0 || Full ? TPictureScale{} : FitScale(graphic.Width(), graphic.Height(), 1904, 1016);
        if (Estimate != nullptr)
            *Estimate = (long long)(graphic.Data()->size() + graphic.DecodeNeed(scale));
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
    KeepDecoderBlocksAtHand(); // as the program does
    RegisterPictureClasses();
    TPoint frame{0, 0};
    bool full = false, peak = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--full" || std::string(argv[i]) == "--peak") {
            (std::string(argv[i]) == "--full" ? full : peak) = true;
            continue;
        }
        if (std::string(argv[i]) == "--cover" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &frame.X, &frame.Y) != 2 || frame.X <= 0 || frame.Y <= 0) {
                std::fprintf(stderr, "open_picture: --cover takes WIDTHxHEIGHT, not %s\n", argv[i]);
                return 2;
            }
            continue;
        }
        if (!peak) {
            std::printf("%s: %s\n", argv[i], Open(argv[i], frame, full, nullptr).c_str());
            continue;
        }
        if (!ResetPeak()) {
            std::fprintf(stderr, "open_picture: the peak cannot be reset (/proc/self/clear_refs)\n");
            return 2;
        }
        const long long before = StatusBytes("VmRSS");
        long long estimate = -1;
        const std::string said = Open(argv[i], frame, full, &estimate);
        std::printf("%s: %s, peak %lld, estimate %lld\n", argv[i], said.c_str(), StatusBytes("VmHWM") - before,
                    estimate);
    }
    return 0;
}
