// Writes a small RGB colour profile that is not sRGB (wide primaries, gamma 2.2), for
// fixtures that carry an ICC profile.
#include <cstdio>

#include <lcms2.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icc OUT.icc\n");
        return 2;
    }
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    const bool saved = profile != nullptr && cmsSaveProfileToFile(profile, argv[1]);
    if (profile != nullptr)
        cmsCloseProfile(profile);
    cmsFreeToneCurve(gamma);
    if (!saved) {
        std::fprintf(stderr, "make_icc: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
