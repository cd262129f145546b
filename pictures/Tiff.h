// The TIFF picture class: libtiff reads the first page from the file's bytes in memory,
// strip by strip (or a row of tiles at a time), so that no whole-picture raster is
// held beside the bitmap.
#pragma once

#include "FileGraphic.h"

class TTiffImage : public TFileGraphic {
public:
    const char* ClassName() const override { return "TTiffImage"; }

protected:
    // The first page's size, its Orientation tag (Exif's meaning) and whether it is
    // CMYK; EPictureData with libtiff's words, or naming the photometric
    // interpretation this program does not read.
    TPictureInfo ReadInfo(const TBytes& Data) const override;
    // Into pf24bit, or pf32bit with the alpha in byte 3, at full size and as stored
    // (the orientation is applied afterwards); the ICC tag goes to Sink.Profile.
    TPictureScale Decode(TBitmapSink& Sink, TPictureScale Scale) const override;
};

// Whether Data begins as a TIFF file does: "II*\0" or "MM\0*" (BigTIFF: 43 for 42).
bool IsTiffSignature(const std::uint8_t* Data, std::size_t Size);
