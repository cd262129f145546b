// Every input that ever made a fuzz target fail, replayed, together with small damaged
// and edge inputs made by hand (cut files, bad checksums, impossible headers): each
// must end as its entry below says, refused with its message or gone through. Add a
// file to tests/fuzz-cases/FOLDER and its entry here; a file without one fails.
#include "TestSupport.h"

#include "fuzz/FuzzBodies.h"

#include <algorithm>
#include <filesystem>
#include <jerror.h>
#include <set>

namespace {

struct TExpected {
    std::string file; // FOLDER/NAME under tests/fuzz-cases
    bool refused;     // refused with a message that holds Says, or else ends as Says exactly
    std::string says;
};

const TExpected Expectations[] = {
    {"form/class-name-too-long", true, "Stored window description is damaged at byte 17: the stream describes a"},
    {"form/cut-in-the-header", true, "damaged at byte 5: a class name needs 6 bytes, 4 are left"},
    {"form/cut-in-the-properties", true, "damaged at byte 117: a property name needs 5 bytes, 3 are left"},
    {"form/unknown-value-kind", true, "damaged at byte 300: an 8-bit integer needs 1 bytes, 0 are left"},
    {"picture/cut-baseline", true, "the file ends early (cut short or damaged)"},
    {"picture/zero-width-frame", true, "Empty JPEG image (DNL not supported)"},
    {"picture/progressive-on-palette-screen", false, "shown"},
    {"picture/only-start-marker", true, "the file ends early (cut short or damaged)"},
    {"picture/jpeg-ends-early", true, "the file ends early (cut short or damaged)"},
    {"picture/jpeg-cut-in-its-scan", true, "the file ends early (cut short or damaged)"},
    {"picture/grey-profile-on-rgb", false,
     "shown, warning: its colour profile cannot be used (it is for grey pixels, the picture's are colour); shown as "
     "sRGB"},
    {"picture/cmyk-profile-on-rgb", false,
     "shown, warning: its colour profile cannot be used (it is for CMYK pixels); shown as sRGB"},
    {"picture/lut-of-255-points-declared-on-2", false,
     "shown, warning: its colour profile cannot be used (Little CMS would need more than the 64 MiB allowed for it); "
     "shown as sRGB"},
    {"png/palette-reduced-by-7", false, "shown"},
    {"png/iccp-of-random-bytes", false,
     "shown, warning: its colour profile cannot be used (iCCP: incorrect header check); shown as sRGB"},
    {"png/iccp-cut", false,
     "shown, warning: its colour profile cannot be used (iCCP: unexpected zlib return code); shown as sRGB"},
    {"png/iccp-of-cmyk", false,
     "shown, warning: its colour profile cannot be used (iCCP: profile 'icc': 'CMYK': invalid ICC profile color "
     "space); shown as sRGB"},
    {"png/iccp-of-lab", false,
     "shown, warning: its colour profile cannot be used (iCCP: profile 'icc': 'Lab ': invalid ICC profile color "
     "space); shown as sRGB"},
    {"png/interlaced-alpha-cut", true, "PNG error: the file ends before the picture does"},
    {"png/palette-bad-crc", true, "PNG error: gAM[BE]: invalid chunk type"},
    {"webp/alpha-lossy-3of8", false, "shown"},
    {"webp/animated-1of24", false, "shown"},
    {"webp/animated-cut", true, "WebP error: not enough data"},
    {"jxl/alpha-lossless", false, "shown"},
    {"jxl/lossy-3of8", false, "shown"},
    {"jxl/cut", true, "JPEG XL error: the file ends before the picture does"},
    {"jxl/17-layers", true, "a picture put together from more than 16 layers"},
    {"jxl/2-layers-over-5000x5001", true, "a picture put together from 2 layers over 5000 x 5001 pixels, more work"},
    {"orientation/ifd-past-the-end", false, "turned by orientation 1"},
    {"orientation/orientation-9", false, "turned by orientation 1"},
    {"orientation/turned-6", false, "turned by orientation 6"},
    {"orientation/too-many-entries", false, "turned by orientation 8"},
    {"heif/decodes-at-another-size", true,
     "HEIF error: the picture decodes at 128 x 128 pixels, its header says 128 x 121"},
    {"heif/dav1d-keeps-40-bytes", true, "HEIF error: no AV1 data"},
    {"heif/av1-obu-damaged", true, "HEIF error: the AV1 data is damaged: Error parsing OBU data"},
    {"heif/grid-of-1089-tiles", true, "a picture put together from 1089 tiles, more than the 1024"},
    // Shown as sRGB once, its colour description is past and its mirroring is next.
    {"heif/nclx-of-unknown-primaries", true,
     "HEIF error: Unsupported feature: Unspecified: Can currently only mirror images with 8 bits per pixel"},
    {"tiff/strip-of-zero-bytes", true,
     "TIFF error: its picture data is damaged (TIFFFillStrip: Invalid strip byte count 0, strip 1)"},
    {"tiff/jpeg-bogus-huffman-table", true,
     "TIFF error: its picture data is damaged (JPEGLib: Bogus Huffman table definition)"},
    {"tiff/header-without-directory", true,
     "TIFF error: its first directory (the list of its tags) is missing or damaged"},
    {"tiff/cut-in-its-data", true, "the file ends early (cut short or damaged)"},
    {"tiff/strips-claim-more-than-the-file", true, "the file ends early (cut short or damaged)"},
    {"tiff/unknown-compression", true, "TIFF error: compression scheme 12345 (unknown) is not read"},
    {"tiff/strip-of-1536-mb", true, "a TIFF strip of 1536 MB, more than any picture this program can show needs"},
    {"tiff/tile-of-12884-mb", true, "a TIFF tile of 12884 MB, more than any picture this program can show needs"},
};

// Whether an input ended as expected: refused with a message holding the words, or gone
// through to exactly the outcome given.
bool Meets(const TExpected& Want, const std::string& Outcome, bool Refused)
{
    return Refused == Want.refused && (Refused ? Outcome.find(Want.says) != std::string::npos : Outcome == Want.says);
}

// Replays every file in the folder against its expectation; a file without one, an
// expectation without its file, and a folder without any file each fail.
void Replay(const std::string& folder, std::string (*body)(const std::uint8_t*, std::size_t))
{
    std::set<std::string> replayed;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(FUZZ_CASES_DIR) + "/" + folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README")
            continue;
        const std::string name = folder + "/" + entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = ReadFileBytes(entry.path().string());
        const std::string outcome = body(bytes.data(), bytes.size());
        replayed.insert(name);
        const auto want = std::find_if(std::begin(Expectations), std::end(Expectations),
                                       [&](const TExpected& e) { return e.file == name; });
        if (want == std::end(Expectations)) {
            ADD_FAILURE() << "no expected outcome for tests/fuzz-cases/" << name << "; it ended as: " << outcome;
            continue;
        }
        // The bodies end a refusal with the library's message, never with these words.
        const bool refused = outcome.rfind("shown", 0) != 0 && outcome != "read" && outcome.rfind("turned by", 0) != 0;
        EXPECT_TRUE(Meets(*want, outcome, refused))
            << "ended as: " << outcome << "\nexpected " << (want->refused ? "refused with: " : "") << want->says;
    }
    for (const TExpected& e : Expectations) {
        if (e.file.rfind(folder + "/", 0) == 0) {
            EXPECT_TRUE(replayed.count(e.file)) << "tests/fuzz-cases/" << e.file << " is missing";
        }
    }
    ::testing::Test::RecordProperty(folder + "_cases", int(replayed.size()));
    // A folder that replays nothing tests nothing: its cases were lost or misplaced.
    EXPECT_GT(replayed.size(), 0u) << "no case in tests/fuzz-cases/" << folder;
}

} // namespace

TEST(FuzzCases, StoredDescriptions)
{
    Replay("form", FuzzFormReader);
}
TEST(FuzzCases, Pictures)
{
    Replay("picture", FuzzPicture);
}
TEST(FuzzCases, PngPictures)
{
    Replay("png", FuzzPng);
}
TEST(FuzzCases, WebPPictures)
{
    Replay("webp", FuzzWebP);
}
TEST(FuzzCases, JxlPictures)
{
    Replay("jxl", FuzzJxl);
}
TEST(FuzzCases, Orientation)
{
    Replay("orientation", FuzzOrientation);
}
TEST(FuzzCases, HeifPictures)
{
    Replay("heif", FuzzHeif);
}
TEST(FuzzCases, TiffPictures)
{
    Replay("tiff", FuzzTiff);
}
