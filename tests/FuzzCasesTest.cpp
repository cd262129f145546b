// Every input that ever made a fuzz target fail, replayed: each must end in a clean
// error or a clean success. Add a file to tests/fuzz-cases/form or .../picture.
#include "TestSupport.h"

#include "fuzz/FuzzBodies.h"

#include <filesystem>

namespace {

int Replay(const std::string& folder, void (*body)(const std::uint8_t*, std::size_t))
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
    return count;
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
TEST(FuzzCases, Orientation)
{
    Replay("orientation", FuzzOrientation);
}
TEST(FuzzCases, HeifPictures)
{
    EXPECT_GT(Replay("heif", FuzzHeif), 0);
}
TEST(FuzzCases, TiffPictures)
{
    EXPECT_GT(Replay("tiff", FuzzTiff), 0);
}
