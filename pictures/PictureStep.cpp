/*
 * Reads a picture file into a TPicture, decodes a picture into a pf32bit bitmap, enlarges such a
 * bitmap and words what went wrong. LoadPictureFile leaves a TFileGraphic in the picture, which is
 * the class LoadPicture requires. Faults travel as exceptions, and DescribePictureFault turns them
 * into text.
 */
#include "PictureStep.h"

#include "FileGraphic.h"
#include "PictureFormats.h"

void LoadPicture(TImage& Image, TBitmap& Target, TPictureScale Scale, std::string* Warning)
{
    const auto* graphic = dynamic_cast<const TFileGraphic*>(Image.Picture.Graphic());
    // The picture holds nothing a bitmap can be made from; said as the JPEG class says
    // a picture cannot be assigned to it.
    if (graphic == nullptr)
        throw EConvertError("Cannot assign a TPicture to a TJPEGImage");
    graphic->DecodeInto(Target, Scale, Warning);
    Target.SetPixelFormat(pf32bit);
}

void EnlargeInBlocks(TBitmap& Bitmap, int Scale)
{
    if (Scale <= 1 || Bitmap.Empty())
        return;
    TBitmap small;
    // The source is copied first, since Bitmap is resized and overwritten. With Scale 3, rows and
    // columns 0 to 2 come from 0, and 3 to 5 from 1.
    small.Assign(&Bitmap);
    Bitmap.SetSize(small.Width() * Scale, small.Height() * Scale);
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(small.ScanLine(y / Scale));
        auto* to = reinterpret_cast<std::uint32_t*>(Bitmap.ScanLine(y));
        for (int x = 0; x < Bitmap.Width(); ++x)
            to[x] = from[x / Scale];
    }
}

const TFileGraphic& LoadPictureFile(const std::string& Path, TPicture& Picture)
{
    const TPictureFile file = ReadPictureFile(Path);
    std::unique_ptr<TGraphic> graphic = file.Format->Factory();
    auto* picture = dynamic_cast<TFileGraphic*>(graphic.get());
    if (picture == nullptr)
        throw EInvalidGraphicOperation(
            Format("The %s format made a %s, not a picture read from a file", file.Format->Name, graphic->ClassName()));
    picture->LoadFromBytes(file.Bytes);
    // Picture is changed only here, after LoadFromBytes has returned, so a file that fails to load
    // leaves it as it was.
    Picture.SetGraphic(std::move(graphic));
    // The picture now owns it.
    return static_cast<const TFileGraphic&>(*Picture.Graphic());
}

std::string DescribePictureFault(const std::exception& E)
{
    if (dynamic_cast<const std::bad_alloc*>(&E) != nullptr)
        return "not enough memory to open it";
    // Only decoder errors get this wrapping; other messages already stand as sentences of their
    // own.
    if (dynamic_cast<const EJPEG*>(&E) != nullptr || dynamic_cast<const EPictureData*>(&E) != nullptr)
        return Format("cannot be decoded (%s)", E.what());
    return E.what();
}
