/*
 * Refuses a picture with too long a side or too many pixels.
 */
#include "PictureLimits.h"

#include "platform/core/SysUtils.h"

void CheckPictureSize(int Width, int Height)
{
    // 8000 x 6000 is 48 million pixels and passes; 8000 x 7000 is 56 million and is refused.
    if (Width > MaxPictureSide || Height > MaxPictureSide || static_cast<long long>(Width) * Height > MaxPicturePixels)
        throw EInvalidGraphic(Format("Picture of %d x %d pixels is over the size limit (%d pixels a side, "
                                     "%lld megapixels)",
                                     Width, Height, MaxPictureSide, MaxPicturePixels / 1000000));
}
