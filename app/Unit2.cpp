#include "Unit2.h"

#include "CommandLine.h"
#include "pictures/JPEG.h"
#include "pictures/PNG.h"
#include "pictures/PictureStep.h"
#include "reveal/Brush.h"
#include "reveal/Reveal.h"

#include <cstdio>
#include <exception>
#include <thread>

TForm1* Form1 = nullptr;

void TForm1::FormCreate(TObject*)
{
    BaseBitmap = new TBitmap();
    RevealBitmap = new TBitmap();
    ViewBitmap = new TBitmap();
    if (CommandLine.HasPictures()) {
        if (!OpenPictureFiles())
            return;
    } else {
        LoadPicture(*Image1, *BaseBitmap);
        LoadPicture(*Image2, *RevealBitmap);
    }
    // The tick walks picture A's size over picture B as well.
    if (RevealBitmap->Width() != BaseBitmap->Width() || RevealBitmap->Height() != BaseBitmap->Height())
        throw EInvalidGraphic(Format("The pictures differ in size: picture A is %d x %d, picture B is %d x %d",
                                     BaseBitmap->Width(), BaseBitmap->Height(), RevealBitmap->Width(),
                                     RevealBitmap->Height()));
    TakePictureSize(*BaseBitmap);
    PrepareView(*ViewBitmap);
    BrushBitmap = new TBitmap();
    PrepareBrush(*BrushBitmap);
    PaintBrushRings(*BrushBitmap);
    // The whole picture shows: the client area, not the outer window, takes its size.
    SetClientWidth(PictureWidth);
    SetClientHeight(PictureHeight);
    SetCursor(crNone);
    InitialiseMask(*RevealBitmap);
    ActiveArea.SetAll(PictureWidth, PictureHeight);
    SetUpComplete = true;
}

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

// The reduction picture B of two sizes is decoded at before it is scaled to cover
// Frame: a JPEG at the smallest eighth that libjpeg decodes straight and that is still
// at least the scaled size, so that a large photo is not decoded whole; any other
// picture at full size, so that it is resampled once.
TPictureScale CoverDecodeScale(const TGraphic& B, TPoint Frame)
{
    if (dynamic_cast<const TJPEGImage*>(&B) == nullptr)
        return {};
    const TCoverPlan plan = PlanCover(B.Width(), B.Height(), Frame.X, Frame.Y);
    for (int m = 1; m < 8; ++m) {
        const TPictureScale scale{m, 8};
        if (scale.Side(B.Width()) >= plan.ScaledWidth && scale.Side(B.Height()) >= plan.ScaledHeight)
            return scale;
    }
    return {};
}

// The line that says what was done to picture B of two sizes, at the pair's own size.
void SayCover(const std::string& File, const TCoverPlan& Plan)
{
    std::string said = Format("%s: %d x %d scaled by %g to %d x %d", File.c_str(), Plan.Across.Denominator,
                              Plan.Down.Denominator, Plan.Factor, Plan.ScaledWidth, Plan.ScaledHeight);
    if (Plan.ScaledWidth != Plan.FrameWidth || Plan.ScaledHeight != Plan.FrameHeight)
        said += Format(", cropped to %d x %d at %d, %d", Plan.FrameWidth, Plan.FrameHeight, Plan.CropX, Plan.CropY);
    std::fprintf(stderr, "reveal: %s\n", said.c_str());
    std::fflush(stderr);
}

} // namespace

// Picture B decodes on a second thread while A decodes on this one: start-up with two
// photos takes the longer decode, not both. Most pictures are reduced row by row as
// they are decoded; two that are held whole while they decode (an interlaced PNG, or a
// library that keeps its own full-size picture) take turns, so that only one is ever
// in memory at full size. B is decoded at ScaleB and, when Frame is not empty, scaled
// to cover it. File is left naming the file that failed.
void TForm1::DecodePair(TPictureScale Scale, TPictureScale ScaleB, TPoint Frame, const std::string** File)
{
    auto whole = [](const TGraphic* Graphic) {
        const auto* file = dynamic_cast<const TFileGraphic*>(Graphic);
        return file != nullptr && file->HeldWholeWhileDecoding();
    };
    const bool inTurn = whole(Image1->Picture.Graphic()) && whole(Image2->Picture.Graphic());
    std::exception_ptr failureB;
    std::string warningA, warningB;
    auto decodeB = [&] {
        try {
            LoadPicture(*Image2, *RevealBitmap, ScaleB, &warningB);
            if (Frame.X > 0)
                ScaleToCover(*RevealBitmap, PlanCover(RevealBitmap->Width(), RevealBitmap->Height(), Frame.X, Frame.Y));
        } catch (...) {
            failureB = std::current_exception();
        }
    };
    std::thread second;
    if (!inTurn)
        second = std::thread(decodeB);
    *File = &CommandLine.PictureA;
    try {
        LoadPicture(*Image1, *BaseBitmap, Scale, &warningA);
        // Its file's bytes are no longer needed: not kept while B decodes.
        Image1->Picture.SetGraphic(nullptr);
    } catch (...) {
        if (second.joinable())
            second.join();
        throw;
    }
    if (second.joinable())
        second.join();
    else
        decodeB();
    *File = &CommandLine.PictureB;
    if (failureB)
        std::rethrow_exception(failureB);
    Warn(CommandLine.PictureA, warningA);
    Warn(CommandLine.PictureB, warningB);
}

