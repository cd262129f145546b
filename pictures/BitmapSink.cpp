#include "BitmapSink.h"

#include "PictureLimits.h"

#include <new>

bool TBitmapSink::Start(int Width, int Height, TPixelFormat Format)
{
    try {
        CheckPictureSize(Width, Height);
        Bitmap->Assign(nullptr);
        Bitmap->SetPixelFormat(Format);
        Bitmap->SetSize(Width, Height);
        return true;
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
        Failure = "not enough memory";
        return false;
    } catch (const std::exception& e) {
        Failure = e.what();
        return false;
    }
}

std::uint8_t* BitmapSinkRow(void* Context, int Y)
{
    TBitmap* bitmap = static_cast<TBitmapSink*>(Context)->Bitmap;
    if (Y < 0 || Y >= bitmap->Height())
        return nullptr;
    return bitmap->ScanLine(Y);
}
