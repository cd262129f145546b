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
    // libjxl keeps its own full-size picture (about 15 bytes a pixel, more than twice
    // that when it puts layers together) while it decodes.
    std::uint64_t DecodeNeed(TPictureScale Scale) const override;

protected:
    // The stored size and orientation from the basic info, and the layers the first
    // shown frame is put together from; EJxl when they cannot be read, EInvalidGraphic
    // when the layers are more than a still picture needs.
    TPictureInfo ReadInfo(const TBytes& Data) const override;
    // Into pf32bit (byte 3 alpha when Sink.Alpha), rows in order, at full size
    // (libjxl cannot decode smaller): the box filter reduces it. The colour is sRGB
    // where libjxl can give it, else the decoded data's ICC profile goes into
    // Sink.Profile.
    TPictureScale Decode(TBitmapSink& Sink, TPictureScale Scale) const override;
};

// The most layers the first shown frame may be put together from. A still picture
// from a camera or an editor is one frame, and an editor's layered export keeps a
// handful. libjxl 0.7 puts every layer on a canvas of the whole picture, so 100 layers
// of 1000 x 1000 of no duration (a 22 KB file) took 21 s; so the layers times the
// picture's pixels may also be at most the pixels of the largest picture within the
// limits (two layers of 7000 x 7000 took 7 s and 1.2 GB).
constexpr int MaxJxlLayers = 16;

// True when Data begins as a JPEG XL codestream or container does.
bool IsJxlSignature(const std::uint8_t* Data, std::size_t Size);
