// The main window.
#pragma once

#include "FullResolution.h"
#include "pictures/Scaling.h"
#include "platform/core/ExtCtrls.h"
#include "platform/window/Application.h"
#include "reveal/Reveal.h"
#include "view/View.h"

#include <bitset>
#include <memory>

// What an input does to the view, with picture files (ViewControls.cpp).
enum TViewAction { vaZoomIn, vaZoomOut, vaOneToOne, vaFit, vaPan, vaFlip, vaSwap };

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner)
        : TForm(Owner)
    {
    }
    const char* ClassName() const override { return "TForm1"; }

    // Components, made from the stored description.
    TTimer* Timer = nullptr;
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void FormKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
    void TimerTimer(TObject* Sender);
    // Looking closer, with picture files only (ViewControls.cpp).
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FormMouseWheel(TObject* Sender, TShiftState Shift, int Notches, TPoint MousePos);

    TMethod MethodAddress(const std::string& Method) override;
    void BindField(const std::string& Field, TComponent* Component) override;

private:
    TBitmap* BaseBitmap = nullptr;
    TBitmap* RevealBitmap = nullptr;
    TBitmap* ViewBitmap = nullptr;
    TBitmap* BrushBitmap = nullptr;
    // Where masks may be non-zero, so a tick skips what is at rest.
    TActiveArea ActiveArea;
    // Set once every set-up step has run; until then a tick has nothing to work on.
    bool SetUpComplete = false;

    // Takes the view in hand with picture files: the handlers, the view, the title.
    void StartLookingCloser(std::unique_ptr<TFullPictureFiles> Files);
    void DoViewAction(TViewAction Action, TPoint About, TPoint Direction, TShiftState Shift);
    void KeyUpWhileLooking(Word Key);
    // The pointer's client position when it is over the window, else the centre.
    TPoint PointerOrCentre() const;
    void UpdateTitle();
    // Renders both pictures through the view for the tick, after a change to it.
    void ShowView();
    void FullResolutionReady(std::shared_ptr<TFullPair> Pair);
    TViewSource Source(bool PictureB) const;

    bool FLookingCloser = false;
    TView FView;
    // Both pictures as decoded for the window, A's frame; full resolution once ready.
    std::unique_ptr<TBitmap> FFittedA, FFittedB;
    std::shared_ptr<TFullPair> FFull;
    TCoverMap FCoverB;
    std::unique_ptr<TFullPictureFiles> FFiles; // until the first tick has come
    std::unique_ptr<TFullResolution> FFullResolution;
    bool FViewChanged = false;
    bool FSwapped = false;
    bool FFlipping = false;
    bool FDragging = false;
    TPoint FDragFrom{0, 0};
    // Keys down now: a toggle held on auto-repeat acts once.
    std::bitset<256> FKeysHeld;
};

extern TForm1* Form1;
