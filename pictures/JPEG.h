// The JPEG picture class: holds a JPEG file's bytes, knows its size from the header,
// and decodes into a TBitmap when a bitmap is assigned from it.
#pragma once

#include "FileGraphic.h"

class TJPEGImage : public TFileGraphic {
public:
    const char* ClassName() const override { return "TJPEGImage"; }
    // The smallest eighth M/8 at least Width x Height: libjpeg decodes it straight.
    TPictureScale CoverDecodeScale(int Width, int Height) const override;
    // The stored form: a 32-bit little-endian length J, then J bytes of JPEG file.
    void ReadData(const TBytes& Data) override;

protected:
    // The header and the Exif orientation; EJPEG when the header cannot be read.
    TPictureInfo ReadInfo(const TBytes& Data) const override;
    // Into pf24bit (pf8bit with a palette on a palette screen). libjpeg decodes straight
    // at the smallest eighth M/8 that is at least Scale (1/(8k) at 1/8) and returns the
    // rest, if any, to the box filter.
    TPictureScale Decode(TBitmapSink& Sink, TPictureScale Scale) const override;
};

// Whether Data begins as a JPEG file does (the start-of-image marker FF D8).
bool IsJpegSignature(const std::uint8_t* Data, std::size_t Size);

// Makes "TJPEGImage" known to pictures read from stored descriptions, under the
// extensions "jpeg" and "jpg", and to files by their first bytes.
void RegisterJPEGImage();
