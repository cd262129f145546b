#include "PictureStep.h"

#include "JPEG.h"

void LoadPicture(TImage& Image, TBitmap& Target)
{
    // The temporary shares the component's JPEG bytes; the bitmap keeps the pixels.
    TJPEGImage jpeg;
    jpeg.Assign(&Image.Picture);
    Target.Assign(&jpeg);
    Target.SetPixelFormat(pf32bit);
}
