// Hostile and damaged files, made at test time from small recipes with the Debian
// tools, each opened as the program opens a picture file: refused with its words, or
// decoded, with the warning it must give. Each runs in a child process whose address
// space is limited, so that a fault that should stay bounded cannot hide in a large
// machine (outside AddressSanitizer, which reserves terabytes of its own).
#include "JxlFiles.h"
#include "TestSupport.h"

#include "pictures/ColourProfile.h"
#include "pictures/FormatList.h"
#include "pictures/HeifBoxes.h"
#include "pictures/PictureStep.h"
#include "pictures/Scaling.h"
#include "platform/core/BoxText.h"
#include "platform/core/ExtCtrls.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <lcms2.h>
#include <png.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What opening Path as the program does says: "decoded", with ", " and the warning
// when there is one, or the fault's words; with Pixel, "; pixel (R, G, B)" after it,
// the top left pixel as shown.
std::string Outcome(const std::string& Path, bool Pixel)
{
    try {
        TImage image(nullptr);
        LoadPictureFile(Path, image.Picture);
        TBitmap bitmap;
        std::string warning;
        LoadPicture(image, bitmap, {1, 8}, &warning);
        std::string said = warning.empty() ? "decoded" : "decoded, " + warning;
        if (Pixel) {
            const Byte* p = bitmap.ScanLine(0);
            said +=
                "; pixel (" + std::to_string(p[2]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[0]) + ")";
        }
        return said;
    } catch (const std::exception& e) {
        return DescribePictureFault(e);
    }
}

// What Work says, run in a child whose address space is what it has plus Room; the
// child writes its answer to a pipe.
std::string SaidWithin(const std::function<std::string()>& Work, rlim_t Room)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        if (AddressSpaceIsLimitable && !LimitAddressSpace(Room))
            _exit(3);
        const std::string said = Work();
        _exit(write(ends[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 4);
    }
    close(ends[1]);
    std::string said;
    char buffer[512];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, size_t(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child ended with status " + std::to_string(status) + ": " + said;
    return said;
}

std::string OutcomeWithin(const std::string& Path, bool Pixel, rlim_t Room)
{
    return SaidWithin([&] { return Outcome(Path, Pixel); }, Room);
}

int Shell(const std::string& Command)
{
    return std::system(("set -e; " + Command).c_str());
}

void WritePng(const std::string& Path, int Width, int Height)
{
    TPngLayout layout{Width, Height, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, {}};
    layout.Rows.assign(size_t(Width) * size_t(Height), 128);
    const std::vector<std::uint8_t> bytes = EncodePng(layout);
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// --- colour profiles, written by Little CMS ---------------------------------------------

// Profile's bytes as Little CMS writes them; Profile is closed.
std::vector<std::uint8_t> Saved(cmsHPROFILE Profile)
{
    std::vector<std::uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (Profile != nullptr && cmsSaveProfileToMem(Profile, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(Profile, bytes.data(), &size))
            bytes.clear();
    }
    if (Profile != nullptr)
        cmsCloseProfile(Profile);
    return bytes;
}

std::vector<std::uint8_t> GammaProfile(bool Grey)
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    const std::vector<std::uint8_t> bytes =
        Saved(Grey ? cmsCreateGrayProfile(cmsD50_xyY(), gamma) : cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves));
    cmsFreeToneCurve(gamma);
    return bytes;
}

// A CMYK output profile of a few points and no tables: its colour space is all that
// is read.
std::vector<std::uint8_t> CmykProfile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(profile, cmsSigMediaBlackPointTag, cmsD50_XYZ());
    cmsWriteTag(profile, cmsSigLuminanceTag, cmsD50_XYZ());
    return Saved(profile);
}

// A profile made by make_icc with Arguments (see make_icc.cpp) in Folder; empty when
// it cannot be made.
std::vector<std::uint8_t> MadeProfile(const std::string& Folder, const std::string& Arguments)
{
    return Shell(std::string(MAKE_ICC) + " " + Folder + "p.icc " + Arguments) == 0 ? ReadBytes(Folder + "p.icc")
                                                                                   : std::vector<std::uint8_t>();
}

// A flat 64 x 48 JPEG (4:4:4, quality 95) of (200, 60, 30), or of 60 in grey (one
// component), carrying Icc.
bool WriteJpegWith(const std::string& Path, int Components, const std::vector<std::uint8_t>& Icc)
{
    const std::uint8_t rgb[3] = {200, 60, 30};
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 64 * 48; ++i)
        pixels.insert(pixels.end(), Components == 1 ? rgb + 1 : rgb, Components == 1 ? rgb + 2 : rgb + 3);
    auto fullChroma = [](jpeg_compress_struct& cinfo) {
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    };
    return !Icc.empty() && WriteBytes(Path, EncodeJpegPixels(64, 48, Components, pixels, 95, fullChroma, {}, Icc));
}

