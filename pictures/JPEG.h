// The JPEG picture class: holds a JPEG file's bytes, knows its size from the header,
// and decodes into a TBitmap when a bitmap is assigned from it.
#pragma once

#include "Scaling.h"
#include "platform/Graphics.h"

// Pictures larger than this are refused from their header, before any pixel memory is
// taken: far above any photograph a person would use, far below what would exhaust memory.
constexpr int MaxPictureSide = 16384;
constexpr long long MaxPicturePixels = 50LL * 1000 * 1000;

class TJPEGImage : public TGraphic {
public:
    const char* ClassName() const override { return "TJPEGImage"; }
    // The upright size at full scale: sides swapped when the Exif orientation turns
    // the picture a quarter.
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    bool Empty() const override { return !FData; }
    // The Exif orientation, 1 to 8; 1 when the file records none.
    int Orientation() const { return FOrientation; }
    // Colour components in the file: 1 grey, 3 colour, 4 CMYK (or YCCK).
    int Components() const { return FComponents; }
    // The reduction the next decode makes: M/8 directly in libjpeg, 1/(8k) as 1/8
    // then a box filter. Full size unless set.
    void SetScale(TPictureScale Value);

    // Takes the file image and reads its header and Exif orientation; nothing is
    // decoded. EJPEG when the header cannot be read, EInvalidGraphic when the picture
    // is over the size limit.
    void LoadFromBytes(const TBytes& Data) override;
    // The stored form: a 32-bit little-endian length J, then J bytes of JPEG file.
    void ReadData(const TBytes& Data) override;
    // From another TJPEGImage, or a TPicture holding one: shares its bytes.
    void Assign(TPersistent* Source) override;
    const TBytes& Data() const { return FData; }

protected:
    // Into a TBitmap: decodes once, leaving the bitmap upright and at the set scale,
    // pf24bit (pf8bit with a palette when quantised; pf32bit after a box filter).
    void AssignTo(TPersistent* Dest) override;

private:
    TBytes FData;
    int FWidth = 0;
    int FHeight = 0;
    int FOrientation = 1;
    int FComponents = 0;
    TPictureScale FScale;
};

// Makes "TJPEGImage" known to pictures read from stored descriptions, under the
// extensions "jpeg" and "jpg".
void RegisterJPEGImage();

// The same checks the header reading makes, for callers that only have the bytes.
void CheckPictureSize(int Width, int Height);
