// What a HEIF file's boxes say, read before libheif is asked for anything: how many
// pictures its primary image is put together from (libheif 1.15 accepts up to 20,000
// tiles and decodes every one), which colour boxes are too large to hand it, and
// whether it codes grey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The most a picture within the size limits needs: 50 megapixels in tiles of 256 x 256
// (smaller than any camera writes; phones write 48 tiles of 512 x 512) is 763. Each
// tile costs its decoder's start-up, a few milliseconds: 12,100 tiny ones took 32 s.
constexpr std::size_t MaxHeifTiles = 1024;

// The number of "dimg" references from the primary item (0 for a picture coded whole),
// counted in the meta box's iref; 0 too when the boxes cannot be read, which libheif
// then says in its own words.
std::size_t CountHeifTiles(const std::uint8_t* Data, std::size_t Size);

// A colour box (colr) among the item properties: where its four type bytes lie in the
// file, and how many bytes the profile in it (the body after the colour type) holds.
struct THeifColourBox {
    std::size_t Type = 0;
    std::size_t ProfileSize = 0;
};

// The colour boxes of the meta box's item properties (iprp, ipco) whose profile holds
// more than Limit bytes. libheif 1.15 copies a colour box byte by byte, twice a
// picture (a profile of 199 MB took 7 s a copy), however large it is.
std::vector<THeifColourBox> LargeHeifColourBoxes(const std::uint8_t* Data, std::size_t Size, std::size_t Limit);

// Whether the pictures the file codes are grey: every HEVC or AV1 configuration among
// the item properties (hvcC's chroma format 0, av1C's monochrome flag) says so, the
// alpha plane's among them. False when there is none, or the boxes cannot be read.
// libheif 1.15 hands a grey picture over as RGB and does not say it was grey.
bool HeifCodesGrey(const std::uint8_t* Data, std::size_t Size);
