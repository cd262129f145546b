// Our HEVC decoder for libheif (a libde265 worker per core) against libheif's own
// libde265 decoder: every HEIC fixture, byte for byte, as the program shows it.
#include "TestSupport.h"

#include "pictures/HeifHevcDecoder.h"

#include <libheif/heif_plugin.h>

#include <dirent.h>

namespace {

std::vector<std::string> HeicFixtures()
{
    std::vector<std::string> files;
    DIR* dir = opendir(FORMAT_FIXTURES);
    for (dirent* e = dir != nullptr ? readdir(dir) : nullptr; e != nullptr; e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".heic") == 0)
            files.push_back(std::string(FORMAT_FIXTURES "/") + name);
    }
    if (dir != nullptr)
        closedir(dir);
    return files;
}

} // namespace

TEST(HeifHevcDecoder, GivesExactlyWhatLibheifsOwnDecoderGives)
{
    const std::vector<std::string> files = HeicFixtures();
    ASSERT_GE(files.size(), 4u) << "the HEIC fixtures are missing";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        SetHeifHevcDecoderEnabled(false);
        const std::uint64_t before = HeifHevcDecoderPictures();
        const auto theirs = DecodePictureFile(file);
        EXPECT_EQ(HeifHevcDecoderPictures(), before);
        SetHeifHevcDecoderEnabled(true);
        const auto ours = DecodePictureFile(file);
        EXPECT_GT(HeifHevcDecoderPictures(), before); // ours did decode it
        ASSERT_EQ(ours->Width(), theirs->Width());
        ASSERT_EQ(ours->Height(), theirs->Height());
        ASSERT_EQ(ours->PixelFormat(), theirs->PixelFormat());
        EXPECT_TRUE(Bgr(*ours) == Bgr(*theirs));
    }
}

// What libheif hands on for a file it has read whole: cut and damaged HEVC data ends
// in an error, never in a picture of garbage or a crash.
TEST(HeifHevcDecoder, RefusesDataThatIsNoHevc)
{
    const heif_decoder_plugin& plugin = HeifHevcDecoder();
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
