// The PNG picture class: holds a PNG file's bytes, knows its size from the header, and
// decodes into a TBitmap when a bitmap is assigned from it.
#pragma once

#include "Scaling.h"
#include "platform/Graphics.h"

// A PNG file that libpng cannot read; the message is libpng's.
class EPNG : public EInvalidGraphic {
    using EInvalidGraphic::EInvalidGraphic;
};

// What transparent parts of a PNG picture are laid over: a neutral mid grey.
constexpr TColor PngBackground = RGB(128, 128, 128);

class TPngImage : public TGraphic {
public:
    const char* ClassName() const override { return "TPngImage"; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    bool Empty() const override { return !FData; }
    // The reduction the next decode makes, by an exact box filter. Full size unless set.
    void SetScale(TPictureScale Value) { FScale = Value; }

    // Takes the file image and reads its header; nothing is decoded. EInvalidGraphic
    // when the header cannot be read or the picture is over the size limit.
    void LoadFromBytes(const TBytes& Data) override;
    // From another TPngImage, or a TPicture holding one: shares its bytes.
    void Assign(TPersistent* Source) override;
    const TBytes& Data() const { return FData; }

protected:
    // Into a TBitmap: decodes once, lays the picture over PngBackground and reduces
    // it to the set scale, leaving the bitmap pf32bit with byte 3 clear.
    void AssignTo(TPersistent* Dest) override;

private:
    TBytes FData;
    int FWidth = 0;
    int FHeight = 0;
    TPictureScale FScale;
};

// Makes "TPngImage" known under the extension "png".
void RegisterPngImage();
