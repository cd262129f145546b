// Bitmaps, canvases and pictures: the pixel half of the platform. Nothing here needs a
// display, so all of it is tested headless.
#pragma once

#include "platform/core/Classes.h"
#include "platform/core/PixelMemory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A colour as RGB(r, g, b) makes it: red in the low byte, blue in the third.
using TColor = std::uint32_t;
constexpr TColor RGB(int r, int g, int b)
{
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c)
{
    return c & 0xFF;
}
constexpr int GetGValue(TColor c)
{
    return (c >> 8) & 0xFF;
}
constexpr int GetBValue(TColor c)
{
    return (c >> 16) & 0xFF;
}

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clBtnFace = RGB(240, 240, 240);

// pf8bit: one palette index a pixel. pf24bit: blue, green, red. pf32bit: blue, green,
// red and a fourth byte that no drawing reads, so callers may keep their own data there.
enum TPixelFormat { pf8bit, pf24bit, pf32bit };
int BytesPerPixel(TPixelFormat Format);
const char* PixelFormatName(TPixelFormat Format);

struct TPaletteEntry {
    Byte Red = 0, Green = 0, Blue = 0;
};

class TBitmap;

struct TBrush {
    TColor Color = clWhite;
};
struct TPen {
    TColor Color = clBlack;
};

// Drawing surface. Every operation clips to the surface and overwrites the pixels it
// touches; nothing is blended.
class TCanvas {
public:
    virtual ~TCanvas() = default;
    TBrush Brush;
    TPen Pen;
    // Fills Rect with the brush colour; right and bottom edges are exclusive.
    virtual void FillRect(const TRect& Rect) = 0;
    // The ellipse inscribed in Rect (right and bottom exclusive): its boundary pixels
    // in the pen colour, the inside in the brush colour.
    virtual void Ellipse(const TRect& Rect) = 0;
    // Copies Source one to one with its top-left corner at (X, Y).
    virtual void Draw(int X, int Y, TBitmap* Source) = 0;
};

// Anything a TPicture can hold.
class TGraphic : public TPersistent {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;
    // Takes the graphic's file image; nothing is decoded.
    virtual void LoadFromBytes(const TBytes& Data) = 0;
    // Takes the graphic's part of a stored "Picture.Data" block (what follows the
    // class name). By default that is the file image itself.
    virtual void ReadData(const TBytes& Data) { LoadFromBytes(Data); }
};

class TBitmapCanvas;

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    const char* ClassName() const override { return "TBitmap"; }

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    // Resizing keeps the pixels that lie inside both sizes; new pixels are black.
    void SetWidth(int Value);
    void SetHeight(int Value);
    void SetSize(int Width, int Height);
    // SetSize for pixels that a decoder's many threads write side by side: a large
    // block's pages are met as they write, in parallel (TPixelMemory).
    void SetSizeForManyWriters(int Width, int Height);

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts in place. Widening keeps blue, green and red exactly and clears byte 3;
    // pf8bit pixels are looked up in the palette. Narrowing to pf8bit is not offered.
    void SetPixelFormat(TPixelFormat Value);

    // Address of row Row, row 0 being the top; raises EInvalidGraphicOperation outside
    // 0 .. Height - 1. Rows are Stride() bytes apart.
    Byte* ScanLine(int Row);
    const Byte* ScanLine(int Row) const;
    int Stride() const { return FStride; }

    TCanvas& Canvas();

    // Rows written through ScanLine since the last ClearModified, as the writer tells
    // it: a window presenting the bitmap again need only copy these. Resizing and
    // converting mark every row.
    void Modified(int Top, int Bottom);
    bool ModifiedRows(int* Top, int* Bottom) const;
    void ClearModified() { FModifiedTop = FModifiedBottom = 0; }

    // pf8bit colours; index i is what a pixel byte i shows.
    std::array<TPaletteEntry, 256> Palette{};
    int PaletteSize = 0;

    void Assign(TPersistent* Source) override;
    void LoadFromBytes(const TBytes& Data) override;
    // Exchanges pixels (size, format, palette) with Other without copying a byte; both
    // are marked modified whole. Each keeps its own canvas.
    void SwapPixels(TBitmap& Other) noexcept;

private:
    void Reallocate(int Width, int Height, TPixelFormat NewFormat, bool FillAtOnce = true);
    [[noreturn]] void ScanLineError(int Row) const;

    int FWidth = 0;
    int FHeight = 0;
    int FStride = 0;
    int FModifiedTop = 0, FModifiedBottom = 0;
    TPixelFormat FPixelFormat = pf24bit;
    TPixelMemory FBits;
    std::unique_ptr<TBitmapCanvas> FCanvas;
};

// Holds one graphic of a registered class; stored descriptions fill it from
// "Picture.Data" blocks.
class TPicture : public TPersistent {
public:
    const char* ClassName() const override { return "TPicture"; }
    TGraphic* Graphic() const { return FGraphic.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> Value) { FGraphic = std::move(Value); }
    // Reads a "Picture.Data" block: a class-name length byte, the class name, then
    // the graphic's own data.
    void ReadData(const TBytes& Block);

protected:
    void AssignTo(TPersistent* Dest) override;

private:
    std::unique_ptr<TGraphic> FGraphic;
};

// Graphic classes by class name, with the file extensions they answer to.
using TGraphicFactory = std::unique_ptr<TGraphic> (*)();
void RegisterFileFormat(const std::string& Extension, const std::string& Description, const std::string& ClassName,
                        TGraphicFactory Factory);
bool FindGraphicClass(const std::string& ClassName, TGraphicFactory* Factory);

// Colour depth of the screen (bits per pixel); 8 or fewer makes pictures decode to a
// palette. Set once at start-up by the window side; 24 when there is no screen.
extern int ScreenBitsPerPixel;

// Count pf24bit pixels (blue, green, red) to pf32bit ones, byte 3 cleared.
void WidenRow(const Byte* From, Byte* To, int Count);

// The ellipse rule: for each row of Rect (right and bottom exclusive), the first and
// one-past-last column of the inscribed ellipse, or an empty span. Pixel centres
// (x + 1/2, y + 1/2) inside or on the ellipse are covered, so the shape is symmetric
// about both axes of Rect and never leaves it.
struct TSpan {
    int Left = 0, Right = 0;
    bool Empty() const { return Right <= Left; }
};
std::vector<TSpan> EllipseSpans(const TRect& Rect);
