// Reading picture files: the format is known from the first bytes before the rest is
// read, files over the size limit are refused (a regular file before any read, a pipe
// as it comes), and memory that cannot be had says so in words.
#include "TestSupport.h"

#include "pictures/FormatList.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureStep.h"
#include "platform/core/ExtCtrls.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Refusal(const std::string& Path, std::uint64_t Limit = MaxPictureFileSize)
{
    try {
        ReadPictureFile(Path, Limit);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "accepted";
}

} // namespace

// /dev/zero has no signature: refused from its first bytes, not read until memory ends.
// A sparse file over the limit is refused by its size even though its first bytes are
// no picture's: the size is looked at before anything is read.
TEST(PictureFile, DevicesAndOverSizeFilesAreRefusedBeforeTheyAreRead)
{
    RegisterPictureClasses();
    EXPECT_EQ(Refusal("/dev/zero"), "not a " + PictureFormatNames() + " file");
    const std::string sparse = testing::TempDir() + "sparse.jpg";
    const int handle = open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(ftruncate(handle, off_t(MaxPictureFileSize) + 1), 0);
    close(handle);
    EXPECT_EQ(Refusal(sparse), "is larger than 512 MiB, more than any picture this program can show needs");
    unlink(sparse.c_str());
    EXPECT_EQ(DescribeFileSize(64ull << 20), "64 MiB");
    EXPECT_EQ(DescribeFileSize(1000), "1000 bytes");
}

// A pipe is read to its end when it is small enough, and refused once it passes the
// limit while it is read (here a limit of 20,000 bytes, so the test stays small).
TEST(PictureFile, PipesAreReadUpToTheLimit)
{
    RegisterPictureClasses();
    const std::vector<std::uint8_t> jpeg = ReadFileBytes(RESOURCES_DIR "/PictureA.jpg");
    ASSERT_GT(jpeg.size(), 20000u);
    for (const std::uint64_t limit : {std::uint64_t(MaxPictureFileSize), std::uint64_t(20000)}) {
        SCOPED_TRACE(limit);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < jpeg.size()) {
                const ssize_t n = write(ends[1], jpeg.data() + done, jpeg.size() - done);
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
            close(ends[1]);
        });
        const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
        if (limit == MaxPictureFileSize) {
            const TPictureFile file = ReadPictureFile(path, limit);
            EXPECT_STREQ(file.Format->Name, "JPEG");
            EXPECT_TRUE(*file.Bytes == jpeg);
        } else {
            EXPECT_EQ(Refusal(path, limit),
                      "is larger than 20000 bytes, more than any picture this program can show needs");
        }
        close(ends[0]);
        writer.join();
    }
}