// A flat grey AVIF of 128, 64 x 48, coded in YUV Layout ("400" grey, "444" colour),
// carrying Icc; made in Folder.
bool WriteAvifWith(const std::string& Folder, const char* Layout, const std::vector<std::uint8_t>& Icc)
{
    WritePng(Folder + "flat.png", 64, 48);
    return !Icc.empty() && WriteBytes(Folder + "p.icc", Icc) &&
           Shell(std::string("avifenc -s 10 -l --yuv ") + Layout + " --icc " + Folder + "p.icc " + Folder +
                 "flat.png " + Folder + "f > /dev/null") == 0;
}

// A flat RGB PNG of (200, 60, 30), 64 x 48, with an iCCP chunk of Compressed.
bool WritePngWithIccp(const std::string& Path, const std::vector<std::uint8_t>& Compressed)
{
    TPngLayout layout{64, 48, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}};
    for (int i = 0; i < 64 * 48; ++i)
        layout.Rows.insert(layout.Rows.end(), {200, 60, 30});
    return !Compressed.empty() && WriteBytes(Path, WithIccpChunk(EncodePng(layout), Compressed));
}

std::vector<std::uint8_t> RandomBytes(std::size_t Count)
{
    std::mt19937 rng(22);
    std::vector<std::uint8_t> bytes(Count);
    for (std::uint8_t& b : bytes)
        b = std::uint8_t(rng());
    return bytes;
}

std::string Unused(const std::string& Why)
{
    return "decoded, warning: its colour profile cannot be used (" + Why + "); shown as sRGB";
}

struct Hostile {
    const char* name;
    // Makes the file "f" in the folder it is given.
    std::function<bool(const std::string&)> make;
    std::string outcome;
    // The outcome ends in the top left pixel's colour as shown.
    bool pixel = false;
};

std::ostream& operator<<(std::ostream& os, const Hostile& h)
{
    return os << h.name;
}

const std::string PictureA = RESOURCES_DIR "/PictureA.jpg";

// A JPEG XL still of Layers flat layers of no duration, each LayerSide x LayerSide (the
// whole picture when 0), over Width x Height.
bool WriteLayers(const std::string& Path, int Layers, int Width, int Height, int LayerSide)
{
    const int side = LayerSide > 0 ? LayerSide : Width;
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < Layers; ++i)
        frames.emplace_back(std::size_t(side) * std::size_t(LayerSide > 0 ? side : Height) * 3, Byte(i * 37));
    return WriteBytes(Path, EncodeJxl({Width, Height, 3, true, 1, JXL_PRIMARIES_SRGB, frames, 0, LayerSide}));
}

// A TIFF file whose directory comes first, cut to Keep of its bytes (all when 0).
bool WriteTiff(const std::string& Path, const TTiffLayout& Layout, std::size_t Keep = 0)
{
    std::vector<std::uint8_t> bytes = DirectoryFirstTiff(Layout);
    if (Keep > 0)
        bytes.resize(Keep);
    return WriteBytes(Path, bytes);
}

TTiffLayout StripsClaimingMore()
{
    TTiffLayout l;
    l.Width = 2000, l.Height = 2000, l.RowsPerStrip = 2000, l.Deflate = true, l.ClaimedBytes = 400000000;
    return l;
}

TTiffLayout StripOf1536Mb()
{
    TTiffLayout l;
    l.Width = 8000, l.Height = 6000, l.Samples = 16, l.Bits = 16, l.RowsPerStrip = 6000, l.Deflate = true;
    l.Forged = true;
    return l;
}

const std::string TiffCut = "the file ends early (cut short or damaged)";

