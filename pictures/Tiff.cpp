#include "Tiff.h"

#include "JPEG.h"
#include "PictureFormats.h"
#include "PictureLimits.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <tiffio.h>

namespace {

// The name the file is opened under, which libtiff puts in its messages.
constexpr const char* TiffName = "TIFF";

// What libtiff said while a file was open, in order: the first error is what went
// wrong first, the ones after it what followed from it. Warnings are not kept: libtiff
// goes on past them.
struct TTiffMessages {
    std::vector<std::string> Errors;
};

// Messages that libtiff sends to its global handler instead of the file's own (those
// it gives no file for): each thread has the file it is reading, as the two pictures
// decode on two threads at once.
thread_local TTiffMessages* CurrentMessages = nullptr;

void Collect(TTiffMessages* Into, const char* Module, const char* Text, va_list Arguments)
{
    // A damaged file can give an error a row; the first few say what is wrong.
    if (Into == nullptr || Into->Errors.size() >= 8)
        return;
    char buffer[300];
    std::vsnprintf(buffer, sizeof buffer, Text, Arguments);
    // The module is left out when it is only the name the file was opened under.
    const bool module = Module != nullptr && *Module != '\0' && std::strcmp(Module, TiffName) != 0;
    Into->Errors.push_back(module ? std::string(Module) + ": " + buffer : buffer);
}

int OnError(TIFF*, void* Messages, const char* Module, const char* Text, va_list Arguments)
{
    Collect(static_cast<TTiffMessages*>(Messages), Module, Text, Arguments);
    return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

void OnGlobalError(const char* Module, const char* Text, va_list Arguments)
{
    Collect(CurrentMessages, Module, Text, Arguments);
}

void OnGlobalWarning(const char*, const char*, va_list) { }

// The thread's messages go to Messages while this lives, on every path out.
struct TCurrentMessages {
    explicit TCurrentMessages(TTiffMessages* Messages) { CurrentMessages = Messages; }
    ~TCurrentMessages() { CurrentMessages = nullptr; }
    TCurrentMessages(const TCurrentMessages&) = delete;
    TCurrentMessages& operator=(const TCurrentMessages&) = delete;
};

bool Says(const std::string& Message, const char* Words)
{
    return strcasestr(Message.c_str(), Words) != nullptr;
}

// libtiff reads only from the file's bytes in memory: a read that fails ran past
// their end.
bool ReadPastTheEnd(const TTiffMessages& Messages)
{
    for (const std::string& m : Messages.Errors)
        if (Says(m, "read error") || Says(m, "can not read") || Says(m, "cannot read") || Says(m, "io error"))
            return true;
    return false;
}

// The bytes of an allocation libtiff refused for the limit it was given; 0 when none.
unsigned long long RefusedAllocation(const TTiffMessages& Messages)
{
    unsigned long long bytes = 0;
    for (const std::string& m : Messages.Errors)
        if (Says(m, "limit defined in open options") &&
            std::sscanf(std::strstr(m.c_str(), "allocation of"), "allocation of %llu", &bytes) == 1)
            return bytes;
    return 0;
}

// The file's bytes as libtiff reads them: read-only, never mapped.
struct TMemoryFile {
    const std::uint8_t* Data;
    toff_t Size;
    toff_t Position;
};

tmsize_t ReadProc(thandle_t Handle, void* Buffer, tmsize_t Count)
{
    auto* file = static_cast<TMemoryFile*>(Handle);
    if (Count <= 0 || file->Position >= file->Size)
        return 0;
    const toff_t n = std::min<toff_t>(toff_t(Count), file->Size - file->Position);
    std::memcpy(Buffer, file->Data + file->Position, n);
    file->Position += n;
    return tmsize_t(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t SeekProc(thandle_t Handle, toff_t Offset, int Whence)
{
    auto* file = static_cast<TMemoryFile*>(Handle);
    const toff_t base = Whence == SEEK_SET ? 0 : Whence == SEEK_CUR ? file->Position : file->Size;
    if (Offset > ~toff_t(0) - base)
        return ~toff_t(0);
    file->Position = base + Offset;
    return file->Position;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t Handle)
{
    return static_cast<TMemoryFile*>(Handle)->Size;
}

int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) { }

// The most one allocation of libtiff's may take: a strip or tile holding the whole of
// the largest picture within the limits in four samples of 16 bits (400 MB). A forged
// strip size, tile size or sample count asks for more, and libtiff refuses it.
constexpr tmsize_t MaxTiffAllocation = tmsize_t(MaxPicturePixels) * 4 * 2;

// An open file: the bytes, libtiff's handle and what libtiff has said.
class TTiffFile {
public:
    explicit TTiffFile(const TBytes& Data)
        : FFile{Data->data(), toff_t(Data->size()), 0}
    {
        static const bool quiet = [] {
            TIFFSetErrorHandler(OnGlobalError);
            TIFFSetWarningHandler(OnGlobalWarning);
            return true;
        }();
        (void)quiet;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options == nullptr)
            throw std::bad_alloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, MaxTiffAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &FMessages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, nullptr);
        FTiff = TIFFClientOpenExt(TiffName, "rm", &FFile, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                  UnmapProc, options);
        TIFFOpenOptionsFree(options);
        if (FTiff == nullptr)
            Raise("its first directory (the list of its tags) is missing or damaged");
    }
    ~TTiffFile()
    {
        if (FTiff != nullptr)
            TIFFClose(FTiff);
    }
    TTiffFile(const TTiffFile&) = delete;
    TTiffFile& operator=(const TTiffFile&) = delete;

    TIFF* Handle() const { return FTiff; }

    // What went wrong, in words: a read past the end of the bytes is a file cut short
    // (or an offset damaged), an allocation over the limit is said with its size, and
    // anything else is What, with libtiff's first error.
    [[noreturn]] void Raise(const char* What) const
    {
        if (ReadPastTheEnd(FMessages))
            throw EInvalidGraphic(JpegEndsEarlyFault);
        if (const unsigned long long bytes = RefusedAllocation(FMessages))
            throw EInvalidGraphic(Format("libtiff would take %llu MB at once for it, more than any picture this "
                                         "program can show needs",
                                         bytes / 1000000));
        for (const std::string& m : FMessages.Errors)
            if (Says(m, "no space for") || Says(m, "out of memory"))
                throw std::bad_alloc();
        if (FMessages.Errors.empty())
            throw EPictureData(Format("TIFF error: %s", What));
        throw EPictureData(Format("TIFF error: %s (%s)", What, FMessages.Errors.front().c_str()));
    }

private:
    TMemoryFile FFile;
    TTiffMessages FMessages;
    // Constructed after FMessages and destroyed before it, whatever the constructor does.
    TCurrentMessages FCurrent{&FMessages};
    TIFF* FTiff = nullptr;
};

// A camera's raw sensor data, which libtiff names no constant for.
constexpr int LinearRaw = 34892;

const char* PhotometricName(int Photometric)
{
    switch (Photometric) {
    case PHOTOMETRIC_MASK: return "transparency mask";
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB: return "L*a*b*";
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV: return "LogLuv";
    case PHOTOMETRIC_CFA:
    case LinearRaw: return "raw sensor data";
    default: return "unknown";
    }
}

// Grey, RGB, palette and YCbCr are read; CMYK is left to TFileGraphic to refuse (as
// Components 4); anything else is refused here.
int ReadPhotometric(TIFF* Tiff)
{
    std::uint16_t photometric = 0;
    if (!TIFFGetField(Tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        throw EPictureData("TIFF error: the picture has no photometric interpretation tag");
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_SEPARATED: return photometric;
    default:
        throw EPictureData(Format("TIFF error: photometric interpretation %d (%s) is not read; save it as RGB",
                                  photometric, PhotometricName(photometric)));
    }
}

// Refuses, from the tags, a compression this libtiff cannot decode and a strip or tile
// larger than libtiff may take at once, before any pixel is read.
void CheckStorage(TIFF* Tiff)
{
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression)) {
        const TIFFCodec* codec = TIFFFindCODEC(compression);
        throw EPictureData(
            Format("TIFF error: compression scheme %d (%s) is not read; save it with another compression", compression,
                   codec != nullptr ? codec->name : "unknown"));
    }
    const bool tiled = TIFFIsTiled(Tiff) != 0;
    const std::uint64_t block = tiled ? TIFFTileSize64(Tiff) : TIFFStripSize64(Tiff);
    if (block > std::uint64_t(MaxTiffAllocation))
        throw EInvalidGraphic(Format("a TIFF %s of %llu MB, more than any picture this program can show needs",
                                     tiled ? "tile" : "strip", static_cast<unsigned long long>(block / 1000000)));
}

} // namespace