bool TForm1::OpenPictureFiles()
{
    const std::string& a = CommandLine.PictureA;
    const std::string& b = CommandLine.PictureB;
    const std::string* file = &a;
    try {
        LoadPictureFile(a, Image1->Picture);
        file = &b;
        LoadPictureFile(b, Image2->Picture);
        const TGraphic& first = *Image1->Picture.Graphic();
        const TGraphic& second = *Image2->Picture.Graphic();
        const TRect room = ScreenWorkArea();
        const TPictureScale scale = FitScale(first.Width(), first.Height(), room.Width() - FrameAllowanceWidth,
                                             room.Height() - FrameAllowanceHeight);
        if (first.Width() == second.Width() && first.Height() == second.Height()) {
            DecodePair(scale, scale, {0, 0}, &file);
        } else {
            // B covers A's frame as shown: reduced for the screen and scaled in one step.
            // (Planned first: A's graphic is let go of while the pair decodes.)
            const TCoverPlan plan = PlanCover(second.Width(), second.Height(), first.Width(), first.Height());
            const TPoint frame{scale.Side(first.Width()), scale.Side(first.Height())};
            DecodePair(scale, CoverDecodeScale(second, frame), frame, &file);
            SayCover(b, plan);
        }
    } catch (const EWin32Error& e) {
        Application->Abandon(e.what(), 1);
        return false;
    } catch (const std::exception& e) {
        Application->Abandon(*file + ": " + DescribePictureFault(e), 2);
        return false;
    }
    Image2->Picture.SetGraphic(nullptr);
    return true;
}

void TForm1::FormShow(TObject*) { }

void TForm1::FormClose(TObject*, TCloseAction&) { }

void TForm1::FormDestroy(TObject*)
{
    delete BaseBitmap;
    BaseBitmap = nullptr;
    delete RevealBitmap;
    RevealBitmap = nullptr;
    delete ViewBitmap;
    ViewBitmap = nullptr;
    delete BrushBitmap;
    BrushBitmap = nullptr;
}

void TForm1::FormKeyUp(TObject*, Word& Key, TShiftState)
{
    if (Key == VK_F12)
        Form1->Close();
}

void TForm1::TimerTimer(TObject*)
{
    if (!SetUpComplete)
        return;
    const TPoint pointer = Form1->ScreenToClient(Mouse->CursorPos());
    // A tick that would change nothing is skipped, and the timer rests until the loop
    // wakes it for an event; Draw still runs, for a repaint that may be pending.
    const bool nothing = TickChangesNothing(pointer, ActiveArea, PictureWidth, PictureHeight);
    Timer->SetResting(nothing);
    if (!nothing)
        RevealTick(pointer, *BrushBitmap, *BaseBitmap, *RevealBitmap, *ViewBitmap, ActiveArea);
    Canvas().Draw(0, 0, ViewBitmap);
}

TMethod TForm1::MethodAddress(const std::string& Method)
{
    if (Method == "FormCreate")
        return TNotifyEvent([this](TObject* s) { FormCreate(s); });
    if (Method == "FormShow")
        return TNotifyEvent([this](TObject* s) { FormShow(s); });
    if (Method == "FormClose")
        return TCloseEvent([this](TObject* s, TCloseAction& a) { FormClose(s, a); });
    if (Method == "FormDestroy")
        return TNotifyEvent([this](TObject* s) { FormDestroy(s); });
    if (Method == "FormKeyUp")
        return TKeyEvent([this](TObject* s, Word& k, TShiftState sh) { FormKeyUp(s, k, sh); });
    if (Method == "TimerTimer")
        return TNotifyEvent([this](TObject* s) { TimerTimer(s); });
    return TForm::MethodAddress(Method);
}

void TForm1::BindField(const std::string& Field, TComponent* Component)
{
    auto bind = [&](auto*& field) {
        using T = std::remove_reference_t<decltype(*field)>;
        field = dynamic_cast<T*>(Component);
        if (field == nullptr)
            throw EReadError(Format("Error reading %s: field %s cannot hold a %s", Name.c_str(), Field.c_str(),
                                    Component->ClassName()));
    };
    if (Field == "Timer")
        bind(Timer);
    else if (Field == "Image1")
        bind(Image1);
    else if (Field == "Image2")
        bind(Image2);
    else
        TForm::BindField(Field, Component);
}
