// HEIC, AVIF and TIFF pairs named on the command line: the first tick of each in a
// real window, and each fault with such a file refused before a window shows.
#include "WindowFixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>


namespace {

const std::string Fixtures = FORMAT_FIXTURES;

struct FormatPair {
    const char* name;
    std::string a, b;
    // The Debian tool's decodes, as PNG; empty for TIFF, which libtiff reads here.
    std::string referenceA, referenceB;
};
std::ostream& operator<<(std::ostream& os, const FormatPair& p)
{
    return os << p.name;
}
struct FormatFilePair : WindowTest, ::testing::WithParamInterface<FormatPair> { };

} // namespace

// The first tick equals (A x 254 + B) >> 8 on every pixel, exactly: HEIC against
// heif-convert's decode (the same libheif), lossless AVIF against avifdec's (libavif
// and dav1d), TIFF against libtiff's whole-picture reader.
TEST_P(FormatFilePair, ShowsTheFirstTickOfTheFilesGiven)
{
    const FormatPair& p = GetParam();
    const Picture a = p.referenceA.empty() ? DecodeTiffFile(p.a) : DecodePngFile(p.referenceA);
    const Picture b = p.referenceB.empty() ? DecodeTiffFile(p.b) : DecodePngFile(p.referenceB);
    ASSERT_EQ(a.width, PictureW);
    ASSERT_EQ(b.width, PictureW);
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {p.a, p.b});
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference, a, b); })) << difference;
    CloseWithF12(program, w);
}

INSTANTIATE_TEST_SUITE_P(Files, FormatFilePair,
                         ::testing::Values(FormatPair{"HeicPair", Fixtures + "/pa.heic", Fixtures + "/pb.heic",
                                                      Fixtures + "/pa.heic.png", Fixtures + "/pb.heic.png"},
                                           FormatPair{"AvifPair", Fixtures + "/pa.avif", Fixtures + "/pb.avif",
                                                      Fixtures + "/pa.avif.png", Fixtures + "/pb.avif.png"},
                                           FormatPair{"TiffPair", Fixtures + "/pa.tif", Fixtures + "/pb.tif", "", ""},
                                           FormatPair{"HeicAndTiff", Fixtures + "/pa.heic", Fixtures + "/pb.tif",
                                                      Fixtures + "/pa.heic.png", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of fixture Name, changed by Change, written where the test may write.
std::string Damaged(const std::string& Name, const std::string& As, void (*Change)(std::vector<std::uint8_t>& Bytes))
{
    std::vector<std::uint8_t> bytes = ReadBytes(Fixtures + "/" + Name);
    Change(bytes);
    const std::string path = testing::TempDir() + As;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::size_t Find(const std::vector<std::uint8_t>& Bytes, const std::string& Name, std::size_t From = 0)
{
    const std::size_t at = std::string(Bytes.begin(), Bytes.end()).find(Name, From);
    return at == std::string::npos ? Bytes.size() : at;
}

// Every ispe box says 9000 x 9000 pixels.
void Huge(std::vector<std::uint8_t>& Bytes)
{
    for (std::size_t at = Find(Bytes, "ispe"); at + 16 <= Bytes.size(); at = Find(Bytes, "ispe", at + 4))
        for (std::size_t i : {at + 8, at + 12})
            Bytes[i] = 0, Bytes[i + 1] = 0, Bytes[i + 2] = 0x23, Bytes[i + 3] = 0x28;
}

// The value of the first page's entry for Tag in a little-endian TIFF file.
void SetTiffTag(std::vector<std::uint8_t>& Bytes, int Tag, int Value)
{
    const auto u16 = [&](std::size_t at) { return std::size_t(Bytes.at(at) | Bytes.at(at + 1) << 8); };
    const std::size_t ifd = u16(4) | u16(6) << 16;
    for (std::size_t i = 0; i < u16(ifd); ++i)
        if (u16(ifd + 2 + i * 12) == std::size_t(Tag)) {
            Bytes.at(ifd + 2 + i * 12 + 8) = std::uint8_t(Value);
            Bytes.at(ifd + 2 + i * 12 + 9) = std::uint8_t(Value >> 8);
            return;
        }
}

struct FormatFault {
    const char* name;
    std::string file;
    std::string message; // what stderr says after "reveal: FILE: "
};
std::ostream& operator<<(std::ostream& os, const FormatFault& f)
{
    return os << f.name;
}
struct FormatFileFault : WindowTest, ::testing::WithParamInterface<FormatFault> { };

const std::string OverTheLimit =
    "Picture of 9000 x 9000 pixels is over the size limit (16384 pixels a side, 50 megapixels)";

} // namespace

// Each fault: one line on stderr naming the file, an error box, exit status 2 once the
// box is dismissed, and no main window at any time.
TEST_P(FormatFileFault, IsRefusedNamingTheFileWithoutAWindow)
{
    const FormatFault& f = GetParam();
    ExpectRefused(f.file, f.file, f.file + ": " + f.message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FormatFileFault,
    ::testing::Values(
        FormatFault{"CutHeic", Damaged("pa.heic", "cut.heic", [](auto& b) { b.resize(100); }),
                    "cannot be decoded (HEIF error: Invalid input: No 'meta' box)"},
        FormatFault{"DamagedHeic", Damaged("pa.heic", "damaged.heic", [](auto& b) { b[Find(b, "hvcC")] = 'x'; }),
                    "cannot be decoded (HEIF error: Invalid input: No 'hvcC' box: No hvcC property in hvc1 type "
                    "image)"},
        FormatFault{"HugeHeic", Damaged("pa.heic", "huge.heic", Huge), OverTheLimit},
        FormatFault{"CutAvif", Damaged("pa.avif", "cut.avif", [](auto& b) { b.resize(100); }),
                    "cannot be decoded (HEIF error: Invalid input: No 'meta' box)"},
        FormatFault{"DamagedAvif", Damaged("pa.avif", "damaged.avif", [](auto& b) { b[Find(b, "av1C")] = 'x'; }),
                    "cannot be decoded (HEIF error: Invalid input: No 'av1C' box)"},
        FormatFault{"HugeAvif", Damaged("pa.avif", "huge.avif", Huge), OverTheLimit},
        FormatFault{"CutTiff", Damaged("pa.tif", "cut.tif", [](auto& b) { b.resize(6); }),
                    "cannot be decoded (TIFF error: Cannot read TIFF header)"},
        FormatFault{"DamagedTiff", Damaged("pa.tif", "damaged.tif", [](auto& b) { SetTiffTag(b, 259, 12345); }),
                    "cannot be decoded (TIFF error: Compression scheme 12345 strip decoding is not implemented)"},
        FormatFault{"HugeTiff",
                    Damaged("pa.tif", "huge.tif", [](auto& b) { SetTiffTag(b, 256, 9000), SetTiffTag(b, 257, 9000); }),
                    OverTheLimit}),
    [](const auto& info) { return std::string(info.param.name); });
