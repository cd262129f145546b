// The PNG picture class: holds a PNG file's bytes, knows its size from the header, and
// decodes into a TBitmap when a bitmap is assigned from it.
#pragma once

#include "FileGraphic.h"

// A PNG file that libpng cannot read; the message is libpng's.
class EPNG : public EPictureData {
    using EPictureData::EPictureData;
};

class TPngImage : public TFileGraphic {
public:
    const char* ClassName() const override { return "TPngImage"; }
    // Whether the file is interlaced, as its header says: its rows are visited once a
    // pass, so it is decoded whole before it is reduced.
    bool Interlaced() const { return Info().Interlaced; }
    // An interlaced file is held whole, at up to 8 bytes a pixel (16-bit RGBA).
    std::uint64_t DecodeNeed(TPictureScale Scale) const override;

protected:
    // EPNG when the header cannot be read.
    TPictureInfo ReadInfo(const TBytes& Data) const override;
    // Into pf32bit with the alpha in byte 3 (0 when the file has no transparency), at
    // full size: the box filter reduces it, row by row unless the file is interlaced.
    TPictureScale Decode(TBitmapSink& Sink, TPictureScale Scale) const override;
};