const Hostile Cases[] = {
    {"JpegCutShort", [](const std::string& D) { return Shell("head -c 15000 " + PictureA + " > " + D + "f") == 0; },
     "the file ends early (cut short or damaged)"},
    {"JpegOfTwoBytes", [](const std::string& D) { return Shell("head -c 2 " + PictureA + " > " + D + "f") == 0; },
     "the file ends early (cut short or damaged)"},
    {"JpegWithAStrayMarker",
     [](const std::string& D) {
         return Shell("cp " + PictureA + " " + D + "f; printf '\\377\\331' | dd of=" + D +
                      "f bs=1 seek=20000 conv=notrunc status=none") == 0;
     },
     "decoded, warning: its data is damaged (Corrupt JPEG data: premature end of data segment); shown as far as it "
     "decodes"},
    {"JxlOf100LayersOfNoDuration", [](const std::string& D) { return WriteLayers(D + "f", 100, 64, 64, 0); },
     "a picture put together from more than 16 layers, more than any picture this program can show needs"},
    {"JxlOf2LayersOver7000x7000", [](const std::string& D) { return WriteLayers(D + "f", 2, 7000, 7000, 8); },
     "a picture put together from 2 layers over 7000 x 7000 pixels, more work than any picture this program can show "
     "needs"},
    {"JxlOf16LayersOver128x128", [](const std::string& D) { return WriteLayers(D + "f", 16, 128, 128, 0); }, "decoded"},
    {"TiffCutInItsHeader",
     [](const std::string& D) {
         return Shell("convert " + PictureA + " " + D + "a.tif; head -c 6 " + D + "a.tif > " + D + "f") == 0;
     },
     TiffCut.c_str()},
    {"TiffCutBeforeItsDirectory",
     [](const std::string& D) {
         return Shell("convert " + PictureA + " " + D + "a.tif; head -c 100000 " + D + "a.tif > " + D + "f") == 0;
     },
     TiffCut.c_str()},
    {"TiffCutInItsStrips", [](const std::string& D) { return WriteTiff(D + "f", {}, 5000); }, TiffCut.c_str()},
    {"TiffStripsClaimingMoreThanTheFile", [](const std::string& D) { return WriteTiff(D + "f", StripsClaimingMore()); },
     TiffCut.c_str()},
    {"TiffAskingFor1536MbAtOnce", [](const std::string& D) { return WriteTiff(D + "f", StripOf1536Mb()); },
     "a TIFF strip of 1536 MB, more than any picture this program can show needs"},
    {"PngPaddedPastTheCap",
     [](const std::string& D) {
         WritePng(D + "f", 64, 64);
         return Shell("truncate -s 600M " + D + "f") == 0;
     },
     "is larger than 512 MiB, more than any picture this program can show needs"},
    {"Png20000Wide", [](const std::string& D) { return WritePng(D + "f", 20000, 1), true; },
     "Picture of 20000 x 1 pixels is over the size limit (16384 pixels a side, 50 megapixels)"},
    {"AvifGridOf1089Tiles",
     [](const std::string& D) {
         WritePng(D + "flat.png", 2112, 2112);
         return Shell("avifenc -s 10 --grid 33x33 " + D + "flat.png " + D + "f > /dev/null") == 0;
     },
     "a picture put together from 1089 tiles, more than the 1024 any picture this program can show needs"},
    {"AvifGridOf48Tiles",
     [](const std::string& D) {
         WritePng(D + "flat.png", 512, 384);
         return Shell("avifenc -s 10 --grid 8x6 " + D + "flat.png " + D + "f > /dev/null") == 0;
     },
     "decoded"},
    {"Avif16384Wide",
     [](const std::string& D) {
         WritePng(D + "wide.png", 16384, 16);
         return Shell("avifenc -s 10 " + D + "wide.png " + D + "f > /dev/null") == 0;
     },
     "decoded"},
    // Colour profiles: the picture is shown as sRGB, with the warning, when its profile
    // does not fit its pixels or is over a limit; the colours stay as stored.
    {"GreyProfileOnAnRgbJpeg", [](const std::string& D) { return WriteJpegWith(D + "f", 3, GammaProfile(true)); },
     Unused("it is for grey pixels, the picture's are colour") + "; pixel (199, 60, 29)", true},
    {"RgbProfileOnAGreyJpeg", [](const std::string& D) { return WriteJpegWith(D + "f", 1, GammaProfile(false)); },
     Unused("it is for RGB pixels, the picture's are grey") + "; pixel (60, 60, 60)", true},
    {"GreyProfileOnAGreyJpeg", [](const std::string& D) { return WriteJpegWith(D + "f", 1, GammaProfile(true)); },
     "decoded; pixel (57, 57, 57)", true},
    {"CmykProfileOnAnRgbJpeg", [](const std::string& D) { return WriteJpegWith(D + "f", 3, CmykProfile()); },
     Unused("it is for CMYK pixels") + "; pixel (199, 60, 29)", true},
    // A colour space no standard names, in a profile Little CMS opens: said, not guessed.
    {"ProfileOfAnUnknownColourSpace",
     [](const std::string& D) {
         std::vector<std::uint8_t> icc = GammaProfile(false);
         return icc.size() > 20 && (std::copy_n("\x01Zq\x7f", 4, icc.begin() + 16), WriteJpegWith(D + "f", 3, icc));
     },
     Unused("it is for pixels of colour space 0x015A717F") + "; pixel (199, 60, 29)", true},
    {"LabProfileOnAnRgbJpeg",
     [](const std::string& D) { return WriteJpegWith(D + "f", 3, Saved(cmsCreateLab4Profile(nullptr))); },
     Unused("it is for Lab pixels")},
    {"ProfileOver4MiB", [](const std::string& D) { return WriteJpegWith(D + "f", 3, MadeProfile(D, "lut 75")); },
     Unused("it is of 5062844 bytes, over the 4 MiB a profile may have")},
    // HEIF's grey is read from the codec's configuration: libheif hands it over as RGB.
    {"GreyProfileOnAGreyAvif", [](const std::string& D) { return WriteAvifWith(D, "400", GammaProfile(true)); },
     "decoded; pixel (129, 129, 129)", true},
    {"GreyProfileOnAColourAvif", [](const std::string& D) { return WriteAvifWith(D, "444", GammaProfile(true)); },
     Unused("it is for grey pixels, the picture's are colour") + "; pixel (128, 128, 128)", true},
    // libheif would copy the profile byte by byte: hidden from it.
    {"AvifProfileOver4MiB",
     [](const std::string& D) {
         WritePng(D + "flat.png", 64, 48);
         return !MadeProfile(D, "lut 75").empty() &&
                Shell("avifenc -s 10 --icc " + D + "p.icc " + D + "flat.png " + D + "f > /dev/null") == 0;
     },
     Unused("it is of 5062844 bytes, over the 4 MiB a profile may have")},
    {"LutOf255PointsDeclaredOn2",
     [](const std::string& D) {
         const std::vector<std::uint8_t> icc = MadeProfile(D, "lut 2");
         const std::size_t lut = Find(icc, "mft2");
         return lut < icc.size() && WriteJpegWith(D + "f", 3, Patched(icc, lut + 10, {255}));
     },
     Unused("Little CMS would need more than the 64 MiB allowed for it")},
    {"FloatingPointTablesOf15Channels",
     [](const std::string& D) { return WriteJpegWith(D + "f", 3, MadeProfile(D, "float15")); },
     Unused("Little CMS cannot convert from it without its floating-point tables")},
    // A PNG's iCCP chunk that libpng sets aside gives the same warning, in libpng's words.
    {"PngIccpOfRandomBytes", [](const std::string& D) { return WritePngWithIccp(D + "f", RandomBytes(600)); },
     Unused("iCCP: incorrect header check")},
    {"PngIccpCut",
     [](const std::string& D) {
         std::vector<std::uint8_t> z = Deflated(GammaProfile(false));
         z.resize(z.size() / 2);
         return WritePngWithIccp(D + "f", z);
     },
     Unused("iCCP: unexpected zlib return code")},
    {"PngIccpOfCmyk", [](const std::string& D) { return WritePngWithIccp(D + "f", Deflated(CmykProfile())); },
     Unused("iCCP: profile 'icc': 'CMYK': invalid ICC profile color space")},
    {"PngIccpOfLab",
     [](const std::string& D) { return WritePngWithIccp(D + "f", Deflated(Saved(cmsCreateLab4Profile(nullptr)))); },
     Unused("iCCP: profile 'icc': 'Lab ': invalid ICC profile color space")},
};

