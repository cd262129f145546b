#include "PictureStep.h"

#include "JPEG.h"
#include "PNG.h"
#include "PngDecoder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void LoadPicture(TImage& Image, TBitmap& Target, TPictureScale Scale)
{
    // The temporary shares the component's file bytes; the bitmap keeps the pixels.
    if (dynamic_cast<TPngImage*>(Image.Picture.Graphic()) != nullptr) {
        TPngImage png;
        png.Assign(&Image.Picture);
        png.SetScale(Scale);
        Target.Assign(&png);
    } else {
        TJPEGImage jpeg;
        jpeg.Assign(&Image.Picture);
        jpeg.SetScale(Scale);
        Target.Assign(&jpeg);
    }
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
    std::unique_ptr<TGraphic> graphic;
    if (bytes->size() >= 2 && (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8) {
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->LoadFromBytes(bytes);
        if (jpeg->Components() == 4)
            throw EInvalidGraphic("a CMYK picture, which cannot be turned into RGB; save it as RGB");
        graphic = std::move(jpeg);
    } else if (IsPngSignature(bytes->data(), bytes->size())) {
        auto png = std::make_unique<TPngImage>();
        png->LoadFromBytes(bytes);
        graphic = std::move(png);
    } else {
        throw EInvalidGraphic("not a JPEG or PNG file");
    }
    Picture.SetGraphic(std::move(graphic));
}
