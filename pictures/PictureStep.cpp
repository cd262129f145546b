#include "PictureStep.h"

#include "FileGraphic.h"
#include "JPEG.h"
#include "PictureFormats.h"

void LoadPicture(TImage& Image, TBitmap& Target, TPictureScale Scale, std::string* Warning)
{
    const auto* graphic = dynamic_cast<const TFileGraphic*>(Image.Picture.Graphic());
    if (graphic == nullptr) {
        // As assigning it would: the picture holds nothing a bitmap can be made from.
        TJPEGImage jpeg;
        jpeg.Assign(&Image.Picture);
        return;
    }
    graphic->DecodeInto(Target, Scale, Warning);
    Target.SetPixelFormat(pf32bit);
}

void LoadPictureFile(const std::string& Path, TPicture& Picture)
{
    const TPictureFile file = ReadPictureFile(Path);
    std::unique_ptr<TGraphic> graphic = file.Format->Factory();
    graphic->LoadFromBytes(file.Bytes);
    if (auto* picture = dynamic_cast<TFileGraphic*>(graphic.get());
        picture != nullptr && picture->Info().Components == 4)
        throw EInvalidGraphic("a CMYK picture, which cannot be turned into RGB; save it as RGB");
    Picture.SetGraphic(std::move(graphic));
}

std::string DescribePictureFault(const std::exception& E)
{
    if (dynamic_cast<const std::bad_alloc*>(&E) != nullptr)
        return "not enough memory to open it";
    if (dynamic_cast<const EJPEG*>(&E) != nullptr || dynamic_cast<const EPictureData*>(&E) != nullptr)
        return Format("cannot be decoded (%s)", E.what());
    return E.what();
}
