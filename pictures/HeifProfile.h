// A colour profile for a HEIF picture that describes its colours by code points (an
// nclx box) instead of an ICC profile: built with Little CMS from the primaries and
// the transfer curve, so that the shared colour step treats both alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libheif/heif.h>

// Empty when the code points mean sRGB (or say nothing); else an ICC profile. Sets
// Failure, and returns empty, for a transfer curve it cannot express.
std::vector<std::uint8_t> NclxProfile(const heif_color_profile_nclx& Nclx, std::string* Failure);
