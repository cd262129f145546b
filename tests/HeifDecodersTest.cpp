// Our HEVC and AV1 decoders for libheif (libde265 with a worker per core; dav1d with
// its log taken in) against libheif's own: every HEIC and AVIF fixture, byte for byte,
// as the program shows it; data that is none refused; damaged AV1 data refused in
// dav1d's words, with nothing printed; damaged HEVC data refused in libde265's words, or
// shown past the damage with the warning a damaged JPEG gets.
#include "TestSupport.h"

#include "pictures/FileGraphic.h"
#include "pictures/Heif.h"
#include "pictures/HeifAv1Decoder.h"
#include "pictures/HeifHevcDecoder.h"
#include "pictures/HeifPlugin.h"
#include "tests/TestFiles.h"

#include <dirent.h>
#include <fstream>
#include <libheif/heif_plugin.h>
#include <unistd.h>

namespace {

std::vector<std::string> FixturesEndingIn(const std::string& Extension)
{
    std::vector<std::string> files;
    DIR* dir = opendir(FORMAT_FIXTURES);
    for (dirent* e = dir != nullptr ? readdir(dir) : nullptr; e != nullptr; e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > Extension.size() &&
            name.compare(name.size() - Extension.size(), Extension.size(), Extension) == 0)
            files.push_back(std::string(FORMAT_FIXTURES "/") + name);
    }
    if (dir != nullptr)
        closedir(dir);
    return files;
}

struct OurDecoder {
    const char* name;
    const char* extension;
    std::size_t fixtures; // at least this many
    THeifDecoderPlugin& (*plugin)();
};
std::ostream& operator<<(std::ostream& os, const OurDecoder& d)
{
    return os << d.name;
}
struct HeifDecoder : ::testing::TestWithParam<OurDecoder> { };

} // namespace

TEST_P(HeifDecoder, GivesExactlyWhatLibheifsOwnDecoderGives)
{
    const OurDecoder& ours = GetParam();
    const std::vector<std::string> files = FixturesEndingIn(ours.extension);
    ASSERT_GE(files.size(), ours.fixtures) << "the " << ours.extension << " fixtures are missing";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ours.plugin().SetEnabled(false);
        const std::uint64_t before = ours.plugin().Pictures();
        const auto theirs = DecodePictureFile(file);
        EXPECT_EQ(ours.plugin().Pictures(), before);
        ours.plugin().SetEnabled(true);
        const auto mine = DecodePictureFile(file);
        EXPECT_GT(ours.plugin().Pictures(), before); // ours did decode it
        ASSERT_EQ(mine->Width(), theirs->Width());
        ASSERT_EQ(mine->Height(), theirs->Height());
        ASSERT_EQ(mine->PixelFormat(), theirs->PixelFormat());
        EXPECT_TRUE(Bgr(*mine) == Bgr(*theirs));
    }
}

INSTANTIATE_TEST_SUITE_P(Heif, HeifDecoder,
                         ::testing::Values(OurDecoder{"Hevc", ".heic", 4, HeifHevcDecoder},
                                           OurDecoder{"Av1", ".avif", 6, HeifAv1Decoder}),
                         [](const auto& info) { return std::string(info.param.name); });

// What libheif hands on for a file it has read whole: cut and damaged HEVC data ends
// in an error, never in a picture of garbage or a crash.
TEST(HeifHevcDecoder, RefusesDataThatIsNoHevc)
{
    const heif_decoder_plugin& plugin = HeifHevcDecoder().Table();
    struct Case {
        std::vector<std::uint8_t> Data;
        bool PushFails;
    };
    const Case cases[] = {
        {{0, 0, 0}, true},                 // a length cut off
        {{0, 0, 0, 9, 1, 2}, true},        // a unit longer than the data
        {{0, 0, 0, 2, 0x40, 0x01}, false}, // a unit of no use: nothing decoded
        {{}, false},                       // nothing at all
    };
    for (const Case& c : cases) {
        void* decoder = nullptr;
        ASSERT_EQ(plugin.new_decoder(&decoder).code, heif_error_Ok);
        const heif_error pushed = plugin.push_data(decoder, c.Data.data(), c.Data.size());
        EXPECT_EQ(pushed.code != heif_error_Ok, c.PushFails);
        if (pushed.code == heif_error_Ok) {
            heif_image* image = nullptr;
            EXPECT_NE(plugin.decode_image(decoder, &image).code, heif_error_Ok);
            EXPECT_EQ(image, nullptr);
        }
        plugin.free_decoder(decoder);
    }
}