struct HostileFile : ::testing::TestWithParam<Hostile> { };

} // namespace

TEST_P(HostileFile, EndsAsItMust)
{
    RegisterPictureClasses();
    // Of this process alone: another run of the same test may be making its own.
    const std::string dir = testing::TempDir() + "hostile-" + GetParam().name + "-" + std::to_string(getpid()) + "/";
    ASSERT_EQ(Shell("rm -rf " + dir + "; mkdir -p " + dir), 0);
    ASSERT_TRUE(GetParam().make(dir)) << "the recipe failed";
    // Room for the largest picture within the limits reduced, not for a blow-up.
    EXPECT_EQ(OutcomeWithin(dir + "f", GetParam().pixel, rlim_t(768) << 20), GetParam().outcome);
    Shell("rm -rf " + dir);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileFile, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The count is read from the boxes, whatever libheif would make of them; a file that
// is no container counts none.
TEST(HostileFile, TilesAreCountedFromTheContainer)
{
    const std::vector<std::uint8_t> nothing(64, 0);
    EXPECT_EQ(CountHeifTiles(nothing.data(), nothing.size()), 0u);
    const std::string grid = std::string(FORMAT_FIXTURES) + "/grid.avif";
    const std::vector<std::uint8_t> bytes = ReadFileBytes(grid);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(CountHeifTiles(bytes.data(), bytes.size()), 4u);
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
        EXPECT_LE(CountHeifTiles(bytes.data(), cut), 4u);
}

// A colour box is found where it is, with the size of its profile (beside the nclx
// box of 7 bytes that avifenc writes too), in a file cut anywhere too; none is larger
// than the cap in a real file.
TEST(HostileFile, ColourBoxesAreFoundInTheContainer)
{
    const std::vector<std::uint8_t> bytes = ReadFileBytes(std::string(FORMAT_FIXTURES) + "/icc.avif");
    ASSERT_FALSE(bytes.empty());
    const std::vector<THeifColourBox> boxes = LargeHeifColourBoxes(bytes.data(), bytes.size(), 7);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string(bytes.begin() + long(boxes[0].Type), bytes.begin() + long(boxes[0].Type) + 4), "colr");
    EXPECT_EQ(boxes[0].ProfileSize, ReadFileBytes(std::string(FORMAT_FIXTURES) + "/wide.icc").size());
    EXPECT_TRUE(LargeHeifColourBoxes(bytes.data(), bytes.size(), MaxProfileBytes).empty());
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
        EXPECT_LE(LargeHeifColourBoxes(bytes.data(), cut, 0).size(), 2u);
}

