// The WebP picture class: lossy, lossless, with alpha, and the first frame of an
// animation; reduced by libwebp itself while decoding when the whole canvas is one frame.
#pragma once

#include "FileGraphic.h"

#include <cstddef>
#include <cstdint>

// A WebP file that libwebp cannot read; the message names libwebp's status.
class EWebP : public EPictureData {
    using EPictureData::EPictureData;
};

class TWebPImage : public TFileGraphic {
public:
    const char* ClassName() const override { return "TWebPImage"; }
    // libwebp scales to any size while decoding: the reduction to the larger of the two
    // ratios of Width x Height to the picture's sides, when that is a reduction.
    TPictureScale CoverDecodeScale(int Width, int Height) const override;

protected:
    // The canvas size from the headers (WebPGetFeatures); EWebP when they cannot be read.
    TPictureInfo ReadInfo(const TBytes& Data) const override;
    // Frame 1 into pf24bit, or pf32bit with alpha in byte 3; at Scale when the frame
    // fills the canvas (libwebp scales), else at full size for the box filter.
    TPictureScale Decode(TBitmapSink& Sink, TPictureScale Scale) const override;
};

// True when Data begins with a RIFF header of form WEBP.
bool IsWebPSignature(const std::uint8_t* Data, std::size_t Size);
