#include "ReadFile.h"

#include "PictureFormats.h"
#include "platform/core/Graphics.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The whole file, read through one descriptor that closes on every path.
struct TFileReader {
    int Handle = -1;
    ~TFileReader()
    {
        if (Handle >= 0)
            close(Handle);
    }
};

// What a pipe is read in: a block at a time, put together once it has ended, each
// block let go of as soon as it is copied. Each is mapped on its own, so that it gives
// its memory back as it goes (the heap might keep it), and takes memory only as far
// as bytes come.
constexpr std::size_t BlockSize = 4u << 20;

struct TBlock {
    std::uint8_t* Bytes = nullptr;
    std::size_t Size = 0;
    TBlock()
    {
        void* at = mmap(nullptr, BlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            throw std::bad_alloc();
        Bytes = static_cast<std::uint8_t*>(at);
    }
    ~TBlock() { munmap(Bytes, BlockSize); }
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;
};

[[noreturn]] void RaiseFile(const char* What)
{
    throw EInvalidGraphic(Format("%s: %s", What, std::strerror(errno)));
}

[[noreturn]] void RaiseOverSize(std::uint64_t Limit)
{
    throw EInvalidGraphic(Format("is larger than %s, more than any picture this program can show needs",
                                 DescribeFileSize(Limit).c_str()));
}

// Reads up to Count bytes into Into, fewer only at the end of the file.
std::size_t ReadUpTo(int Handle, std::uint8_t* Into, std::size_t Count)
{
    std::size_t done = 0;
    while (done < Count) {
        const ssize_t n = read(Handle, Into + done, Count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseFile("cannot be read");
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

// The rest of the file after Bytes, in blocks until it ends: refused the moment the
// whole passes Limit. Then appended to Bytes, whose capacity is reserved untouched,
// so that the blocks and the whole never both take memory for long.
void ReadRest(int Handle, std::vector<std::uint8_t>& Bytes, std::uint64_t Limit)
{
    std::list<TBlock> blocks;
    std::uint64_t total = Bytes.size();
    for (;;) {
        TBlock& block = blocks.emplace_back();
        block.Size = ReadUpTo(Handle, block.Bytes, BlockSize);
        total += block.Size;
        if (total > Limit)
            RaiseOverSize(Limit);
        if (block.Size < BlockSize)
            break;
    }
    if (total == Bytes.size())
        return;
    Bytes.reserve(std::size_t(total));
    for (; !blocks.empty(); blocks.pop_front())
        Bytes.insert(Bytes.end(), blocks.front().Bytes, blocks.front().Bytes + blocks.front().Size);
}

} // namespace

std::string DescribeFileSize(std::uint64_t Bytes)
{
    if (Bytes % (1ull << 30) == 0)
        return Format("%llu GiB", static_cast<unsigned long long>(Bytes >> 30));
    if (Bytes % (1ull << 20) == 0)
        return Format("%llu MiB", static_cast<unsigned long long>(Bytes >> 20));
    return Format("%llu bytes", static_cast<unsigned long long>(Bytes));
}

TPictureFile ReadPictureFile(const std::string& Path, std::uint64_t Limit)
{
    TFileReader file;
    file.Handle = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.Handle < 0)
        RaiseFile("cannot be opened");
    struct stat info;
    if (fstat(file.Handle, &info) != 0)
        RaiseFile("cannot be read");
    if (S_ISDIR(info.st_mode))
        throw EInvalidGraphic("is a folder, not a picture file");
    const bool regular = S_ISREG(info.st_mode);
    if (regular && std::uint64_t(info.st_size) > Limit)
        RaiseOverSize(Limit);
    // The format from the first bytes, before anything else is read: a device or an
    // endless pipe of no picture's signature is refused at once.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(SignatureSize);
    std::size_t size = ReadUpTo(file.Handle, bytes->data(), SignatureSize);
    if (size == 0)
        throw EInvalidGraphic("is empty");
    TPictureFile result;
    result.Format = FindPictureFormat(bytes->data(), size);
    if (result.Format == nullptr)
        throw EInvalidGraphic(Format("not a %s file", PictureFormatNames().c_str()));
    bool ended = size < SignatureSize;
    if (!ended && regular && std::uint64_t(info.st_size) > size) {
        // Straight into memory of the file's size, read once.
        const std::size_t want = std::size_t(info.st_size) - size;
        bytes->resize(std::size_t(info.st_size));
        const std::size_t n = ReadUpTo(file.Handle, bytes->data() + size, want);
        ended = n < want;
        size += n;
    }
    bytes->resize(size);
    // A pipe, or a regular file that grew while it was read.
    if (!ended)
        ReadRest(file.Handle, *bytes, Limit);
    result.Bytes = bytes;
    return result;
}
