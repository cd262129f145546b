// Pictures named on the command line: each pair of formats shown through the same
// tick, against the format's own reference decoder; every fault with a file or the
// command line refused before a window shows, the reference decoder refusing the file
// too. Pairs of two sizes and pairs larger than the screen are in SizesTest.cpp.
#include "WindowFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <functional>
#include <jerror.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string Fixtures = FIXTURES, WebPJxl = FIXTURES "/webp-jxl", Formats = FORMAT_FIXTURES;

// A file given and the decoder it is compared with; Made, for HEIC and AVIF, is the
// PNG file heif-convert or avifdec made of it with the fixtures.
struct TSide {
    std::string path;
    TReference reference;
    std::string made;
};

struct TPairRow {
    const char* name;
    TSide a, b;
};
std::ostream& operator<<(std::ostream& os, const TPairRow& p)
{
    return os << p.name << " (" << ReferenceName(p.a.reference) << ", " << ReferenceName(p.b.reference) << ")";
}
struct FilePair : WindowTest, ::testing::WithParamInterface<TPairRow> { };

const TSide JpegA{PICTURE_A, TReference::Libjpeg, ""}, JpegB{PICTURE_B, TReference::Libjpeg, ""};
const TSide PngA{Fixtures + "/a.png", TReference::Libpng, ""}, PngB{Fixtures + "/b.png", TReference::Libpng, ""};
const TSide WebPA{WebPJxl + "/a.webp", TReference::Dwebp, ""}, WebPB{WebPJxl + "/b.webp", TReference::Dwebp, ""};
const TSide JxlA{WebPJxl + "/a.jxl", TReference::Djxl, ""}, JxlB{WebPJxl + "/b.jxl", TReference::Djxl, ""};
const TSide JxlLosslessA{WebPJxl + "/a-lossless.jxl", TReference::Djxl, ""};
const TSide HeicA{Formats + "/pa.heic", TReference::HeifConvert, Formats + "/pa.heic.png"};
const TSide HeicB{Formats + "/pb.heic", TReference::HeifConvert, Formats + "/pb.heic.png"};
const TSide AvifA{Formats + "/pa.avif", TReference::Avifdec, Formats + "/pa.avif.png"};
const TSide AvifB{Formats + "/pb.avif", TReference::Avifdec, Formats + "/pb.avif.png"};
const TSide TiffA{Formats + "/pa.tif", TReference::Libtiff, ""}, TiffB{Formats + "/pb.tif", TReference::Libtiff, ""};

} // namespace

// The first tick of a pair from files is (A x 254 + B) >> 8 on every pixel, exactly,
// lossy files too: A and B decoded here by the format's own library or Debian tool
// (dwebp, djxl, heif-convert, avifdec decode through the same libraries the program
// uses); transparent parts lie over the mid grey.
TEST_P(FilePair, ShowsTheFirstTickOfTheFilesGiven)
{
    const TPairRow& p = GetParam();
    const Picture a = DecodeByReference(p.a.reference, p.a.path, p.a.made);
    const Picture b = DecodeByReference(p.b.reference, p.b.path, p.b.made);
    ASSERT_EQ(a.width, PictureW);
    ASSERT_EQ(b.width, PictureW);
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {p.a.path, p.b.path});
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference, a, b); })) << difference;
    CloseWithF12(program, w);
}

