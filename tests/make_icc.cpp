// Writes colour profiles with Little CMS for fixtures and the worst cases of
// scripts/bench: by default a small RGB profile that is not sRGB (wide primaries,
// gamma 2.2); "lut GRID" an RGB profile of version 2 whose A2B0 and B2A0 tables are
// lut16 of GRID points a side (255 makes 199 MB); "float15" one whose only tables are
// floating-point ones going from RGB through 15 channels and back (0.8 MB).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <lcms2.h>

namespace {

cmsHPROFILE Wide()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return profile;
}

cmsHPROFILE Rgb(double Version, cmsColorSpaceSignature Pcs)
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, Version);
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, Pcs);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return profile;
}

int Identity(const cmsUInt16Number In[], cmsUInt16Number Out[], void*)
{
    std::copy(In, In + 3, Out);
    return 1;
}

cmsHPROFILE Lut(int Grid)
{
    cmsHPROFILE profile = Rgb(2.1, cmsSigLabData);
    for (const cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigBToA0Tag}) {
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        cmsStage* clut = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(Grid), 3, 3, nullptr);
        const bool made = clut != nullptr && cmsStageSampleCLut16bit(clut, Identity, nullptr, 0) &&
                          cmsPipelineInsertStage(lut, cmsAT_END, clut) && cmsWriteTag(profile, tag, lut);
        cmsPipelineFree(lut);
        if (!made) {
            cmsCloseProfile(profile);
            return nullptr;
        }
    }
    return profile;
}

cmsHPROFILE Float15()
{
    cmsHPROFILE profile = Rgb(4.3, cmsSigXYZData);
    cmsUInt32Number grid[15];
    std::fill(std::begin(grid), std::end(grid), 2);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLutFloatGranular(nullptr, grid, 3, 15, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLutFloatGranular(nullptr, grid, 15, 3, nullptr));
    const bool made = cmsWriteTag(profile, cmsSigDToB0Tag, lut) && cmsWriteTag(profile, cmsSigDToB1Tag, lut);
    cmsPipelineFree(lut);
    if (!made) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return profile;
}

} // namespace

int main(int argc, char** argv)
{
    const bool lut = argc == 4 && std::strcmp(argv[2], "lut") == 0 && std::atoi(argv[3]) >= 2;
    const bool float15 = argc == 3 && std::strcmp(argv[2], "float15") == 0;
    if (argc != 2 && !lut && !float15) {
        std::fprintf(stderr, "usage: make_icc OUT.icc [lut GRID | float15]\n");
        return 2;
    }
    cmsHPROFILE profile = lut ? Lut(std::atoi(argv[3])) : float15 ? Float15() : Wide();
    const bool saved = profile != nullptr && cmsSaveProfileToFile(profile, argv[1]);
    if (profile != nullptr)
        cmsCloseProfile(profile);
    if (!saved) {
        std::fprintf(stderr, "make_icc: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
