// The JPEG XL picture class: the main picture (the first frame of an animation),
// turned upright by the shared step from the orientation in its header.
#pragma once

#include "FileGraphic.h"

#include <cstddef>
#include <cstdint>

// A JPEG XL file that libjxl cannot read.
class EJxl : public EPictureData {
    using EPictureData::EPictureData;
};

class TJxlImage : public TFileGraphic {
public:
    const char* ClassName() const override { return "TJxlImage"; }
    // libjxl keeps its own full-size picture (about 15 bytes a pixel) while it decodes.
    std::uint64_t DecodeNeed(TPictureScale Scale) const override;

protected:
    // The stored size and orientation from the basic info; EJxl when it cannot be read.
    TPictureInfo ReadInfo(const TBytes& Data) const override;
    // Into pf32bit (byte 3 alpha when Sink.Alpha), rows in order, at full size
    // (libjxl cannot decode smaller): the box filter reduces it. The colour is sRGB
    // where libjxl can give it, else the decoded data's ICC profile goes into
    // Sink.Profile.
    TPictureScale Decode(TBitmapSink& Sink, TPictureScale Scale) const override;
};

// True when Data begins as a JPEG XL codestream or container does.
bool IsJxlSignature(const std::uint8_t* Data, std::size_t Size);

// Makes "TJxlImage" known under the extension "jxl", and to files by their first bytes.
void RegisterJxlImage();