namespace {

// Runs Body in a child process whose address space is limited to what it has plus
// Room bytes; Body's answer, or 3 when no limit could be set.
int WithRoom(rlim_t Room, const std::function<bool()>& Body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (!LimitAddressSpace(Room))
            _exit(3);
        _exit(Body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// What opening Path and decoding it at Scale says: "decoded" or the fault's words.
std::string Open(const std::string& Path, TPictureScale Scale)
{
    try {
        TImage image(nullptr);
        LoadPictureFile(Path, image.Picture);
        TBitmap bitmap;
        LoadPicture(image, bitmap, Scale);
        return "decoded";
    } catch (const std::exception& e) {
        return DescribePictureFault(e);
    }
}

std::string WriteFile(const std::string& Name, const std::vector<std::uint8_t>& Bytes)
{
    const std::string path = testing::TempDir() + Name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fwrite(Bytes.data(), 1, Bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

} // namespace

// With too little address space for a 7000 x 7000 picture, opening one ends in "not
// enough memory to open it", not in an exception's name; run in a child process whose
// address space is limited to what it has plus 32 MiB.
TEST(PictureFile, MemoryThatCannotBeHadIsSaidInWords)
{
    if (!AddressSpaceIsLimitable)
        GTEST_SKIP() << "the address space cannot be limited under AddressSanitizer";
    RegisterPictureClasses();
    const std::string path = WriteFile("large-header.png", ForgedPngHeader(7000, 7000));
    std::bad_alloc plain;
    EXPECT_EQ(DescribePictureFault(plain), "not enough memory to open it");
    EXPECT_EQ(WithRoom(32u << 20, [&] { return Open(path, {}) == "not enough memory to open it"; }), 0)
        << "1: another fault was said; 3: no limit could be set";
    unlink(path.c_str());
}

// A 7000 x 7000 PNG reduced to an eighth is reduced row by row as it is decoded: it
// opens with 32 MiB of room, where the full-size picture (196 MB) cannot be had. (The
// room is counted from the address space the process has, which includes space other
// tests' threads left reserved: hence a picture far larger than the room.)
TEST(PictureFile, AReducedPngIsNeverHeldAtFullSize)
{
    if (!AddressSpaceIsLimitable)
        GTEST_SKIP() << "the address space cannot be limited under AddressSanitizer";
    RegisterPictureClasses();
    const std::string path = testing::TempDir() + "large.png";
    // Written by a child: the memory that encoding takes would stay free in this
    // process's heap and give the limited children room they should not have.
    ASSERT_EQ(WithRoom(rlim_t(1) << 40,
                       [&] {
                           TPngLayout layout{7000, 7000, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}};
                           layout.Rows.assign(size_t(7000) * 7000 * 3, 0);
                           return WriteFile("large.png", EncodePng(layout)) == path;
                       }),
              0);
    EXPECT_EQ(WithRoom(32u << 20, [&] { return Open(path, {1, 8}) == "decoded"; }), 0);
    EXPECT_EQ(WithRoom(32u << 20, [&] { return Open(path, {}) == "not enough memory to open it"; }), 0);
    unlink(path.c_str());
}

namespace {

// The peak resident memory of this process, in KiB.
long PeakKiB()
{
    long kib = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld", &kib) == 1)
                break;
        std::fclose(status);
    }
    return kib;
}

// How much the peak resident memory grows while the file Open names is read, in a
// child process of its own (so that other tests' memory counts for nothing); -1 when
// it failed. Open runs in the child, and may start a thread that feeds a pipe.
long ReadingCostKiB(const std::function<std::string(std::thread*)>& Open)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::thread feeder;
        const std::string path = Open(&feeder);
        const long before = PeakKiB();
        long cost = -1;
        try {
            if (!ReadPictureFile(path).Bytes->empty())
                cost = PeakKiB() - before;
        } catch (...) {
        }
        if (feeder.joinable())
            feeder.join();
        // The answer in MiB, which fits an exit status.
        _exit(cost < 0 ? 255 : int(std::min<long>(cost / 1024, 254)));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return long(WEXITSTATUS(status)) * 1024;
}

} // namespace

// Reading costs the file's size and one block of 4 MiB at most, from a regular file
// and from a pipe alike: no second copy, no doubling (which took 384 MiB for these
// 200 MiB). The writer sends a JPEG start and then zeros from a small buffer.
TEST(PictureFile, ReadingCostsTheFilesSizeAndNoMore)
{
    if (!AddressSpaceIsLimitable)
        GTEST_SKIP() << "AddressSanitizer's allocator adds to every block";
    RegisterPictureClasses();
    constexpr std::size_t size = 200u << 20;
    const std::string regular = testing::TempDir() + "large-regular.jpg";
    {
        const int handle = open(regular.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(handle, 0);
        ASSERT_EQ(write(handle, "\xFF\xD8\xFF", 3), 3);
        ASSERT_EQ(ftruncate(handle, off_t(size)), 0);
        close(handle);
    }
    const long fileKiB = long(size / 1024);
    const long regularCost = ReadingCostKiB([&](std::thread*) { return regular; });
    EXPECT_GE(regularCost, fileKiB - 2048);
    EXPECT_LE(regularCost, fileKiB + 8 * 1024);
    unlink(regular.c_str());

    const long pipeCost = ReadingCostKiB([&](std::thread* Feeder) {
        int ends[2];
        if (pipe(ends) != 0)
            return std::string("/no/pipe");
        *Feeder = std::thread([=] {
            std::vector<std::uint8_t> chunk(1 << 16, 0);
            chunk[0] = 0xFF, chunk[1] = 0xD8, chunk[2] = 0xFF;
            for (std::size_t done = 0; done < size; done += chunk.size()) {
                if (write(ends[1], chunk.data(), chunk.size()) != ssize_t(chunk.size()))
                    break;
                chunk[0] = chunk[1] = chunk[2] = 0;
            }
            close(ends[1]);
        });
        return "/proc/self/fd/" + std::to_string(ends[0]);
    });
    EXPECT_GE(pipeCost, fileKiB - 2048);
    EXPECT_LE(pipeCost, fileKiB + 4 * 1024 + 8 * 1024);
}
