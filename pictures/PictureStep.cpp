#include "PictureStep.h"

#include "FileGraphic.h"
#include "PictureFormats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void LoadPicture(TImage& Image, TBitmap& Target, TPictureScale Scale, std::string* Warning)
{
    const auto* graphic = dynamic_cast<const TFileGraphic*>(Image.Picture.Graphic());
    // The picture holds nothing a bitmap can be made from; said as the JPEG class says
    // a picture cannot be assigned to it.
    if (graphic == nullptr)
        throw EConvertError("Cannot assign a TPicture to a TJPEGImage");
    graphic->DecodeInto(Target, Scale, Warning);
    Target.SetPixelFormat(pf32bit);
}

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

[[noreturn]] void RaiseFile(const char* What)
{
    throw EInvalidGraphic(Format("%s: %s", What, std::strerror(errno)));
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

[[noreturn]] void RaiseOverSize(std::uint64_t Limit)
{
    throw EInvalidGraphic(Format("is larger than %s, more than any picture this program can show needs",
                                 DescribeFileSize(Limit).c_str()));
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
    // The rest straight into memory of the file's size, one byte more to see its end;
    // a file that grows meanwhile, or a pipe, is read in doubling steps up to Limit.
    const std::uint64_t expected = regular ? std::uint64_t(info.st_size) + 1 : 65536;
    bytes->resize(std::size_t(std::max<std::uint64_t>(expected, SignatureSize + 1)));
    for (;;) {
        if (size == bytes->size()) {
            if (size > Limit)
                RaiseOverSize(Limit);
            bytes->resize(std::size_t(std::min<std::uint64_t>(std::uint64_t(size) * 2, Limit + 1)));
        }
        const std::size_t n = ReadUpTo(file.Handle, bytes->data() + size, bytes->size() - size);
        size += n;
        if (size < bytes->size())
            break;
    }
    if (size > Limit)
        RaiseOverSize(Limit);
    bytes->resize(size);
    result.Bytes = bytes;
    return result;
}

const TFileGraphic& LoadPictureFile(const std::string& Path, TPicture& Picture)
{
    const TPictureFile file = ReadPictureFile(Path);
    std::unique_ptr<TGraphic> graphic = file.Format->Factory();
    auto* picture = dynamic_cast<TFileGraphic*>(graphic.get());
    if (picture == nullptr)
        throw EInvalidGraphicOperation(
            Format("The %s format made a %s, not a picture read from a file", file.Format->Name, graphic->ClassName()));
    picture->LoadFromBytes(file.Bytes);
    Picture.SetGraphic(std::move(graphic));
    return *picture;
}

std::string DescribePictureFault(const std::exception& E)
{
    if (dynamic_cast<const std::bad_alloc*>(&E) != nullptr)
        return "not enough memory to open it";
    if (dynamic_cast<const EJPEG*>(&E) != nullptr || dynamic_cast<const EPictureData*>(&E) != nullptr)
        return Format("cannot be decoded (%s)", E.what());
    return E.what();
}
