// Every input that ever made a fuzz target fail, replayed: each must end in a clean
// error or a clean success, together with small damaged and edge inputs made by hand
// (cut files, bad checksums, impossible headers). Add a file to tests/fuzz-cases/FOLDER.
#include "TestSupport.h"

#include "fuzz/FuzzBodies.h"

#include <filesystem>

namespace {

// Replays every file in the folder; one without any fails.
void Replay(const std::string& folder, void (*body)(const std::uint8_t*, std::size_t))
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(FUZZ_CASES_DIR) + "/" + folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README")
            continue;
        SCOPED_TRACE(entry.path().string());
        const std::vector<std::uint8_t> bytes = ReadFileBytes(entry.path().string());
        body(bytes.data(), bytes.size());
        ++count;
    }
    ::testing::Test::RecordProperty(folder + "_cases", count);
    // A folder that replays nothing tests nothing: its cases were lost or misplaced.
    EXPECT_GT(count, 0) << "no case in tests/fuzz-cases/" << folder;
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
