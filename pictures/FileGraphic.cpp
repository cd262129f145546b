#include "FileGraphic.h"

#include "Orientation.h"
#include "PictureLimits.h"

#include <new>
#include <typeinfo>

std::uint64_t TFileGraphic::ShownNeed(TPictureScale Scale) const
{
    const std::uint64_t pixels = std::uint64_t(Scale.Side(FInfo.Width)) * std::uint64_t(Scale.Side(FInfo.Height));
    // The decoder's 24 bits a pixel, widened in a copy; measured at 7.1 to 7.4 bytes.
    const bool in24Bits = FInfo.Reduces24Bits || (Scale.Full() && !FInfo.Whole32Bits);
    // Multiplying before dividing keeps the half byte: 4000 x 3000 pixels count as 90,000,000
    // bytes at 7.5 a pixel, or 48,000,000 at 4.
    const std::uint64_t handedOver = in24Bits ? pixels * 15 / 2 : pixels * 4;
    const std::uint64_t turned = FInfo.Orientation > 1 ? pixels * 4 : 0;
    return handedOver + turned + (3u << 20);
}

std::uint64_t TFileGraphic::DecodeNeed(TPictureScale Scale) const
{
    return ShownNeed(Scale) + FInfo.DecoderBytes;
}

void TFileGraphic::LoadFromBytes(const TBytes& Data)
{
    const TPictureInfo info = ReadInfo(Data);
    CheckPictureSize(info.Width, info.Height);
    // Refused for every format here, before anything is decoded.
    if (info.Components == 4)
        throw EInvalidGraphic("a CMYK picture, which cannot be turned into RGB; save it as RGB");
    // Stored only after the header is read and the checks have passed, so a refused file leaves
    // these fields as they were.
    FData = Data;
    FInfo = info;
    FWidth = SwapsSides(info.Orientation) ? info.Height : info.Width;
    FHeight = SwapsSides(info.Orientation) ? info.Width : info.Height;
}

void TFileGraphic::Assign(TPersistent* Source)
{
    auto* other = dynamic_cast<TFileGraphic*>(Source);
    // The exact class must match, because the shared bytes are later decoded by this object's own
    // Decode.
    if (other != nullptr && typeid(*other) == typeid(*this)) {
        FData = other->FData;
        FInfo = other->FInfo;
        FWidth = other->FWidth;
        FHeight = other->FHeight;
        FScale = other->FScale;
        return;
    }
    TGraphic::Assign(Source);
}

void TFileGraphic::DecodeInto(TBitmap& Target, TPictureScale Scale, std::string* Warning, const std::atomic<bool>* Stop,
                              TBitmap* Whole, TWholeRest* Rest) const
{
    TBitmapSink sink;
    sink.Stop = Stop;
    sink.Whole = Whole;
    sink.WholeRest = Whole != nullptr ? Rest : nullptr;
    if (Rest != nullptr)
        *Rest = TWholeRest();
    if (Whole != nullptr)
        Whole->Assign(nullptr);
    sink.Bitmap = &Target;
    sink.Scale = Scale;
    DecodeWith(sink, Warning);
    if (Whole != nullptr && !Whole->Empty())
        OrientBitmap(*Whole, FInfo.Orientation);
    else if (Rest != nullptr && Rest->HoldsPixels())
        Rest->Orientation = FInfo.Orientation;
}

void TFileGraphic::DecodeFullWide(TBitmap& Target, const std::atomic<bool>* Stop) const
{
    TBitmapSink sink;
    sink.Stop = Stop;
    sink.Bitmap = &Target;
    sink.Wide = true;
    DecodeWith(sink, nullptr);
}

void TFileGraphic::DecodeWith(TBitmapSink& Sink, std::string* Warning) const
{
    Sink.StoredWidth = FInfo.Width;
    Sink.StoredHeight = FInfo.Height;
    Sink.Grey = FInfo.Components == 1;
    TPictureScale rest;
    try {
        rest = Decode(Sink, Sink.Scale);
    } catch (const EInvalidGraphic&) {
        // The sink's flag tells running out of memory from an unreadable file; without it both
        // would reach the caller as EInvalidGraphic.
        if (Sink.OutOfMemory)
            throw std::bad_alloc();
        throw;
    }
    Sink.Finish(rest);
    // Damage comes before a profile problem: only one of the two is reported.
    if (Warning != nullptr)
        *Warning = !Sink.Damage.empty()          ? Sink.Damage
                   : Sink.ProfileProblem.empty() ? std::string()
                                                 : ProfileWarning(Sink.ProfileProblem);
    OrientBitmap(*Sink.Bitmap, FInfo.Orientation);
}

void TFileGraphic::AssignTo(TPersistent* Dest)
{
    auto* bitmap = dynamic_cast<TBitmap*>(Dest);
    if (bitmap == nullptr || !FData) {
        TGraphic::AssignTo(Dest);
        return;
    }
    DecodeInto(*bitmap, FScale);
}
