// Hostile and damaged files, made at test time from small recipes with the Debian
// tools, each opened as the program opens a picture file: refused with its words, or
// decoded, with the warning it must give. Each runs in a child process whose address
// space is limited, so that a fault that should stay bounded cannot hide in a large
// machine (outside AddressSanitizer, which reserves terabytes of its own).
#include "JxlFiles.h"
#include "TestSupport.h"

#include "pictures/FormatList.h"
#include "pictures/HeifGrid.h"
#include "pictures/PictureStep.h"
#include "pictures/Scaling.h"
#include "platform/core/BoxText.h"
#include "platform/core/ExtCtrls.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What opening Path as the program does says: "decoded", with ", " and the warning
// when there is one, or the fault's words.
std::string Outcome(const std::string& Path)
{
    try {
        TImage image(nullptr);
        LoadPictureFile(Path, image.Picture);
        TBitmap bitmap;
        std::string warning;
        LoadPicture(image, bitmap, {1, 8}, &warning);
        return warning.empty() ? "decoded" : "decoded, " + warning;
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

std::string OutcomeWithin(const std::string& Path, rlim_t Room)
{
    return SaidWithin([&] { return Outcome(Path); }, Room);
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

struct Hostile {
    const char* name;
    // Makes the file "f" in the folder it is given.
    std::function<bool(const std::string&)> make;
    const char* outcome;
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
    EXPECT_EQ(OutcomeWithin(dir + "f", rlim_t(768) << 20), GetParam().outcome);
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
