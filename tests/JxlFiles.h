// JPEG XL files written by libjxl's own encoder for the tests: stills, animations and
// pictures put together from layers.
#pragma once

#include <cstdint>
#include <vector>

#include <jxl/color_encoding.h>

struct TJxlFile {
    int Width = 1, Height = 1, Channels = 3;
    bool Lossless = true;
    int Orientation = 1;
    JxlPrimaries Primaries = JXL_PRIMARIES_SRGB;
    std::vector<std::vector<std::uint8_t>> Frames; // more than one: an animation
    // Each frame's duration in ticks; 0 makes the frames layers of one still picture.
    unsigned Duration = 1;
    // When not 0, each frame is a layer of LayerSide x LayerSide pixels at the
    // picture's top left, not the whole picture.
    int LayerSide = 0;
    // A black extra channel (CMYK), all of it BlackLevel.
    bool Black = false;
    std::uint8_t BlackLevel = 0;
};

std::vector<std::uint8_t> EncodeJxl(const TJxlFile& F);
