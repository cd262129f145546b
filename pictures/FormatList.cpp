#include "FormatList.h"

#include "Heif.h"
#include "JPEG.h"
#include "Jxl.h"
#include "PNG.h"
#include "Tiff.h"
#include "WebP.h"

void RegisterPictureClasses()
{
    RegisterJPEGImage();
    RegisterPngImage();
    RegisterWebPImage();
    RegisterHeifImage();
    RegisterTiffImage();
    RegisterJxlImage();
}
