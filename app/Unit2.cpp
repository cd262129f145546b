#include "Unit2.h"

#include "CommandLine.h"
#include "PictureFiles.h"
#include "pictures/PictureStep.h"
#include "reveal/Brush.h"
#include "reveal/Reveal.h"

TForm1* Form1 = nullptr;

void TForm1::FormCreate(TObject*)
{
    BaseBitmap = new TBitmap();
    RevealBitmap = new TBitmap();
    ViewBitmap = new TBitmap();
    std::unique_ptr<TFullPictureFiles> files;
    if (CommandLine.HasPictures()) {
        files = std::make_unique<TFullPictureFiles>();
        if (!OpenPictureFiles(*Image1, *Image2, *BaseBitmap, *RevealBitmap, files.get()))
            return;
    } else {
        LoadPicture(*Image1, *BaseBitmap);
        LoadPicture(*Image2, *RevealBitmap);
        EnlargeInBlocks(*BaseBitmap, PixelScale());
        EnlargeInBlocks(*RevealBitmap, PixelScale());
    }
    // The tick walks picture A's size over picture B as well.
    if (RevealBitmap->Width() != BaseBitmap->Width() || RevealBitmap->Height() != BaseBitmap->Height())
        throw EInvalidGraphic(Format("The pictures differ in size: picture A is %d x %d, picture B is %d x %d",
                                     BaseBitmap->Width(), BaseBitmap->Height(), RevealBitmap->Width(),
                                     RevealBitmap->Height()));
    TakePictureSize(*BaseBitmap);
    PrepareView(*ViewBitmap);
    BrushBitmap = new TBitmap();
    PrepareBrush(*BrushBitmap, PixelScale());
    PaintBrushRings(*BrushBitmap);
    // The whole picture shows: the client area, not the outer window, takes its size.
    SetClientWidth(PictureWidth);
    SetClientHeight(PictureHeight);
    SetCursor(crNone);
    if (files)
        StartLookingCloser(std::move(files));
    InitialiseMask(*RevealBitmap);
    ActiveArea.SetAll(PictureWidth, PictureHeight);
    SetUpComplete = true;
}

void TForm1::FormShow(TObject*) { }

void TForm1::FormClose(TObject*, TCloseAction&) { }

void TForm1::FormDestroy(TObject*)
{
    // The decode thread first: it may be at work on the files still.
    FFullResolution.reset();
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
    else if (FLookingCloser)
        KeyUpWhileLooking(Key);
}

void TForm1::TimerTimer(TObject*)
{
    if (!SetUpComplete)
        return;
    const TPoint pointer = Form1->ScreenToClient(Mouse->CursorPos());
    if (FViewChanged)
        ShowView();
    // A tick that would change nothing is skipped, and the timer rests until the loop
    // wakes it for an event; Draw still runs, for a repaint that may be pending.
    const bool nothing = TickChangesNothing(pointer, ActiveArea, PictureWidth, PictureHeight,
                                            {BrushBitmap->Width(), BrushBitmap->Height()});
    Timer->SetResting(nothing);
    if (!nothing)
        RevealTick(pointer, *BrushBitmap, *BaseBitmap, *RevealBitmap, *ViewBitmap, ActiveArea);
    // Held, the flip shows the picture under the brush alone; the masks go on beneath.
    Canvas().Draw(0, 0, FFlipping ? RevealBitmap : ViewBitmap);
    // The full resolution is decoded once the first tick is on the screen.
    if (FFiles)
        FFullResolution = std::make_unique<TFullResolution>(
            std::move(*FFiles), CommandLine.PictureA, CommandLine.PictureB,
            [this](std::shared_ptr<TFullPair> Pair) { FullResolutionReady(std::move(Pair)); });
    FFiles.reset();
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