// The error box's text: invalid UTF-8 shows as U+FFFD, never dropped; a line of 2,900
// characters keeps its first 40 and last 59 around an ellipsis; short lines and valid
// characters pass as they are.
TEST(HostileFile, TheBoxShowsAnyNameReadably)
{
    EXPECT_EQ(BoxText("a.jpg: is empty"), "a.jpg: is empty");
    EXPECT_EQ(BoxText("caf\xC3\xA9.jpg: x\nsecond"), "caf\xC3\xA9.jpg: x\nsecond");
    EXPECT_EQ(BoxText("a\xFF\xC3.jpg \xE0\x80\xAF \xED\xA0\x80"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD.jpg \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    const std::string fault = ": cannot be opened: No such file or directory";
    const std::string path = "/" + std::string(2900, 'd') + "/name.jpg";
    const std::string shown = BoxText(path + fault);
    const std::string whole = path + fault;
    EXPECT_EQ(shown, whole.substr(0, 40) + "\xE2\x80\xA6" + whole.substr(whole.size() - 59));
    EXPECT_NE(shown.find("/name.jpg" + fault), std::string::npos);
    EXPECT_EQ(BoxText(std::string(100, 'x')), std::string(100, 'x'));
}

// A picture of 1 x 16384 covering a frame of 16384 x 1 is scaled by 16384 to 16384 x
// 268,435,456 in principle; only the frame's row of it may be made. Every pixel of that
// row is the mean of the picture's two middle pixels, and the other way round the same.
TEST(HostileFile, CoveringAnExtremeShapeCostsTheFrame)
{
    const auto cover = [](int Width, int Height) {
        TBitmap b;
        b.SetPixelFormat(pf32bit);
        b.SetSize(Width, Height);
        for (int i = 0; i < Width * Height; ++i) {
            Byte* p = b.ScanLine(Height == 1 ? 0 : i) + (Height == 1 ? i * 4 : 0);
            p[0] = Byte(i < 8192 ? 10 : 50), p[1] = Byte(i & 255), p[2] = 200, p[3] = 0;
        }
        ScaleToCover(b, PlanCover(Width, Height, Height, Width));
        for (int i = 0; i < Width * Height; ++i) {
            const Byte* p = b.ScanLine(Width == 1 ? 0 : i) + (Width == 1 ? i * 4 : 0);
            if (p[0] != 30 || p[1] != 128 || p[2] != 200)
                return Format("%d x %d: pixel %d is %d, %d, %d", b.Width(), b.Height(), i, p[0], p[1], p[2]);
        }
        return Format("%d x %d", b.Width(), b.Height());
    };
    EXPECT_EQ(SaidWithin([&] { return cover(1, 16384); }, rlim_t(64) << 20), "16384 x 1");
    EXPECT_EQ(SaidWithin([&] { return cover(16384, 1); }, rlim_t(64) << 20), "1 x 16384");
}
