/*
 * Turns one input into one run of a reader or decoder and returns a line of text on how it ended.
 * The bodies that need a setting spend the first byte on it, copy the rest into a shared vector as
 * the file, load that into an image object and turn it into a TBitmap. An Exception thrown on the
 * way becomes the returned text; one of another type leaves the body. A broken promise about
 * orientation traps instead.
 */
#include "FuzzBodies.h"

#include "pictures/FormatList.h"
#include "pictures/Heif.h"
#include "pictures/HeifHevcDecoder.h"
#include "pictures/HeifPlugin.h"
#include "pictures/JPEG.h"
#include "pictures/Jxl.h"
#include "pictures/Orientation.h"
#include "pictures/PNG.h"
#include "pictures/Tiff.h"
#include "pictures/WebP.h"
#include "platform/core/ExtCtrls.h"
#include "platform/core/FormReader.h"

#include <libheif/heif_plugin.h>
#include <memory>
#include <vector>

namespace {

void RegisterOnce()
{
    // The initialiser of a local static runs once, at the first call, so later inputs in the same
    // process do not register the classes again.
    static const bool done = [] {
        RegisterExtCtrlsClasses();
        RegisterPictureClasses();
        return true;
    }();
    (void)done;
}

class TFuzzRoot : public TComponent {
public:
    TFuzzRoot()
        : TComponent(nullptr)
    {
    }
    const char* ClassName() const override { return "TForm1"; }
    void ReadProperty(const std::string&, const TValue&, TComponent&) override { }
    TMethod MethodAddress(const std::string& Method) override
    {
        // The one handler name that resolves, to a handler that does nothing; other names get an
        // empty TMethod.
        if (Method == "TimerTimer")
            return TNotifyEvent([](TObject*) {});
        return {};
    }
    void BindField(const std::string&, TComponent*) override { }
};

} // namespace

