#include "ColourProfile.h"

#include <lcms2.h>

namespace {

constexpr cmsUInt32Number Intent = INTENT_RELATIVE_COLORIMETRIC;
constexpr cmsUInt32Number Flags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA;

// The profiles open for as long as a conversion is built; closed on every path.
struct TProfiles {
    cmsHPROFILE From = nullptr;
    cmsHPROFILE To = nullptr;
    ~TProfiles()
    {
        if (From)
            cmsCloseProfile(From);
        if (To)
            cmsCloseProfile(To);
    }
};

cmsUInt32Number PixelType(TPixelFormat Format)
{
    return Format == pf32bit ? TYPE_BGRA_8 : Format == pf24bit ? TYPE_BGR_8 : TYPE_RGB_8;
}

} // namespace

TColourConversion::~TColourConversion()
{
    if (FTransform)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FTransform));
}

std::unique_ptr<TColourConversion> TColourConversion::Create(const std::vector<std::uint8_t>& Profile,
                                                             TPixelFormat Format, std::string* Problem)
{
    TProfiles profiles;
    profiles.From = cmsOpenProfileFromMem(Profile.data(), cmsUInt32Number(Profile.size()));
    if (profiles.From == nullptr) {
        *Problem = "Little CMS cannot read the profile";
        return nullptr;
    }
    profiles.To = cmsCreate_sRGBProfile();
    if (profiles.To == nullptr) {
        *Problem = "Little CMS cannot make an sRGB profile";
        return nullptr;
    }
    std::unique_ptr<TColourConversion> conversion(new TColourConversion);
    conversion->FFormat = Format;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profiles.From);
    if (space == cmsSigGrayData) {
        cmsHTRANSFORM grey = cmsCreateTransform(profiles.From, TYPE_GRAY_8, profiles.To, TYPE_BGR_8, Intent,
                                                cmsFLAGS_BLACKPOINTCOMPENSATION);
        if (grey == nullptr) {
            *Problem = "Little CMS cannot convert from the grey profile";
            return nullptr;
        }
        std::uint8_t levels[256];
        for (int i = 0; i < 256; ++i)
            levels[i] = std::uint8_t(i);
        conversion->FGreyTable.resize(256 * 3);
        cmsDoTransform(grey, levels, conversion->FGreyTable.data(), 256);
        cmsDeleteTransform(grey);
        return conversion;
    }
    if (space != cmsSigRgbData) {
        *Problem = "the profile is not for RGB or grey pixels";
        return nullptr;
    }
    conversion->FTransform =
        cmsCreateTransform(profiles.From, PixelType(Format), profiles.To, PixelType(Format), Intent, Flags);
    if (conversion->FTransform == nullptr) {
        *Problem = "Little CMS cannot convert from the profile";
        return nullptr;
    }
    return conversion;
}

void TColourConversion::Row(Byte* Pixels, int Count) const
{
    if (FTransform) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(FTransform), Pixels, Pixels, cmsUInt32Number(Count));
        return;
    }
    const int step = BytesPerPixel(FFormat);
    for (int x = 0; x < Count; ++x, Pixels += step) {
        const std::uint8_t* srgb = &FGreyTable[size_t(Pixels[1]) * 3];
        Pixels[0] = srgb[0], Pixels[1] = srgb[1], Pixels[2] = srgb[2];
    }
}

void TColourConversion::Palette(TBitmap& Bitmap) const
{
    for (int i = 0; i < Bitmap.PaletteSize && i < 256; ++i) {
        TPaletteEntry& e = Bitmap.Palette[size_t(i)];
        if (FTransform) {
            Byte rgb[3] = {e.Red, e.Green, e.Blue};
            cmsDoTransform(static_cast<cmsHTRANSFORM>(FTransform), rgb, rgb, 1);
            e = {rgb[0], rgb[1], rgb[2]};
        } else {
            const std::uint8_t* srgb = &FGreyTable[size_t(e.Green) * 3];
            e = {srgb[2], srgb[1], srgb[0]};
        }
    }
}

void TColourConversion::Bitmap(TBitmap& Bitmap) const
{
    if (Bitmap.PixelFormat() == pf8bit) {
        Palette(Bitmap);
        return;
    }
    for (int y = 0; y < Bitmap.Height(); ++y)
        Row(Bitmap.ScanLine(y), Bitmap.Width());
}
