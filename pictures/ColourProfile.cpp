#include "ColourProfile.h"

#include "platform/core/SysUtils.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr cmsUInt32Number Intent = INTENT_RELATIVE_COLORIMETRIC;
// Every transform runs in place, where Little CMS leaves byte 3 (alpha, or nothing) as
// it is. Asked to copy it, it takes a second pass over the pixels for that, which
// nearly doubles the cost of a photo's conversion.
constexpr cmsUInt32Number Flags = cmsFLAGS_BLACKPOINTCOMPENSATION;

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

// Little CMS's memory handler for a conversion's context: plain malloc, free and
// realloc, each block counted against the budget that is the context's user data. The
// context's own block is allocated before the user data is there, and is not counted.
bool Spend(cmsContext Context, cmsUInt32Number Size)
{
    auto* budget = static_cast<TProfileBudget*>(cmsGetContextUserData(Context));
    if (budget == nullptr)
        return true;
    if (Size > MaxProfileMemory - budget->Spent) {
        budget->Exceeded = true;
        return false;
    }
    budget->Spent += Size;
    return true;
}

cmsPluginMemHandler* BudgetHandler()
{
    static cmsPluginMemHandler handler = [] {
        cmsPluginMemHandler h{};
        h.base.Magic = cmsPluginMagicNumber;
        h.base.ExpectedVersion = LCMS_VERSION;
        h.base.Type = cmsPluginMemHandlerSig;
        h.MallocPtr = [](cmsContext Context, cmsUInt32Number Size) -> void* {
            return Spend(Context, Size) ? std::malloc(Size) : nullptr;
        };
        h.FreePtr = [](cmsContext, void* Block) { std::free(Block); };
        h.ReallocPtr = [](cmsContext Context, void* Block, cmsUInt32Number Size) -> void* {
            return Spend(Context, Size) ? std::realloc(Block, Size) : nullptr;
        };
        return h;
    }();
    return &handler;
}

// Why a profile of Space cannot be used for the pixels (grey when Grey, else colour);
// empty when it can.
// Space is the header's four bytes as they stand: a file may hold any, and Little CMS
// hands them over as its enumeration, which holds only the ones it knows.
std::string Mismatch(std::uint32_t Space, bool Grey)
{
    if (Space == cmsSigGrayData)
        return Grey ? std::string() : "it is for grey pixels, the picture's are colour";
    if (Space == cmsSigRgbData)
        return Grey ? "it is for RGB pixels, the picture's are grey" : std::string();
    if (Space == cmsSigCmykData)
        return "it is for CMYK pixels";
    if (Space == cmsSigLabData)
        return "it is for Lab pixels";
    const char name[5] = {char(Space >> 24), char(Space >> 16), char(Space >> 8), char(Space), 0};
    const bool printable = std::all_of(name, name + 4, [](char c) { return c >= ' ' && c <= '~'; });
    return printable ? Format("it is for pixels of colour space '%s'", name)
                     : Format("it is for pixels of colour space 0x%08X", unsigned(Space));
}

// The colour space in a profile's header (bytes 16 to 19, big-endian); 0 for one too
// short to have it, which Little CMS will not have opened anyway.
std::uint32_t HeaderColourSpace(const std::vector<std::uint8_t>& Profile)
{
    if (Profile.size() < 20)
        return 0;
    return std::uint32_t(Profile[16]) << 24 | std::uint32_t(Profile[17]) << 16 | std::uint32_t(Profile[18]) << 8 |
           Profile[19];
}

} // namespace

std::string ProfileSizeProblem(std::size_t Size)
{
    return Size > MaxProfileBytes
               ? Format("it is of %zu bytes, over the %zu MiB a profile may have", Size, MaxProfileBytes >> 20)
               : std::string();
}

std::string ProfileWarning(const std::string& Problem)
{
    return "warning: its colour profile cannot be used (" + Problem + "); shown as sRGB";
}

TColourConversion::~TColourConversion()
{
    if (FTransform)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FTransform));
    if (FContext)
        cmsDeleteContext(static_cast<cmsContext>(FContext));
}

// Grey pixels are looked up in a table of the 256 levels in sRGB.
bool TColourConversion::BuildGreyTable(void* From, void* To)
{
    cmsHTRANSFORM grey = cmsCreateTransformTHR(static_cast<cmsContext>(FContext), From, TYPE_GRAY_8, To, TYPE_BGR_8,
                                               Intent, cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (grey == nullptr)
        return false;
    std::uint8_t levels[256];
    for (int i = 0; i < 256; ++i)
        levels[i] = std::uint8_t(i);
    FGreyTable.resize(256 * 3);
    cmsDoTransform(grey, levels, FGreyTable.data(), 256);
    cmsDeleteTransform(grey);
    return true;
}

std::unique_ptr<TColourConversion> TColourConversion::Create(const std::vector<std::uint8_t>& Profile,
                                                             TPixelFormat Format, bool Grey, std::string* Problem)
{
    *Problem = ProfileSizeProblem(Profile.size());
    if (!Problem->empty())
        return nullptr;
    // Declared before the profiles, so that they are closed before its context goes.
    std::unique_ptr<TColourConversion> conversion(new TColourConversion);
    conversion->FFormat = Format;
    cmsContext context = cmsCreateContext(BudgetHandler(), &conversion->FBudget);
    conversion->FContext = context;
    const auto failed = [&](const char* Why) {
        *Problem = conversion->FBudget.Exceeded
                       ? ::Format("Little CMS would need more than the %zu MiB allowed for it", MaxProfileMemory >> 20)
                       : std::string(Why);
        return nullptr;
    };
    if (context == nullptr)
        return failed("Little CMS cannot start");
    TProfiles profiles;
    profiles.From = cmsOpenProfileFromMemTHR(context, Profile.data(), cmsUInt32Number(Profile.size()));
    if (profiles.From == nullptr)
        return failed("Little CMS cannot read it");
    *Problem = Mismatch(HeaderColourSpace(Profile), Grey);
    if (!Problem->empty())
        return nullptr;
    // Without its floating-point tables, Little CMS reads the integer ones (A2Bx), which
    // every profile that has the former must carry too.
    bool setAside = false;
    for (const cmsTagSignature tag : {cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag}) {
        if (!cmsIsTag(profiles.From, tag))
            continue;
        if (!cmsWriteTag(profiles.From, tag, nullptr))
            return failed("Little CMS cannot set its floating-point tables aside");
        setAside = true;
    }
    const char* const cannot = setAside ? "Little CMS cannot convert from it without its floating-point tables"
                                        : "Little CMS cannot convert from it";
    profiles.To = cmsCreate_sRGBProfileTHR(context);
    if (profiles.To == nullptr)
        return failed("Little CMS cannot make an sRGB profile");
    if (Grey) {
        if (!conversion->BuildGreyTable(profiles.From, profiles.To))
            return failed(cannot);
        return conversion;
    }
    conversion->FTransform =
        cmsCreateTransformTHR(context, profiles.From, PixelType(Format), profiles.To, PixelType(Format), Intent, Flags);
    if (conversion->FTransform == nullptr)
        return failed(cannot);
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
