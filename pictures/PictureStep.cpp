#include "PictureStep.h"

#include "FileGraphic.h"
#include "JPEG.h"
#include "PictureFormats.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void LoadPicture(TImage& Image, TBitmap& Target, TPictureScale Scale)
{
    const auto* graphic = dynamic_cast<const TFileGraphic*>(Image.Picture.Graphic());
    if (graphic == nullptr) {
        // As assigning it would: the picture holds nothing a bitmap can be made from.
        TJPEGImage jpeg;
        jpeg.Assign(&Image.Picture);
        return;
    }
    graphic->DecodeInto(Target, Scale);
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

TBytes ReadWholeFile(const std::string& Path)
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
    // Read straight into memory of the file's size; a file that grows meanwhile is
    // read to its end all the same.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    size_t size = 0;
    bytes->resize(info.st_size > 0 ? size_t(info.st_size) + 1 : 65536);
    for (;;) {
        if (size == bytes->size())
            bytes->resize(size * 2);
        const ssize_t n = read(file.Handle, bytes->data() + size, bytes->size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseFile("cannot be read");
        if (n == 0)
            break;
        size += size_t(n);
    }
    bytes->resize(size);
    return bytes;
}

} // namespace

void LoadPictureFile(const std::string& Path, TPicture& Picture)
{
    const TBytes bytes = ReadWholeFile(Path);
    if (bytes->empty())
        throw EInvalidGraphic("is empty");
    const TPictureFormat* format = FindPictureFormat(bytes->data(), bytes->size());
    if (format == nullptr)
        throw EInvalidGraphic(Format("not a %s file", PictureFormatNames().c_str()));
    std::unique_ptr<TGraphic> graphic = format->Factory();
    graphic->LoadFromBytes(bytes);
    if (auto* file = dynamic_cast<TFileGraphic*>(graphic.get()); file != nullptr && file->Info().Components == 4)
        throw EInvalidGraphic("a CMYK picture, which cannot be turned into RGB; save it as RGB");
    Picture.SetGraphic(std::move(graphic));
}
