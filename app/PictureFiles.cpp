#include "PictureFiles.h"

#include "DecodeMemory.h"
#include "pictures/FileGraphic.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureStep.h"
#include "pictures/ReadFile.h"

#include <cstdio>
#include <exception>
#include <pthread.h>
#include <thread>

namespace {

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
    const std::uint64_t needA = FittedDecodeNeed(A, ScaleA);
    const std::uint64_t needB = FittedDecodeNeed(B, ScaleB);
    const std::optional<std::uint64_t> available = MemoryAvailable();
    if (DecodeAtOnce(needA, needB, available))
        return false;
    std::fprintf(stderr, "%s\n", TakingTurnsNote(needA, needB, available).c_str());
    std::fflush(stderr);
    return true;
}

// Picture B decodes on a second thread while A decodes on this one: start-up with two
// photos takes the longer decode, not both, unless the memory available now cannot
// hold both decodes (InTurn: see TakeTurns). B is decoded at ScaleB and, when Frame is
// not empty, scaled to cover it. Raises EPairFile naming the file that failed.
void DecodePair(TPairFiles& Files, TBitmap& Base, TBitmap& Reveal, TPictureScale ScaleB, TPoint Frame, bool InTurn,
                bool Reloading, const std::atomic<bool>* Stop)
{
    std::exception_ptr failureB;
    std::string warningA, warningB;
    auto decodeB = [&] {
        try {
            Files.B->DecodeInto(Reveal, ScaleB, &warningB, Stop, Files.WholeB.get(), &Files.WholeRestB);
            Reveal.SetPixelFormat(pf32bit);
            if (Frame.X > 0)
                ScaleToCover(Reveal, PlanCover(Reveal.Width(), Reveal.Height(), Frame.X, Frame.Y));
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
    std::exception_ptr failureA;
    try {
        Files.A->DecodeInto(Base, Files.Fit, &warningA, Stop, Files.WholeA.get(), &Files.WholeRestA);
        Base.SetPixelFormat(pf32bit);
    } catch (...) {
        failureA = std::current_exception();
    }
    if (second.joinable())
        second.join();
    else if (!failureA)
        decodeB();
    auto raise = [](const std::string& File, const std::exception_ptr& Failure) {
        try {
            std::rethrow_exception(Failure);
        } catch (const std::exception& e) {
            throw EPairFile(File, DescribePictureFault(e));
        }
    };
    if (failureA)
        raise(Files.NameA, failureA);
    if (failureB)
        raise(Files.NameB, failureB);
    if (Reloading) {
        // The one damage a decoder goes past is data that ends early or breaks off:
        // what a file still being written looks like.
        const std::string damaged = "warning: its data is damaged";
        if (warningA.rfind(damaged, 0) == 0)
            throw EPairFile(Files.NameA, "its data is damaged or cut short, perhaps still being written");
        if (warningB.rfind(damaged, 0) == 0)
            throw EPairFile(Files.NameB, "its data is damaged or cut short, perhaps still being written");
    }
    Warn(Files.NameA, warningA);
    Warn(Files.NameB, warningB);
}

// Where a format decodes the whole picture to fit it anyway, the decode keeps it for
// full resolution, so that it is not decoded twice; only when the pair decodes at once
// and full resolution could have both pictures at once, as it will want them.
void KeepWholeWhereAffordable(TPairFiles& Files, bool InTurn)
{
    if (InTurn || PlanFullResolution(FullMemoryNeeded(*Files.A, *Files.B), MemoryAvailable()) != fpAtOnce)
        return;
    Files.WholeA = std::make_unique<TBitmap>();
    Files.WholeB = std::make_unique<TBitmap>();
}

// Reads both files (their headers too), B on a second thread: memory met for the first
// time is much of a read's cost. Raises EPairFile naming the file that failed, A's
// failure first.
void ReadSideBySide(TPairFiles& Files)
{
    auto open = [](const std::string& Name, std::unique_ptr<TFileGraphic>* Into, std::exception_ptr* Failure) {
        try {
            *Into = OpenPictureFile(Name);
        } catch (const std::exception& e) {
            *Failure = std::make_exception_ptr(EPairFile(Name, DescribePictureFault(e)));
        } catch (...) {
            *Failure = std::current_exception();
        }
    };
    std::exception_ptr failureA, failureB;
    std::thread readB([&] {
        pthread_setname_np(pthread_self(), "read B");
        open(Files.NameB, &Files.B, &failureB);
    });
    open(Files.NameA, &Files.A, &failureA);
    readB.join();
    for (const std::exception_ptr& failure : {failureA, failureB})
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace

std::unique_ptr<TFileGraphic> OpenPictureFile(const std::string& Path)
{
    const TPictureFile file = ReadPictureFile(Path);
    std::unique_ptr<TGraphic> graphic = file.Format->Factory();
    if (dynamic_cast<TFileGraphic*>(graphic.get()) == nullptr)
        throw EInvalidGraphicOperation(
            Format("The %s format made a %s, not a picture read from a file", file.Format->Name, graphic->ClassName()));
    std::unique_ptr<TFileGraphic> picture(static_cast<TFileGraphic*>(graphic.release()));
    picture->LoadFromBytes(file.Bytes);
    return picture;
}

TPairFiles OpenPair(const std::string& NameA, const std::string& NameB, TPoint Room, TBitmap& Base, TBitmap& Reveal,
                    bool Reloading, const std::atomic<bool>* Stop, bool KeepWhole)
{
    TPairFiles files;
    files.NameA = NameA;
    files.NameB = NameB;
    ReadSideBySide(files);
    const TFileGraphic& a = *files.A;
    const TFileGraphic& b = *files.B;
    files.Fit = FitScale(a.Width(), a.Height(), Room.X, Room.Y);
    // B of another size covers A's frame as shown: reduced for the screen and scaled
    // in one step.
    const bool cover = a.Width() != b.Width() || a.Height() != b.Height();
    TCoverPlan plan;
    TPoint frame{0, 0};
    TPictureScale scaleB = files.Fit;
    if (cover) {
        plan = PlanCover(b.Width(), b.Height(), a.Width(), a.Height());
        frame = {files.Fit.Side(a.Width()), files.Fit.Side(a.Height())};
        // Decoded no smaller than it is shown, and as small as its format allows.
        const TCoverPlan shown = PlanCover(b.Width(), b.Height(), frame.X, frame.Y);
        scaleB = b.CoverDecodeScale(shown.ScaledWidth, shown.ScaledHeight);
    }
    const bool inTurn = TakeTurns(a, files.Fit, b, scaleB);
    if (KeepWhole)
        KeepWholeWhereAffordable(files, inTurn);
    DecodePair(files, Base, Reveal, scaleB, frame, inTurn, Reloading, Stop);
    // Kept only where the decode kept it or left its pixels to lay in.
    if (files.WholeA && files.WholeA->Empty() && !files.WholeRestA.HoldsPixels())
        files.WholeA.reset(), files.WholeRestA = TWholeRest();
    if (files.WholeB && files.WholeB->Empty() && !files.WholeRestB.HoldsPixels())
        files.WholeB.reset(), files.WholeRestB = TWholeRest();
    if (cover && !Reloading)
        SayCover(NameB, plan);
    return files;
}
