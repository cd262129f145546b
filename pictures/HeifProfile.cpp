#include "HeifProfile.h"

#include "platform/core/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include <lcms2.h>

namespace {

using TCurve = std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve*)>;

// Little CMS's type 4: Y = (aX + b)^g above d, cX below.
TCurve Parametric(double Gamma, double A, double B, double C, double D)
{
    const cmsFloat64Number p[5] = {Gamma, A, B, C, D};
    return TCurve(cmsBuildParametricToneCurve(nullptr, 4, p), cmsFreeToneCurve);
}

TCurve Gamma(double Value)
{
    return TCurve(cmsBuildGamma(nullptr, Value), cmsFreeToneCurve);
}

// Perceptual quantiser and hybrid log-gamma have no parametric form: a table. A PQ
// level of 1000 cd/m2 becomes full white, as a display of that brightness shows it.
TCurve Tabulated(bool Pq)
{
    constexpr int n = 4096;
    std::vector<cmsFloat32Number> table(n);
    for (int i = 0; i < n; ++i) {
        const double v = double(i) / (n - 1);
        double l = 0;
        if (Pq) {
            const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                         c3 = 2392.0 / 4096 * 32;
            const double p = std::pow(v, 1 / m2);
            l = std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) * 10000 / 1000;
        } else {
            const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
            l = v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
        }
        table[size_t(i)] = cmsFloat32Number(std::min(l, 1.0));
    }
    return TCurve(cmsBuildTabulatedToneCurveFloat(nullptr, n, table.data()), cmsFreeToneCurve);
}

// The curve from code value to linear light, by the transfer characteristics' number.
TCurve Transfer(int Code)
{
    switch (Code) {
    case 1:
    case 6:
    case 11:
    case 12:
    case 14:
    case 15: // the BT.709 family
        return Parametric(1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081);
    case 2:
    case 13: // sRGB, and unspecified taken as sRGB
        return Parametric(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045);
    case 4: return Gamma(2.2);
    case 5: return Gamma(2.8);
    case 7: return Parametric(1 / 0.45, 1 / 1.1115, 0.1115 / 1.1115, 1 / 4.0, 0.0913);
    case 8: return Gamma(1.0);
    case 16: return Tabulated(true);
    case 17: return Gamma(2.6);
    case 18: return Tabulated(false);
    default: return TCurve(nullptr, cmsFreeToneCurve);
    }
}

// A code point as the number the file holds. A file may hold numbers the enumeration
// does not list; reading such a field as the enumeration would be undefined.
template <class E> int CodePoint(const E& Field)
{
    std::underlying_type_t<E> value;
    std::memcpy(&value, &Field, sizeof value);
    return int(value);
}

bool IsSrgb(const heif_color_profile_nclx& Nclx)
{
    const int primaries = CodePoint(Nclx.color_primaries), transfer = CodePoint(Nclx.transfer_characteristics);
    return (primaries == heif_color_primaries_ITU_R_BT_709_5 || primaries == heif_color_primaries_unspecified) &&
           (transfer == heif_transfer_characteristic_IEC_61966_2_1 ||
            transfer == heif_transfer_characteristic_unspecified);
}

} // namespace

std::vector<std::uint8_t> NclxProfile(const heif_color_profile_nclx& Nclx, std::string* Failure)
{
    if (IsSrgb(Nclx))
        return {};
    const TCurve curve = Transfer(CodePoint(Nclx.transfer_characteristics));
    if (!curve) {
        *Failure = Format("transfer characteristics %d are not known", CodePoint(Nclx.transfer_characteristics));
        return {};
    }
    if (Nclx.color_primary_white_y <= 0 || Nclx.color_primary_red_y <= 0 || Nclx.color_primary_green_y <= 0 ||
        Nclx.color_primary_blue_y <= 0) {
        *Failure = Format("colour primaries %d are not known", CodePoint(Nclx.color_primaries));
        return {};
    }
    const cmsCIExyY white = {Nclx.color_primary_white_x, Nclx.color_primary_white_y, 1.0};
    const cmsCIExyYTRIPLE primaries = {{Nclx.color_primary_red_x, Nclx.color_primary_red_y, 1.0},
                                       {Nclx.color_primary_green_x, Nclx.color_primary_green_y, 1.0},
                                       {Nclx.color_primary_blue_x, Nclx.color_primary_blue_y, 1.0}};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    const std::unique_ptr<void, cmsBool (*)(cmsHPROFILE)> profile(cmsCreateRGBProfile(&white, &primaries, curves),
                                                                  cmsCloseProfile);
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) {
        *Failure = "Little CMS cannot build a colour profile from the colour description";
        return {};
    }
    std::vector<std::uint8_t> icc(size);
    if (!cmsSaveProfileToMem(profile.get(), icc.data(), &size)) {
        *Failure = "Little CMS cannot write the colour profile";
        return {};
    }
    return icc;
}
