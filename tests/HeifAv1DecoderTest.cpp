// Our AV1 decoder for libheif (dav1d, its log taken in) against libheif's own dav1d
// decoder: every AVIF fixture, byte for byte, as the program shows it; and damaged AV1
// data refused in dav1d's words, with nothing printed.
#include "TestSupport.h"

#include "pictures/FileGraphic.h"
#include "pictures/HeifAv1Decoder.h"
#include "tests/TestFiles.h"

#include <dirent.h>
#include <fstream>
#include <libheif/heif_plugin.h>
#include <unistd.h>

namespace {

std::vector<std::string> AvifFixtures()
{
    std::vector<std::string> files;
    DIR* dir = opendir(FORMAT_FIXTURES);
    for (dirent* e = dir != nullptr ? readdir(dir) : nullptr; e != nullptr; e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".avif") == 0)
            files.push_back(std::string(FORMAT_FIXTURES "/") + name);
    }
    if (dir != nullptr)
        closedir(dir);
    return files;
}

} // namespace

TEST(HeifAv1Decoder, GivesExactlyWhatLibheifsOwnDecoderGives)
{
    const std::vector<std::string> files = AvifFixtures();
    ASSERT_GE(files.size(), 6u) << "the AVIF fixtures are missing";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        SetHeifAv1DecoderEnabled(false);
        const std::uint64_t before = HeifAv1DecoderPictures();
        const auto theirs = DecodePictureFile(file);
        EXPECT_EQ(HeifAv1DecoderPictures(), before);
        SetHeifAv1DecoderEnabled(true);
        const auto ours = DecodePictureFile(file);
        EXPECT_GT(HeifAv1DecoderPictures(), before); // ours did decode it
        ASSERT_EQ(ours->Width(), theirs->Width());
        ASSERT_EQ(ours->Height(), theirs->Height());
        ASSERT_EQ(ours->PixelFormat(), theirs->PixelFormat());
        EXPECT_TRUE(Bgr(*ours) == Bgr(*theirs));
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

// Fed straight: no data, and data that is no AV1, end in an error and no picture.
TEST(HeifAv1Decoder, RefusesDataThatIsNoAv1)
{
    const heif_decoder_plugin& plugin = HeifAv1Decoder();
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
