#include "PictureFiles.h"

#include "CommandLine.h"
#include "DecodeMemory.h"
#include "pictures/FileGraphic.h"
#include "pictures/PictureStep.h"
#include "platform/window/Application.h"
#include "platform/window/VideoDriver.h"
#include "platform/window/Signals.h"

#include <cstdio>
#include <exception>
#include <pthread.h>
#include <thread>

namespace {

// Room kept for the window manager's frame, which is not known before the window is
// mapped: wider and taller than the frames of the common window managers.
constexpr int FrameAllowanceWidth = 16;
constexpr int FrameAllowanceHeight = 64;

// One line on stderr about a picture that is shown all the same.
void Warn(const std::string& File, const std::string& Warning)
{
    if (Warning.empty())
        return;
    std::fprintf(stderr, "reveal: %s: %s\n", File.c_str(), Warning.c_str());
    std::fflush(stderr);
}

// The line that says what was done to picture B of two sizes, at the pair's own size.
void SayCover(const std::string& File, const TCoverPlan& Plan)
{
    std::string said = Format("%s: %d x %d scaled by %g to %d x %d", File.c_str(), Plan.SourceWidth, Plan.SourceHeight,
                              Plan.Factor, Plan.ScaledWidth, Plan.ScaledHeight);
    if (Plan.ScaledWidth != Plan.FrameWidth || Plan.ScaledHeight != Plan.FrameHeight)
        said += Format(", cropped to %d x %d at %d, %d", Plan.FrameWidth, Plan.FrameHeight, Plan.CropX, Plan.CropY);
    std::fprintf(stderr, "reveal: %s\n", said.c_str());
    std::fflush(stderr);
}

// Whether the pair takes turns: only when the memory available now cannot hold both
// decodes (A at ScaleA, B at ScaleB, their files' bytes included) with a margin; one
// line on stderr then says so.
bool TakeTurns(const TFileGraphic& A, TPictureScale ScaleA, const TFileGraphic& B, TPictureScale ScaleB)
{
    const std::uint64_t needA = A.Data()->size() + A.DecodeNeed(ScaleA);
    const std::uint64_t needB = B.Data()->size() + B.DecodeNeed(ScaleB);
    const long long known = MemoryAvailable();
    const std::uint64_t available = known > 0 ? std::uint64_t(known) : 0;
    if (DecodeAtOnce(needA, needB, available))
        return false;
    std::fprintf(stderr, "%s\n", TakingTurnsNote(needA, needB, available).c_str());
    std::fflush(stderr);
    return true;
}

// Picture B decodes on a second thread while A decodes on this one: start-up with two
// photos takes the longer decode, not both, unless the memory available now cannot
// hold both decodes (InTurn: see TakeTurns). B is decoded at ScaleB and, when Frame is
// not empty, scaled to cover it. Returns which file failed, and how; no File when both
// decoded.
struct TPairFailure {
    const std::string* File = nullptr;
    std::exception_ptr Error;
};
TPairFailure DecodePair(TImage& Image1, TImage& Image2, TBitmap& BaseBitmap, TBitmap& RevealBitmap, TPictureScale Scale,
                        TPictureScale ScaleB, TPoint Frame, bool InTurn)
{
    std::exception_ptr failureB;
    std::string warningA, warningB;
    auto decodeB = [&] {
        try {
            LoadPicture(Image2, RevealBitmap, ScaleB, &warningB);
            if (Frame.X > 0)
                ScaleToCover(RevealBitmap, PlanCover(RevealBitmap.Width(), RevealBitmap.Height(), Frame.X, Frame.Y));
        } catch (...) {
            failureB = std::current_exception();
        }
    };
    std::thread second;
    if (!InTurn)
        second = std::thread([&] {
            // Named, so that top -H and the tests can tell it from the others.
            pthread_setname_np(pthread_self(), "decode B");
            decodeB();
        });
    try {
        LoadPicture(Image1, BaseBitmap, Scale, &warningA);
        // Its file's bytes are no longer needed: not kept while B decodes.
        Image1.Picture.SetGraphic(nullptr);
    } catch (...) {
        if (second.joinable())
            second.join();
        return {&CommandLine.PictureA, std::current_exception()};
    }
    if (second.joinable())
        second.join();
    else
        decodeB();
    if (failureB)
        return {&CommandLine.PictureB, failureB};
    Warn(CommandLine.PictureA, warningA);
    Warn(CommandLine.PictureB, warningB);
    return {};
}

// A second graphic of Picture's class that shares its file's bytes, so that the
// picture can be decoded again once Picture has let go of it; null for a picture of
// no file.
std::unique_ptr<TFileGraphic> KeepFile(const TPicture& Picture)
{
    TGraphicFactory factory = nullptr;
    TGraphic* graphic = Picture.Graphic();
    if (dynamic_cast<TFileGraphic*>(graphic) == nullptr || !FindGraphicClass(graphic->ClassName(), &factory))
        return nullptr;
    std::unique_ptr<TGraphic> copy = factory();
    copy->Assign(graphic);
    return std::unique_ptr<TFileGraphic>(dynamic_cast<TFileGraphic*>(copy.release()));
}

} // namespace

bool OpenPictureFiles(TImage& Image1, TImage& Image2, TBitmap& BaseBitmap, TBitmap& RevealBitmap,
                      TFullPictureFiles* Full)
{
    const std::string& a = CommandLine.PictureA;
    const std::string& b = CommandLine.PictureB;
    const std::string* file = &a;
    try {
        const TEndAtOnceOnSignal loading;
        const TFileGraphic& first = LoadPictureFile(a, Image1.Picture);
        file = &b;
        const TFileGraphic& second = LoadPictureFile(b, Image2.Picture);
        const TRect room = ScreenWorkArea();
        const TPictureScale scale = FitScale(first.Width(), first.Height(), room.Width() - FrameAllowanceWidth,
                                             room.Height() - FrameAllowanceHeight);
        if (Full != nullptr)
            *Full = TFullPictureFiles{KeepFile(Image1.Picture), KeepFile(Image2.Picture), scale};
        // B of another size covers A's frame as shown: reduced for the screen and scaled
        // in one step. (Planned first: A's graphic is let go of while the pair decodes.)
        const bool cover = first.Width() != second.Width() || first.Height() != second.Height();
        TCoverPlan plan;
        TPoint frame{0, 0};
        TPictureScale scaleB = scale;
        if (cover) {
            plan = PlanCover(second.Width(), second.Height(), first.Width(), first.Height());
            frame = {scale.Side(first.Width()), scale.Side(first.Height())};
            // Decoded no smaller than it is shown, and as small as its format allows.
            const TCoverPlan shown = PlanCover(second.Width(), second.Height(), frame.X, frame.Y);
            scaleB = second.CoverDecodeScale(shown.ScaledWidth, shown.ScaledHeight);
        }
        const bool inTurn = TakeTurns(first, scale, second, scaleB);
        const TPairFailure failed = DecodePair(Image1, Image2, BaseBitmap, RevealBitmap, scale, scaleB, frame, inTurn);
        if (failed.File != nullptr) {
            file = failed.File;
            std::rethrow_exception(failed.Error);
        }
        if (cover)
            SayCover(b, plan);
    } catch (const EWin32Error& e) {
        Application->Abandon(e.what(), 1);
        return false;
    } catch (const std::exception& e) {
        Application->Abandon(*file + ": " + DescribePictureFault(e), 2);
        return false;
    }
    Image2.Picture.SetGraphic(nullptr);
    return true;
}