bool IsTiffSignature(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 4)
        return false;
    const bool little = Data[0] == 'I' && Data[1] == 'I' && (Data[2] == 42 || Data[2] == 43) && Data[3] == 0;
    const bool big = Data[0] == 'M' && Data[1] == 'M' && Data[2] == 0 && (Data[3] == 42 || Data[3] == 43);
    return little || big;
}

namespace {

int BandRows(TIFF* Tiff, int Height);

// What libtiff and the reader hold while a band of rows is read: its raster of 32-bit
// pixels, the strip (or tile) decoded, and the strip's stored bytes read from the file,
// by half again for the buffer they are read into. A picture stored in one strip holds
// all three at full size (a 6000 x 4000 one peaked at 178 MB at fit).
std::uint64_t DecoderBytes(TIFF* Tiff, int Width, int Height)
{
    const bool tiled = TIFFIsTiled(Tiff) != 0;
    const std::uint64_t raster = std::uint64_t(Width) * std::uint64_t(BandRows(Tiff, Height)) * 4;
    const std::uint64_t block = tiled ? TIFFTileSize64(Tiff) : TIFFStripSize64(Tiff);
    std::uint64_t stored = 0;
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(Tiff) : TIFFNumberOfStrips(Tiff);
    for (std::uint32_t i = 0; i < count; ++i)
        stored = std::max(stored, TIFFGetStrileByteCount(Tiff, i));
    return raster + block + stored * 3 / 2;
}

} // namespace

