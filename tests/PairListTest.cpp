// The pairs the command line names: files two by two, or two folders' pictures paired
// by name without extension.
#include "app/PairList.h"
#include "pictures/FormatList.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

struct PairList : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        RegisterPictureClasses();
        dir = testing::TempDir() + "pair-list-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(dir + "a");
        std::filesystem::create_directories(dir + "b");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void Picture(const std::string& Name)
    {
        const std::uint8_t grey[3] = {90, 90, 90};
        ASSERT_TRUE(WriteBytes(dir + Name, EncodeJpeg(8, 8, 3, grey)));
    }
    void Text(const std::string& Name) { ASSERT_TRUE(WriteBytes(dir + Name, {'n', 'o', 't', 'e', '\n'})); }
};

} // namespace

TEST_F(PairList, FoldersPairByNameWithoutExtension)
{
    // x meets x across extensions; y has no partner in b, z none in a; notes are not
    // pictures and are left alone; a second w in a (w.png) has no place.
    for (const char* name : {"a/x.tif", "b/x.jpg", "a/y.jpg", "b/z.png", "a/w.jpg", "a/w.png", "b/w.webp"})
        Picture(name);
    Text("a/notes.txt");
    Text("b/notes.jpg");
    std::vector<std::string> unpaired;
    const std::vector<TPairNames> pairs = ListPairs({dir + "a", dir + "b"}, &unpaired);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].A, dir + "a/w.jpg");
    EXPECT_EQ(pairs[0].B, dir + "b/w.webp");
    EXPECT_EQ(pairs[1].A, dir + "a/x.tif");
    EXPECT_EQ(pairs[1].B, dir + "b/x.jpg");
    EXPECT_EQ(unpaired, (std::vector<std::string>{dir + "a/w.png", dir + "a/y.jpg", dir + "b/z.png"}));
}

TEST_F(PairList, FilesPairTwoByTwo)
{
    std::vector<std::string> unpaired;
    const std::vector<TPairNames> pairs = ListPairs({"a1.jpg", "b1.jpg", "a2.png", "b2.png"}, &unpaired);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].A, "a2.png");
    EXPECT_EQ(pairs[1].B, "b2.png");
    EXPECT_TRUE(unpaired.empty());
}

TEST_F(PairList, FoldersWithNoCommonNamesGiveNoPairs)
{
    Picture("a/x.jpg");
    Picture("b/y.jpg");
    std::vector<std::string> unpaired;
    EXPECT_TRUE(ListPairs({dir + "a", dir + "b"}, &unpaired).empty());
    EXPECT_EQ(unpaired.size(), 2u);
}