// A bit turned in the AV1 data (the first OBU's header, the sequence header) of a
// fixture: the file is refused with dav1d's own reason, and stderr stays empty.
TEST(HeifAv1Decoder, DamageIsSaidInDav1dsWordsAndNothingIsPrinted)
{
    const std::vector<std::uint8_t> file = ReadFileBytes(FORMAT_FIXTURES "/pa.avif");
    const std::size_t data = Find(file, "mdat") + 4;
    ASSERT_LT(data, file.size());
    struct Turn {
        std::size_t At;
        int Bit;
        const char* Words;
    };
    const Turn turns[] = {{0, 2, "the AV1 data is damaged: Error parsing OBU data"},
                          {4, 4, "the AV1 data is damaged: Error parsing sequence header"}};
    const std::string path = testing::TempDir() + "damaged-" + std::to_string(getpid()) + ".avif";
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.Words);
        std::vector<std::uint8_t> damaged = file;
        damaged[data + turn.At] ^= std::uint8_t(1 << turn.Bit);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
        testing::internal::CaptureStderr();
        std::string said = "decoded";
        try {
            DecodePictureFile(path);
        } catch (const EInvalidGraphic& e) {
            said = e.Message();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(said, std::string("HEIF error: ") + turn.Words);
    }
}

namespace {

// What the program makes of Bytes as a HEIC file: its message when refused, else
// "shown" and the warning it shows with.
std::string Outcome(const std::vector<std::uint8_t>& Bytes)
{
    try {
        THeifImage heif;
        heif.LoadFromBytes(Shared(Bytes));
        TBitmap bitmap;
        std::string warning;
        heif.DecodeInto(bitmap, {}, &warning);
        return "shown " + warning;
    } catch (const Exception& e) {
        return e.Message();
    }
}

} // namespace

// A HEIC whose HEVC data is damaged: 3,000 random bytes at the start of its slice are
// refused in libde265's words; every 97th byte turned over decodes past the damage and
// shows with the warning a damaged JPEG gets, in libde265's words.
TEST(HeifHevcDecoder, DamageIsSaidInLibde265sWords)
{
    const std::vector<std::uint8_t> file = ReadFileBytes(FORMAT_FIXTURES "/pa.heic");
    // The first unit's data: past mdat's header, the unit's length and its own header.
    const std::size_t data = Find(file, "mdat") + 4 + 4 + 2;
    ASSERT_LT(data + 4000, file.size());
    std::vector<std::uint8_t> random = file;
    std::mt19937 rng(1);
    for (std::size_t i = data; i < data + 3000; ++i)
        random[i] = std::uint8_t(rng());
    EXPECT_EQ(Outcome(random), "HEIF error: the HEVC data is damaged: coded parameter out of range");

    std::vector<std::uint8_t> flipped = file;
    for (std::size_t i = data + 4; i < flipped.size(); i += 97) // the slice header kept
        flipped[i] = std::uint8_t(~flipped[i]);
    EXPECT_EQ(Outcome(flipped), "shown warning: its data is damaged (end_of_sub_stream_one_bit not set to 1 when it "
                                "should be); shown as far as it decodes");
    // The note of damage went with the file that had it.
    EXPECT_EQ(Outcome(file), "shown ");
}

// Fed straight: no data, and data that is no AV1, end in an error and no picture.
TEST(HeifAv1Decoder, RefusesDataThatIsNoAv1)
{
    const heif_decoder_plugin& plugin = HeifAv1Decoder().Table();
    const std::vector<std::uint8_t> cases[] = {{}, {0x12, 0x00}, {0xff, 0xff, 0xff, 0xff, 0xff}};
    for (const std::vector<std::uint8_t>& data : cases) {
        void* decoder = nullptr;
        ASSERT_EQ(plugin.new_decoder(&decoder).code, heif_error_Ok);
        heif_error error = plugin.push_data(decoder, data.data(), data.size());
        heif_image* image = nullptr;
        if (error.code == heif_error_Ok)
            error = plugin.decode_image(decoder, &image);
        EXPECT_NE(error.code, heif_error_Ok);
        EXPECT_EQ(image, nullptr);
        plugin.free_decoder(decoder);
    }
}
