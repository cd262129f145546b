// What every picture read from a file shares: the file's bytes, the size read from its
// header, the size limit, the reduction the next decode makes, and the steps after a
// decode (colour, transparency, reduction, turning upright). Each format is a small
// class that only reads its header and decodes.
#pragma once

#include "BitmapSink.h"
#include "Scaling.h"
#include "platform/core/Graphics.h"

#include <cstdint>

// A file that its format's library cannot read; the message is the library's.
class EPictureData : public EInvalidGraphic {
    using EInvalidGraphic::EInvalidGraphic;
};

// What a header says, read without decoding.
struct TPictureInfo {
    // The size as stored, before turning upright.
    int Width = 0;
    int Height = 0;
    // How the stored picture is turned upright after decoding (1 to 8, as Exif's
    // Orientation); 1 when the decoder already hands it over upright.
    int Orientation = 1;
    // Colour components as stored: 1 grey, 3 colour, 4 CMYK.
    int Components = 3;
    // Whether the rows are stored in passes (an interlaced PNG), so that each row is
    // visited more than once.
    bool Interlaced = false;
    // How many layers the picture is put together from (a layered JPEG XL file).
    int Layers = 1;
    // Whether the decoder hands the picture over in 32 bits at full size (else in 24,
    // widened to 32 in a copy afterwards); and whether it hands over 24 bits at the
    // reductions it reaches itself too (JPEG's eighths, WebP's scaling).
    bool Whole32Bits = false;
    bool Reduces24Bits = false;
    // Bytes the decoder holds at its peak beside the picture it hands over, as far as
    // the header tells (a TIFF strip or row of tiles, raw and decoded, libjxl's
    // workers' buffers); 0 when the format's own DecodeNeed counts them.
    std::uint64_t DecoderBytes = 0;
};

class TFileGraphic : public TGraphic {
public:
    // The upright size at full scale.
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    bool Empty() const override { return !FData; }
    const TPictureInfo& Info() const { return FInfo; }
    int Orientation() const { return FInfo.Orientation; }
    const TBytes& Data() const { return FData; }

    // The reduction the next decode makes. Full size unless set.
    virtual void SetScale(TPictureScale Value) { FScale = Value; }
    TPictureScale Scale() const { return FScale; }

    // About how many bytes a decode at Scale takes at its peak besides the file's own,
    // from the header alone: the picture handed over at Scale and the steps after it
    // (ShownNeed), and whatever the decoder holds (rows that come more than once, a
    // library's own full-size picture, a TIFF strip). At least the peak, and at most
    // half as much again (tests/DecodePeakTest.cpp measures each format). Two pictures
    // decode at once when both fit.
    virtual std::uint64_t DecodeNeed(TPictureScale Scale) const;
    // The shared steps' part of it: the picture at Scale in 32 bits, its 24-bit form at
    // full size when the decoder hands that over, a copy for turning it upright, and
    // the libraries' own few MB.
    std::uint64_t ShownNeed(TPictureScale Scale) const;
    // Whether decoding holds the whole picture at full size (it needs more than the
    // shared estimate), so that it holds about as much again as the picture.
    bool HeldWholeWhileDecoding() const { return DecodeNeed({}) > TFileGraphic::DecodeNeed({}); }
    // The reduction to decode at when the upright picture is to be scaled to Width x
    // Height afterwards: full size, so that it is resampled once, unless the format
    // reduces cheaply while decoding; then the smallest reduction it makes straight that
    // is still at least that size.
    virtual TPictureScale CoverDecodeScale(int Width, int Height) const
    {
        (void)Width, (void)Height;
        return {};
    }

    // Takes the file image and reads its header; nothing is decoded. Raises what
    // ReadInfo raises, and EInvalidGraphic when the picture is over the size limit or
    // is CMYK (no colour conversion here turns CMYK into RGB).
    void LoadFromBytes(const TBytes& Data) override;
    // From a graphic of the same class, or a TPicture holding one: shares its bytes.
    void Assign(TPersistent* Source) override;

    // Decodes once into Target: upright, reduced by Scale, in sRGB, transparency laid
    // over PictureBackground. The graphic itself is left as it was, so two pictures
    // can decode on two threads. Warning, when given, is set to what the person should
    // know about the picture shown (a colour profile that could not be used), else
    // cleared; the caller names the file. Stop, when given and set from another thread,
    // ends the decode early with EInvalidGraphic(DecodeStopped): within a row for the
    // formats whose library hands rows over one by one (JPEG, PNG), else once the
    // library is done. Whole, when given, is also given the picture at full size, upright
    // and pf32bit, where the format decodes it whole to reduce it anyway (see
    // TBitmapSink::Whole); else it is left empty. With Rest given too, what the whole
    // picture still needs is left there (TBitmapSink::WholeRest): its colour conversion,
    // and where the decoder holds the picture itself, its pixels, Whole staying empty
    // until Rest makes it; else Rest is emptied.
    void DecodeInto(TBitmap& Target, TPictureScale Scale, std::string* Warning = nullptr,
                    const std::atomic<bool>* Stop = nullptr, TBitmap* Whole = nullptr,
                    TWholeRest* Rest = nullptr) const;
    // DecodeInto at full size into 4-byte pixels (pf32bit), as full resolution holds
    // the picture, without the picture ever being held at 3 bytes a pixel as well.
    void DecodeFullWide(TBitmap& Target, const std::atomic<bool>* Stop) const;

protected:
    // The header of Data; raises EPictureData (or EJPEG) when it cannot be read.
    virtual TPictureInfo ReadInfo(const TBytes& Data) const = 0;
    // Decodes the stored picture (not yet upright) into Sink's bitmap at Scale or at a
    // larger size, and returns the reduction still to be made by the box filter:
    // {1, 1} when the decoder reached Scale itself.
    virtual TPictureScale Decode(TBitmapSink& Sink, TPictureScale Scale) const = 0;

    // Into a TBitmap: DecodeInto at the set scale.
    void AssignTo(TPersistent* Dest) override;

private:
    void DecodeWith(TBitmapSink& Sink, std::string* Warning) const;

    TBytes FData;
    TPictureInfo FInfo;
    int FWidth = 0;
    int FHeight = 0;
    TPictureScale FScale;
};
