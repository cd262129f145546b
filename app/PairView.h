// One pair of picture files as the window shows it: the files, their fitted pixels,
// the view both are seen through, the swap, and the full resolution decoded in the
// background. The window holds one and hands it its input; replacing the pair is
// destroying this object, which stops and joins its decode.
#pragma once

#include "FullResolution.h"
#include "PictureFiles.h"
#include "view/View.h"

#include <bitset>
#include <memory>
#include <string>

// What an input does to the view.
enum TViewAction { vaZoomIn, vaZoomOut, vaOneToOne, vaFit, vaPan, vaFlip, vaSwap };

// Where the full resolution is: decoding (or not yet started), ready, or not to be had
// for want of memory or for a fault in a file.
enum TFullState { fsLoading, fsReady, fsNoMemory, fsFailed };

// The window's title for a pair: its place Index (from 0) among Count pairs when there
// are more than one, what it shows (its names, or why the pair asked for could not be
// opened), the view's zoom (`fit`, `2:1`, `1:1.68`), the full resolution's state where
// the pixels shown are not final (zoomed while it loads or when it cannot be had), and
// the program's name: `3/14 — a.jpg ⟷ b.jpg — 2:1, loading — reveal`.
std::string PairTitle(std::size_t Index, std::size_t Count, const std::string& Shown, const TView& View,
                      TFullState State, const std::string& Program);

class TPairView {
public:
    // Takes the pair's files and their fitted decodes, both of one size (B already
    // covering A's frame). The window is that size, or Least where that is larger along
    // a side: the picture is then centred in it (TView).
    TPairView(TPairFiles Files, std::unique_ptr<TBitmap> FittedA, std::unique_ptr<TBitmap> FittedB,
              TPoint Least = {0, 0});
    TPairView(const TPairView&) = delete;
    TPairView& operator=(const TPairView&) = delete;

    // Carries the swap over from the pair this one replaces, and the view (scale and
    // centre) when both pairs and windows are of one size; the next render shows it.
    void TakeViewFrom(const TPairView& Old);
    // After the window's device pixels grew Ratio times a side (a new scale): the
    // picture point Old showed under the pointer, now at window point Pointer, is put
    // under it (the centre stands in for a pointer away), at Old's zoom step, so that
    // 1:1 stays one picture pixel to a device pixel; fitted when Old was.
    void KeepPointFrom(const TPairView& Old, TPoint Pointer, double Ratio);

    // Starts decoding the pair at full resolution; its end is handed over through Post
    // (TFullResolution). Once only; the files' bytes are let go of when it ends.
    void StartFullResolution(TFullResolution::TPost Post);
    bool FullResolutionStarted() const { return FFullAsked; }
    // Whether the full-resolution decode has ended, with its levels or without.
    bool FullResolutionEnded() const { return FFullAsked && !FFullResolution; }
    // The full-resolution levels, once decoded.
    const TFullPair* Full() const { return FFull.get(); }
    TFullState FullState() const;

    // Input, in the window's client coordinates. Pointer is where the pointer is, for
    // the zooms asked for by key (the centre when it is not over the window).
    void KeyDown(Word Key, TShiftState Shift, TPoint Pointer);
    void KeyUp(Word Key);
    void MouseDown(TMouseButton Button, int X, int Y);
    void MouseUp(TMouseButton Button);
    void MouseMove(TShiftState Shift, int X, int Y);
    void MouseWheel(TShiftState Shift, int Notches, TPoint At);
    void DoAction(TViewAction Action, TPoint About, TPoint Direction, TShiftState Shift);

    // Whether the held flip shows the picture under the brush alone.
    bool Flipping() const { return FFlipping; }
    bool Swapped() const { return FSwapped; }
    const TView& View() const { return FView; }
    const std::string& NameA() const { return FNameA; }
    const std::string& NameB() const { return FNameB; }
    // The base picture's file name, a long arrow, the one under the brush.
    std::string Title() const;

    // Whether the view changed since it was last rendered.
    bool ViewChanged() const { return FViewChanged; }
    // Renders both pictures through the view: the base into Base, the other into Reveal
    // (whose byte 3, the mask, is kept). Where the view shows the fitted pictures as they
    // are, they are not copied: their pixels are handed to Base and Reveal, and copied
    // back from them only when a later render needs them. Base and Reveal are then the
    // same two bitmaps on every call, and nothing but the mask is written to them
    // between calls.
    void Render(TBitmap& Base, TBitmap& Reveal);

private:
    void FullResolutionEnded(std::unique_ptr<TFullPair> Pair);
    TViewSource Source(bool PictureB) const;
    bool ShowsFittedAsTheyAre() const;
    void LendFitted(TBitmap& Base, TBitmap& Reveal);
    void TakeFittedBack();

    std::string FNameA, FNameB;
    // Held until the full resolution has been decoded from them.
    std::unique_ptr<TFileGraphic> FFileA, FFileB;
    // The pictures whole from the fitted decode, handed to the full resolution.
    std::unique_ptr<TBitmap> FWholeA, FWholeB;
    TWholeRest FWholeRestA, FWholeRestB;
    std::unique_ptr<TBitmap> FFittedA, FFittedB;
    // Where the fitted pixels are while handed to the window's bitmaps (FFittedA and
    // FFittedB are empty then); null while held here.
    TBitmap* FLentA = nullptr;
    TBitmap* FLentB = nullptr;
    // Lent on the first render only, and only at fit: once taken back they stay here,
    // lest each return to fit and away cost a copy.
    bool FMayLend = true;
    TCoverMap FCoverB;
    TView FView;
    std::unique_ptr<TFullPair> FFull;
    // Declared after the files it reads, so that it is stopped and joined before they go.
    std::unique_ptr<TFullResolution> FFullResolution;
    bool FFullAsked = false;
    bool FFullLackedMemory = false;
    bool FViewChanged = false;
    bool FSwapped = false;
    bool FFlipping = false;
    bool FDragging = false;
    TPoint FDragFrom{0, 0};
    // Keys down now: a toggle held on auto-repeat acts once.
    std::bitset<256> FKeysHeld;
};
