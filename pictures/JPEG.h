// The JPEG picture class: holds a JPEG file's bytes, knows its size from the header,
// and decodes into a TBitmap when a bitmap is assigned from it.
#pragma once

#include "FileGraphic.h"

class TJPEGImage : public TFileGraphic {
public:
    const char* ClassName() const override { return "TJPEGImage"; }
    // The smallest eighth M/8 at least Width x Height: libjpeg decodes it straight.
    TPictureScale CoverDecodeScale(int Width, int Height) const override;
    // The stored form: a 32-bit little-endian length J, then J bytes of JPEG file. A
    // picture read so is tolerant.
    void ReadData(const TBytes& Data) override;
    // Tolerant, a file that ends before its picture does decodes at full size, the
    // rest grey, and damage libjpeg warns of passes without a word. Not tolerant (a
    // file from anywhere), the first is refused with EInvalidGraphic ("the file ends
    // early ...") and the second is said in DecodeInto's warning. A fatal error is
    // EJPEG with libjpeg's words, "JPEG error #N" (its message code) when tolerant.
    void SetTolerant(bool Value) { FTolerant = Value; }

protected:
    // The header and the Exif orientation; EJPEG when the header cannot be read.
    TPictureInfo ReadInfo(const TBytes& Data) const override;
    // Into pf24bit (pf8bit with a palette on a palette screen). libjpeg decodes straight
    // at the smallest eighth M/8 that is at least Scale (1/(8k) at 1/8) and returns the
    // rest, if any, to the box filter.
    TPictureScale Decode(TBitmapSink& Sink, TPictureScale Scale) const override;

private:
    bool FTolerant = false;
};

// What a JPEG file that ends before its picture does is refused with.
constexpr const char* JpegEndsEarlyFault = "the file ends early (cut short or damaged)";

// Whether Data begins as a JPEG file does (the start-of-image marker FF D8).
bool IsJpegSignature(const std::uint8_t* Data, std::size_t Size);