TPictureInfo TTiffImage::ReadInfo(const TBytes& Data) const
{
    const TTiffFile file(Data);
    TIFF* tiff = file.Handle();
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        file.Raise("the picture has no size");
    // Sides are counted as int from here on: refuse the larger ones first.
    const auto side = [](std::uint32_t v) { return int(std::min<std::uint32_t>(v, 1u << 30)); };
    CheckPictureSize(side(width), side(height));
    if (width == 0 || height == 0)
        throw EPictureData(Format("TIFF error: the picture is %u x %u pixels", width, height));
    CheckStorage(tiff);
    TPictureInfo info;
    info.Width = int(width);
    info.Height = int(height);
    if (ReadPhotometric(tiff) == PHOTOMETRIC_SEPARATED) {
        info.Components = 4;
        return info;
    }
    // Grey pixels (libtiff hands them over as red, green and blue alike): only a grey
    // colour profile fits them.
    info.Components = ReadPhotometric(tiff) <= PHOTOMETRIC_MINISBLACK ? 1 : 3; // min-is-white is 0
    char refusal[1024] = {};
    if (!TIFFRGBAImageOK(tiff, refusal))
        throw EPictureData(Format("TIFF error: %s", refusal));
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    // libtiff itself refuses other values when it reads the tag, leaving the default.
    info.Orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    std::uint16_t extraSamples = 0;
    std::uint16_t* kinds = nullptr;
    info.Whole32Bits = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraSamples, &kinds) && extraSamples > 0;
    info.DecoderBytes = DecoderBytes(tiff, info.Width, info.Height);
    return info;
}