std::string FuzzFormReader(const std::uint8_t* Data, std::size_t Size)
{
    RegisterOnce();
    TFuzzRoot root;
    try {
        ReadComponentStream(root, Data, Size);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "read";
}

std::string FuzzPicture(const std::uint8_t* Data, std::size_t Size)
{
    RegisterOnce();
    if (Size < 1)
        return "too short";
    // An odd byte gives 8, an even one 24. The setting outlives this call, so the catch below
    // stores its message instead of returning, and the reset to 24 is still reached.
    ScreenBitsPerPixel = Data[0] & 1 ? 8 : 24;
    // With Size 1 this is an empty vector, so the loader meets an empty file too.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(Data + 1, Data + Size);
    std::string outcome = "shown";
    try {
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(bytes);
        TBitmap bitmap;
        std::string warning;
        jpeg.DecodeInto(bitmap, jpeg.Scale(), &warning);
        bitmap.SetPixelFormat(pf32bit);
        if (!warning.empty())
            outcome += ", " + warning;
    } catch (const Exception& e) {
        outcome = e.Message();
    }
    ScreenBitsPerPixel = 24;
    return outcome;
}

std::string FuzzPng(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return "too short";
    // The denominator runs from 1 to 24: byte 0 gives 1/1, byte 23 gives 1/24 and byte 24 is 1/1
    // again.
    const TPictureScale scale{1, 1 + Data[0] % 24};
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(Data + 1, Data + Size);
    std::string warning;
    try {
        TPngImage png;
        png.LoadFromBytes(bytes);
        TBitmap bitmap;
        png.DecodeInto(bitmap, scale, &warning);
    } catch (const Exception& e) {
        return e.Message();
    }
    return warning.empty() ? "shown" : "shown, " + warning;
}

namespace {

TPictureScale ScaleFromByte(std::uint8_t Byte)
{
    // k is 0 to 31: 0 gives 1/8 and 7 gives 8/8, then 8 gives 1/16, 9 gives 1/24 and 31 gives
    // 1/200.
    const int k = Byte % 32;
    return k < 8 ? TPictureScale{k + 1, 8} : TPictureScale{1, 8 * (k - 6)};
}

template <class TImage> std::string FuzzFileGraphic(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return "too short";
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(Data + 1, Data + Size);
    try {
        TImage image;
        image.LoadFromBytes(bytes);
        image.SetScale(ScaleFromByte(Data[0]));
        TBitmap bitmap;
        // Assign takes no warning string here, so the outcome is plain "shown" whenever nothing is
        // thrown.
        bitmap.Assign(&image);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "shown";
}

} // namespace

std::string FuzzWebP(const std::uint8_t* Data, std::size_t Size)
{
    return FuzzFileGraphic<TWebPImage>(Data, Size);
}

std::string FuzzJxl(const std::uint8_t* Data, std::size_t Size)
{
    return FuzzFileGraphic<TJxlImage>(Data, Size);
}

std::string FuzzOrientation(const std::uint8_t* Data, std::size_t Size)
{
    const int orientation = ReadExifOrientation(Data, Size);
    // Whatever the bytes, the result has to be 1 to 8; the trap makes an input that breaks this
    // count as a crash.
    if (orientation < 1 || orientation > 8)
        __builtin_trap();
    if (Size < 3)
        return "orientation " + std::to_string(orientation) + ", no bitmap to turn";
    const TPixelFormat formats[3] = {pf8bit, pf24bit, pf32bit};
    TBitmap bitmap;
    bitmap.SetPixelFormat(formats[Data[0] % 3]);
    // Never empty: 1 to 17 wide and 1 to 13 high. Bytes 20 and 5 give 4 x 6, so an orientation
    // that swaps the sides has to leave a width of 6.
    bitmap.SetSize(1 + Data[1] % 17, 1 + Data[2] % 13);
    OrientBitmap(bitmap, orientation);
    const bool swapped = SwapsSides(orientation);
    if (bitmap.Width() != 1 + (swapped ? Data[2] % 13 : Data[1] % 17))
        __builtin_trap();
    return "turned by orientation " + std::to_string(orientation);
}

std::string FuzzHeif(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return "too short";
    const TPictureScale scale{1, 1 + Data[0] % 24};
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(Data + 1, Data + Size);
    std::string warning;
    try {
        THeifImage heif;
        heif.SetSideLimit(512);
        heif.LoadFromBytes(bytes);
        TBitmap bitmap;
        heif.DecodeInto(bitmap, scale, &warning);
    } catch (const Exception& e) {
        return e.Message();
    }
    return warning.empty() ? "shown" : "shown, " + warning;
}

std::string FuzzHeifHevc(const std::uint8_t* Data, std::size_t Size)
{
    const heif_decoder_plugin& plugin = HeifHevcDecoder().Table();
    void* decoder = nullptr;
    heif_error error = plugin.new_decoder(&decoder);
    if (error.code != heif_error_Ok)
        return error.message;
    heif_image* image = nullptr;
    error = plugin.push_data(decoder, Data, Size);
    // When the push fails nothing is decoded and image stays null; the clean-up below runs on
    // either path.
    if (error.code == heif_error_Ok)
        error = plugin.decode_image(decoder, &image);
    heif_image_release(image);
    plugin.free_decoder(decoder);
    return error.code == heif_error_Ok ? "decoded" : error.message;
}

std::string FuzzTiff(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return "too short";
    const TPictureScale scale{1, 1 + Data[0] % 24};
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(Data + 1, Data + Size);
    try {
        TTiffImage tiff;
        tiff.LoadFromBytes(bytes);
        // Multiplied as long long, since the product can pass the range of int: 70000 x 70000 is
        // 4,900,000,000. Exactly 1,048,576 pixels are still decoded.
        if (static_cast<long long>(tiff.Width()) * tiff.Height() > 1024 * 1024)
            return "read, too large to decode here";
        tiff.SetScale(scale);
        TBitmap bitmap;
        bitmap.Assign(&tiff);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "shown";
}