INSTANTIATE_TEST_SUITE_P(Files, FilePair,
                         ::testing::Values(TPairRow{"JpegPair", JpegA, JpegB}, TPairRow{"PngPair", PngA, PngB},
                                           TPairRow{"JpegAndPng", JpegA, PngB},
                                           TPairRow{"WebPLossyAndLosslessWithAlpha", WebPA, WebPB},
                                           TPairRow{"JxlLosslessWithAlphaAndLossy", JxlB, JxlA},
                                           TPairRow{"JxlLosslessBoth", JxlB, JxlLosslessA},
                                           TPairRow{"WebPAndJxl", WebPA, JxlB}, TPairRow{"HeicPair", HeicA, HeicB},
                                           TPairRow{"AvifPair", AvifA, AvifB}, TPairRow{"TiffPair", TiffA, TiffB},
                                           TPairRow{"HeicAndTiff", HeicA, TiffB}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file name in another encoding than UTF-8 still reaches the title, each byte that
// is not UTF-8 shown as U+FFFD, and the swap still renames it.
TEST_F(WindowTest, AFileNameThatIsNotUtf8ShowsInTheTitle)
{
    char dir[] = "/tmp/reveal-title-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string latin1 = std::string(dir) + "/caf\xE9.jpg";
    ASSERT_EQ(symlink(PICTURE_A, latin1.c_str()), 0);
    const std::string b = PICTURE_B, nameB = b.substr(b.rfind('/') + 1);
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {latin1, b});
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    const std::string shown = "caf\uFFFD.jpg";
    EXPECT_TRUE(Eventually(Patience, [&] {
        return WindowTitle(w, "_NET_WM_NAME") == shown + " \u27F7 " + nameB + " \u2014 fit \u2014 reveal";
    })) << WindowTitle(w, "_NET_WM_NAME");
    Xdotool("key --window " + std::to_string(w) + " s");
    EXPECT_TRUE(Eventually(Patience, [&] {
        return WindowTitle(w, "_NET_WM_NAME") == nameB + " \u27F7 " + shown + " \u2014 fit \u2014 reveal";
    })) << WindowTitle(w, "_NET_WM_NAME");
    CloseWithF12(program, w);
    unlink(latin1.c_str());
    rmdir(dir);
}

// A colour profile that cannot be read: the picture is shown as sRGB (the first tick
// is that of picture B without it) and one warning line on stderr names the file.
TEST_F(WindowTest, ADamagedColourProfileIsShownAsSrgbWithOneWarning)
{
    const std::string file = Fixtures + "/damaged-profile.jpg";
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {PICTURE_A, file});
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    EXPECT_EQ(program.Stderr(),
              "reveal: " + file +
                  ": warning: its colour profile cannot be used (Little CMS cannot read it); shown as sRGB\n");
    CloseWithF12(program, w);
}

namespace {

// A file made from a fixture when the test that needs it runs (listing the tests
// writes nothing): Change applied to Name's bytes, written as As where the test may
// write.
std::function<std::string()> Made(const std::string& Name, const std::string& As,
                                  std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> Change)
{
    return [=] {
        const std::string path = testing::TempDir() + As;
        EXPECT_TRUE(WriteBytes(path, Change(ReadBytes(Name)))) << path;
        return path;
    };
}
std::function<std::string()> Written(const std::string& As, const std::vector<std::uint8_t>& Bytes)
{
    return Made("/dev/null", As, [=](auto) { return Bytes; });
}
std::function<std::string()> Given(const std::string& Path)
{
    return [=] { return Path; };
}

std::vector<std::uint8_t> Half(std::vector<std::uint8_t> Bytes)
{
    Bytes.resize(Bytes.size() / 2);
    return Bytes;
}
std::vector<std::uint8_t> EveryThirdFlipped(std::vector<std::uint8_t> Bytes)
{
    for (size_t i = 30; i < Bytes.size(); i += 3)
        Bytes[i] = std::uint8_t(~Bytes[i]);
    return Bytes;
}
std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> CutAt(std::size_t Size)
{
    return [=](const std::vector<std::uint8_t>& b) { return Patched(b, Size, {}); };
}
std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> Renamed(const char* Box)
{
    return [=](const std::vector<std::uint8_t>& b) { return Patched(b, Find(b, Box), {'x'}); };
}

std::string OverTheLimit(int Side)
{
    const std::string side = std::to_string(Side);
    return "Picture of " + side + " x " + side + " pixels is over the size limit (16384 pixels a side, 50 megapixels)";
}
const std::string NotAPicture = "not a JPEG, PNG, WebP, HEIC, AVIF, TIFF or JPEG XL file";

// Where the faulty file goes: as A (with picture B), as B (with picture A) or as both.
enum class TAs { A, B, Both };

struct TFaultRow {
    const char* name;
    std::function<std::string()> file; // the faulty file, made when the test runs
    TAs as;
    std::string message; // what stderr says after "reveal: FILE: "
    // The decoder that refuses the file too; none where the fault is not in the
    // content (no such file, a folder, a device) or is the program's own limit.
    TReference reference;
    // libjxl may print its own diagnostics before the message.
    bool oneLine = true;
};
std::ostream& operator<<(std::ostream& os, const TFaultRow& f)
{
    return os << f.name << " (" << ReferenceName(f.reference) << ")";
}
struct FileFault : WindowTest, ::testing::WithParamInterface<TFaultRow> { };

} // namespace

