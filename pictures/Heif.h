// The HEIF picture class, for HEIC (HEVC) and AVIF (AV1) files alike: libheif reads
// the container, decodes the primary image (a grid of tiles included) and turns it
// upright by the file's own rotation and mirroring.
#pragma once

#include "FileGraphic.h"
#include "PictureLimits.h"

class THeifImage : public TFileGraphic {
public:
    const char* ClassName() const override { return "THeifImage"; }
    // libheif keeps the whole decoded picture, and its codec's frame, while it converts.
    std::uint64_t DecodeNeed(TPictureScale Scale) const override;
    // The largest side libheif itself accepts, before anything is decoded; set before
    // LoadFromBytes. MaxPictureSide unless a caller wants less (the fuzz target does).
    void SetSideLimit(int Value) { FSideLimit = Value; }
    // A colour box whose profile is over MaxProfileBytes is hidden from libheif, which
    // would copy it whole (as a free box, in a copy of the file), and not used.
    void LoadFromBytes(const TBytes& Data) override;
    void Assign(TPersistent* Source) override;

protected:
    // The primary image's size as shown (rotation applied); EPictureData with
    // libheif's words when the container cannot be read.
    TPictureInfo ReadInfo(const TBytes& Data) const override;
    // Into pf24bit, or pf32bit with the alpha in byte 3, at full size: the box filter
    // reduces it. The colour profile (ICC, or one built from nclx) goes to Sink.Profile.
    TPictureScale Decode(TBitmapSink& Sink, TPictureScale Scale) const override;

private:
    int FSideLimit = MaxPictureSide;
    // Why a hidden profile is not used; empty when none was hidden.
    std::string FProfileProblem;
};

// Whether Data begins with a HEIF file type box naming a HEVC brand (or only the
// general HEIF brands), and whether it names an AV1 brand.
bool IsHeicSignature(const std::uint8_t* Data, std::size_t Size);
bool IsAvifSignature(const std::uint8_t* Data, std::size_t Size);
