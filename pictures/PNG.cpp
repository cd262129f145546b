/*
 * Connects the PNG decoder to the picture class. ReadInfo fills the size and kind from the header;
 * Decode hands DecodePng a set of callbacks whose context is the TBitmapSink. A callback that
 * refuses stops the decoding with PngSinkFailed, which is reported through the sink, while
 * libpng's own errors come back in a TPngMessage and are raised as EPNG.
 */
#include "PNG.h"

#include "PictureFormats.h"
#include "PictureLimits.h"
#include "PngDecoder.h"

#include <cstring>
#include <new>

namespace {

[[noreturn]] void RaisePNG(const TPngMessage& Message)
{
    throw EPNG(Format("PNG error: %s", Message.Text));
}

bool SinkStart(void* Context, int Width, int Height, bool Interlaced, bool Alpha)
{
    auto* sink = static_cast<TBitmapSink*>(Context);
    sink->RowsOnce = !Interlaced;
    sink->Alpha = Alpha;
    return sink->Start(Width, Height, pf32bit);
}

bool SinkProfile(void* Context, const std::uint8_t* Data, std::size_t Size)
{
    return CopyProfile(static_cast<TBitmapSink*>(Context), Data, Size);
}

bool SinkProfileRefused(void* Context, const char* Why)
{
    auto* sink = static_cast<TBitmapSink*>(Context);
    // An exception passing through DecodePng would skip its png_destroy_read_struct, so lack of
    // memory is noted in the sink and answered with false.
    try {
        sink->ProfileProblem = Why;
        return true;
    } catch (const std::bad_alloc&) {
        sink->OutOfMemory = true;
        sink->Failure = "not enough memory";
        return false;
    }
}

// libpng refuses a side over its user limit as "Invalid IHDR data": the size is read
// from the header first, so that such a picture gets the size limit's own message.
void CheckHeaderSize(const std::vector<std::uint8_t>& Data)
{
    // The name IHDR stands at 12, after 8 signature bytes and a 4-byte length; width and height
    // follow at 16 and 20, high byte first. Bytes 00 00 4E 20 give 20000, over the 16384 limit.
    // Any other start is left to ReadPngHeader.
    if (Data.size() < 24 || std::memcmp(Data.data() + 12, "IHDR", 4) != 0)
        return;
    auto side = [&](std::size_t At) {
        return std::uint32_t(Data[At]) << 24 | std::uint32_t(Data[At + 1]) << 16 | std::uint32_t(Data[At + 2]) << 8 |
               Data[At + 3];
    };
    const std::uint32_t width = side(16), height = side(20);
    // Sides over 2^31 are libpng's to refuse: no picture size names them.
    if ((width > MaxPictureSide || height > MaxPictureSide) && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF)
        CheckPictureSize(int(width), int(height));
}

} // namespace

std::uint64_t TPngImage::DecodeNeed(TPictureScale Scale) const
{
    // 4000 x 3000 interlaced adds 96,000,000 bytes.
    const std::uint64_t whole = Interlaced() ? std::uint64_t(Info().Width) * std::uint64_t(Info().Height) * 8 : 0;
    return whole + TFileGraphic::DecodeNeed(Scale);
}

TPictureInfo TPngImage::ReadInfo(const TBytes& Data) const
{
    if (!IsPngSignature(Data->data(), Data->size()))
        throw EPNG("PNG error: not a PNG file");
    CheckHeaderSize(*Data);
    TPngHeader header;
    TPngMessage message;
    if (ReadPngHeader(Data->data(), Data->size(), MaxPictureSide, &header, &message) != 0)
        RaisePNG(message);
    TPictureInfo info;
    info.Width = header.Width;
    info.Height = header.Height;
    info.Interlaced = header.Interlaced;
    // Grey with alpha also counts as 1; a palette picture counts as 3, since libpng's palette type
    // has the colour bit set.
    info.Components = header.Grey ? 1 : 3;
    info.Whole32Bits = true;
    return info;
}

TPictureScale TPngImage::Decode(TBitmapSink& Sink, TPictureScale Scale) const
{
    TPngSink sink;
    sink.Context = &Sink;
    sink.Profile = SinkProfile;
    sink.ProfileRefused = SinkProfileRefused;
    sink.Start = SinkStart;
    sink.Row = BitmapSinkRow;
    TPngMessage message;
    const int code = DecodePng(Data()->data(), Data()->size(), MaxPictureSide, &sink, &message);
    // A refused callback leaves nothing in message, so the sink has to report this case.
    if (code == PngSinkFailed)
        Sink.Fail("PNG");
    if (code != 0)
        RaisePNG(message);
    return Scale;
}