// Each fault: one line on stderr naming the file, the same in an error box, exit
// status 2 once the box is dismissed, and no main window at any time; the format's own
// decoder refuses the file as well, so the fault is the file's and not the program's.
TEST_P(FileFault, IsRefusedNamingTheFileWithoutAWindow)
{
    const TFaultRow& f = GetParam();
    const std::string file = f.file();
    EXPECT_TRUE(ReferenceRefuses(f.reference, file)) << ReferenceName(f.reference) << " decodes " << file;
    const std::string a = f.as == TAs::B ? PICTURE_A : file, b = f.as == TAs::A ? PICTURE_B : file;
    ExpectRefused(a, b, file + ": " + f.message, f.oneLine);
}

using R = TReference;
INSTANTIATE_TEST_SUITE_P(
    Files, FileFault,
    ::testing::Values(
        TFaultRow{"Missing", Given(Fixtures + "/missing.jpg"), TAs::A, "cannot be opened: No such file or directory",
                  R::NoDecoder},
        TFaultRow{"Folder", Given(Fixtures), TAs::B, "is a folder, not a picture file", R::NoDecoder},
        TFaultRow{"Empty", Given(Fixtures + "/empty.jpg"), TAs::B, "is empty", R::Libjpeg},
        TFaultRow{"Device", Given("/dev/zero"), TAs::A, NotAPicture, R::NoDecoder},
        TFaultRow{"NotAPicture", Given(README_FILE), TAs::A, NotAPicture, R::Libjpeg},
        TFaultRow{"DamagedJpeg", Given(Fixtures + "/corrupt.jpg"), TAs::A,
                  "cannot be decoded (Quantization table 0x03 was not defined)", R::Libjpeg},
        TFaultRow{"CutPng", Given(Fixtures + "/cut.png"), TAs::A,
                  "cannot be decoded (PNG error: the file ends before the picture does)", R::Libpng},
        TFaultRow{"Cmyk", Given(Fixtures + "/cmyk.jpg"), TAs::Both,
                  "a CMYK picture, which cannot be turned into RGB; save it as RGB", R::Libjpeg},
        TFaultRow{"OverTheLimit", Given(Fixtures + "/huge.jpg"), TAs::B, OverTheLimit(20000), R::NoDecoder},
        TFaultRow{"OverTheFileSizeLimit", Given(Fixtures + "/over-size.jpg"), TAs::B,
                  "is larger than 512 MiB, more than any picture this program can show needs", R::NoDecoder},
        TFaultRow{"EmptyWebP", Written("empty.webp", {}), TAs::B, "is empty", R::Dwebp, false},
        TFaultRow{"CutWebP", Made(WebPJxl + "/b.webp", "cut.webp", Half), TAs::B,
                  "cannot be decoded (WebP error: not enough data)", R::Dwebp, false},
        TFaultRow{"DamagedWebP", Made(WebPJxl + "/b.webp", "damaged.webp", EveryThirdFlipped), TAs::B,
                  "cannot be decoded (WebP error: bitstream error)", R::Dwebp, false},
        TFaultRow{"HugeWebP", Written("huge.webp", ForgedWebPHeader(16000)), TAs::B, OverTheLimit(16000), R::NoDecoder,
                  false},
        TFaultRow{"EmptyJxl", Written("empty.jxl", {}), TAs::B, "is empty", R::Djxl, false},
        TFaultRow{"CutJxl", Made(WebPJxl + "/b.jxl", "cut.jxl", Half), TAs::B,
                  "cannot be decoded (JPEG XL error: the file ends before the picture does)", R::Djxl, false},
        TFaultRow{"DamagedJxl", Made(WebPJxl + "/b.jxl", "damaged.jxl", EveryThirdFlipped), TAs::B,
                  "cannot be decoded (JPEG XL error: the codestream cannot be decoded)", R::Djxl, false},
        TFaultRow{"HugeJxl", Written("huge.jxl", ForgedJxlHeader(20000)), TAs::B, OverTheLimit(20000), R::NoDecoder,
                  false},
        TFaultRow{"CutHeic", Made(Formats + "/pa.heic", "cut.heic", CutAt(100)), TAs::Both,
                  "cannot be decoded (HEIF error: Invalid input: No 'meta' box)", R::HeifConvert},
        TFaultRow{"DamagedHeic", Made(Formats + "/pa.heic", "damaged.heic", Renamed("hvcC")), TAs::Both,
                  "cannot be decoded (HEIF error: Invalid input: No 'hvcC' box: No hvcC property in hvc1 type image)",
                  R::HeifConvert},
        TFaultRow{"HugeHeic",
                  Made(Formats + "/pa.heic", "huge.heic", [](auto b) { return WithHeifSize(b, 9000, 9000); }),
                  TAs::Both, OverTheLimit(9000), R::NoDecoder},
        TFaultRow{"CutAvif", Made(Formats + "/pa.avif", "cut.avif", CutAt(100)), TAs::Both,
                  "cannot be decoded (HEIF error: Invalid input: No 'meta' box)", R::Avifdec},
        TFaultRow{"DamagedAvif", Made(Formats + "/pa.avif", "damaged.avif", Renamed("av1C")), TAs::Both,
                  "cannot be decoded (HEIF error: Invalid input: No 'av1C' box)", R::Avifdec},
        TFaultRow{"HugeAvif",
                  Made(Formats + "/pa.avif", "huge.avif", [](auto b) { return WithHeifSize(b, 9000, 9000); }),
                  TAs::Both, OverTheLimit(9000), R::NoDecoder},
        TFaultRow{"CutTiff", Made(Formats + "/pa.tif", "cut.tif", CutAt(6)), TAs::Both,
                  "the file ends early (cut short or damaged)", R::Libtiff},
        TFaultRow{"DamagedTiff",
                  Made(Formats + "/pa.tif", "damaged.tif", [](auto b) { return WithTiffTag(b, 259, 12345); }),
                  TAs::Both,
                  "cannot be decoded (TIFF error: compression scheme 12345 (unknown) is not read; save it with another "
                  "compression)",
                  R::Libtiff},
        TFaultRow{"HugeTiff",
                  Made(Formats + "/pa.tif", "huge.tif",
                       [](auto b) { return WithTiffTag(WithTiffTag(b, 256, 9000), 257, 9000); }),
                  TAs::Both, OverTheLimit(9000), R::NoDecoder}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Runs the program with Args (split at spaces) to its end: its exit code, stdout and
// stderr, and whether a window of it, or an error box, was seen at any look while it
// ran.
int RunToEnd(const std::string& Args, std::string* Out, std::string* Err, bool* SawWindow)
{
    std::vector<std::string> args;
    std::istringstream words(Args);
    for (std::string word; words >> word;)
        args.push_back(word);
    const std::string outFile = testing::TempDir() + "reveal-stdout-" + std::to_string(getpid()) + ".txt";
    Program program(REVEAL_EXE, args, [&] {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
    });
    int code = -1;
    *SawWindow = false;
    while (!program.WaitExit(0, &code)) {
        *SawWindow = *SawWindow || WindowOfProcess(program.Pid()) != 0 || CountWindowsByName("reveal") > 0;
        *Err = program.Stderr();
    }
    *Err = program.Stderr();
    const std::vector<std::uint8_t> out = ReadBytes(outFile);
    Out->assign(out.begin(), out.end());
    return code;
}

} // namespace

// --help and --version answer on stdout; a wrong command line gets the usage on
// stderr and status 2; none of them opens a window or an error box.
TEST(CommandLine, HelpVersionAndWrongArgumentCounts)
{
    std::string out, err;
    bool window = false;
    EXPECT_EQ(RunToEnd("--help", &out, &err, &window), 0);
    EXPECT_EQ(out.rfind("Usage: reveal [PICTURE_A PICTURE_B]\n", 0), 0u) << out;
    EXPECT_EQ(err, "");
    EXPECT_FALSE(window) << "--help";
    EXPECT_EQ(RunToEnd("--version", &out, &err, &window), 0);
    EXPECT_EQ(out, "reveal " REVEAL_VERSION "\n");
    EXPECT_FALSE(window) << "--version";
    for (const char* args : {"one.jpg", "one.jpg two.jpg three.jpg", "--frobnicate", "--help a.jpg b.jpg", "--"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunToEnd(args, &out, &err, &window), 2);
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("Usage: reveal [PICTURE_A PICTURE_B]"), std::string::npos) << err;
        EXPECT_FALSE(window);
    }
}