namespace {

// How a band of rows is read: libtiff decodes whole strips (or rows of tiles), so a
// band is one of them.
int BandRows(TIFF* Tiff, int Height)
{
    std::uint32_t rows = 0;
    if (TIFFIsTiled(Tiff))
        TIFFGetField(Tiff, TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(Tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    return rows == 0 ? Height : int(std::min<std::uint32_t>(rows, std::uint32_t(Height)));
}

// libtiff's reader multiplies unassociated alpha into the colour; told that it is
// associated, it hands the stored colour over unchanged, which is what the shared step
// lays over the grey. True when the alpha was unassociated and is relabelled so.
bool RelabelUnassociatedAlpha(TIFF* Tiff)
{
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (!TIFFGetField(Tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || kinds[0] != EXTRASAMPLE_UNASSALPHA)
        return false;
    std::vector<std::uint16_t> relabelled(kinds, kinds + count);
    relabelled[0] = EXTRASAMPLE_ASSOCALPHA;
    return TIFFSetField(Tiff, TIFFTAG_EXTRASAMPLES, count, relabelled.data()) == 1;
}

// One row of libtiff's packed pixels (red in the low byte) into blue, green, red and,
// in Step 4, alpha (0 when there is none).
void CopyRow(const std::uint32_t* From, std::uint8_t* To, int Width, int Step, bool Alpha, bool Premultiplied)
{
    for (int x = 0; x < Width; ++x, To += Step) {
        const std::uint32_t p = From[x];
        const int a = int(TIFFGetA(p));
        const int c[3] = {int(TIFFGetB(p)), int(TIFFGetG(p)), int(TIFFGetR(p))};
        for (int k = 0; k < 3; ++k)
            To[k] = Byte(!Premultiplied ? c[k] : a == 0 ? 0 : std::min(255, (c[k] * 255 + a / 2) / a));
        if (Step == 4)
            To[3] = Byte(Alpha ? a : 0);
    }
}

// The ICC tag into the sink; one over the size cap is not copied.
void ReadProfile(TIFF* Tiff, TBitmapSink& Sink)
{
    std::uint32_t size = 0;
    void* data = nullptr;
    if (TIFFGetField(Tiff, TIFFTAG_ICCPROFILE, &size, &data) && data != nullptr &&
        !CopyProfile(&Sink, static_cast<const std::uint8_t*>(data), size))
        throw std::bad_alloc();
}

struct TRgbaReader {
    TIFFRGBAImage Image{};
    bool Started = false;
    ~TRgbaReader()
    {
        if (Started)
            TIFFRGBAImageEnd(&Image);
    }
};

} // namespace

TPictureScale TTiffImage::Decode(TBitmapSink& Sink, TPictureScale Scale) const
{
    const TTiffFile file(Data());
    TIFF* tiff = file.Handle();
    // Associated (premultiplied) colour is divided back out while copying.
    const bool premultiplied = !RelabelUnassociatedAlpha(tiff);
    ReadProfile(tiff, Sink);
    TRgbaReader reader;
    char refusal[1024] = {};
    if (!TIFFRGBAImageBegin(&reader.Image, tiff, 1, refusal))
        throw EPictureData(Format("TIFF error: %s", refusal));
    reader.Started = true;
    // Rows as stored: the orientation is applied afterwards, like a JPEG file's.
    reader.Image.req_orientation = reader.Image.orientation;
    const int width = int(reader.Image.width), height = int(reader.Image.height);
    const bool alpha = reader.Image.alpha != 0;
    if (width != Info().Width || height != Info().Height)
        throw EPictureData("TIFF error: the picture's size changed while it was read");
    Sink.Alpha = alpha;
    // In 32 bits when the box filter reduces it (it works in 32 bits: no second copy
    // to widen it), else the smaller 24 unless there is alpha.
    const TPixelFormat format = alpha || !Scale.Full() ? pf32bit : pf24bit;
    if (!Sink.Start(width, height, format))
        Sink.Fail("TIFF");
    const int step = format == pf32bit ? 4 : 3;
    const int band = BandRows(tiff, height);
    std::vector<std::uint32_t> raster(std::size_t(width) * std::size_t(band));
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        reader.Image.row_offset = top;
        reader.Image.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader.Image, raster.data(), std::uint32_t(width), std::uint32_t(rows)))
            file.Raise("its picture data is damaged");
        for (int y = 0; y < rows; ++y)
            CopyRow(raster.data() + std::size_t(y) * std::size_t(width), Sink.RowAddress(top + y), width, step, alpha,
                    alpha && premultiplied);
    }
    return Scale;
}
