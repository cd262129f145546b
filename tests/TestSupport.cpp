/*
 * Decodes picture files into plain bitmaps, makes synthetic pixels and measures how far two
 * bitmaps differ, so that a test can hold one decoding against another. The profile variant runs
 * the plain decode first and then converts that bitmap in place. Apart from these, the last
 * function caps the address space of the process that calls it.
 */
#include "TestSupport.h"

#include <sys/resource.h>
#include <unistd.h>

#include "pictures/ColourProfile.h"
#include "pictures/FormatList.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureStep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

std::unique_ptr<TBitmap> DecodePictureFile(const std::string& Path)
{
    // A function-local static runs the registration on the first call only, ahead of the load
    // below.
    static const bool registered = (RegisterPictureClasses(), true);
    (void)registered;
    TPicture picture;
    LoadPictureFile(Path, picture);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(picture.Graphic());
    return bitmap;
}

std::unique_ptr<TBitmap> DecodeInProfile(const std::string& Path, const std::string& ProfilePath)
{
    auto bitmap = DecodePictureFile(Path);
    std::string problem;
    const auto conversion =
        TColourConversion::Create(ReadFileBytes(ProfilePath), bitmap->PixelFormat(), false, &problem);
    if (!conversion)
        throw std::runtime_error(ProfilePath + ": " + problem);
    conversion->Bitmap(*bitmap);
    return bitmap;
}

std::vector<std::uint8_t> Pattern(int Width, int Height, int Channels, int Seed)
{
    std::vector<std::uint8_t> p;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // Byte() wraps each value modulo 256: x = 2, y = 1, Seed = 0 gives 35, 23, 189, 95.
            // Seed moves only the first two channels, and Channels must not exceed 4.
            const std::uint8_t all[4] = {Byte(x * 17 + y + Seed), Byte(y * 23 + Seed), Byte(200 - x * 3 - y * 5),
                                         Byte((x * 41 + y * 13) % 256)};
            p.insert(p.end(), all, all + Channels);
        }
    return p;
}

std::vector<std::uint8_t> Bgr(const TBitmap& B)
{
    std::vector<std::uint8_t> v;
    const int step = BytesPerPixel(B.PixelFormat());
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            v.insert(v.end(), B.ScanLine(y) + x * step, B.ScanLine(y) + x * step + 3);
    return v;
}

int LargestDifference(const TBitmap& A, const TBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return -1;
    // A step for each bitmap lets a pf24bit one be compared with a pf32bit one.
    const int stepA = BytesPerPixel(A.PixelFormat()), stepB = BytesPerPixel(B.PixelFormat());
    int largest = 0;
    for (int y = 0; y < A.Height(); ++y) {
        const Byte* a = A.ScanLine(y);
        const Byte* b = B.ScanLine(y);
        for (int x = 0; x < A.Width(); ++x, a += stepA, b += stepB)
            for (int k = 0; k < 3; ++k)
                largest = std::max(largest, std::abs(a[k] - b[k]));
    }
    return largest;
}

bool LimitAddressSpace(unsigned long long Room)
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // The first field of statm is the total program size in pages: 5000 pages of 4096 bytes make
    // 20480000, and Room comes on top.
    const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(Room);
    // The hard limit drops too, so an unprivileged process cannot raise it again.
    const rlimit limit{room, room};
    return pages != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}
