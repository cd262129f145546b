// Where a decoder writes its rows. The decoders' callbacks run inside a C library, so
// nothing here throws: a refusal leaves its reason in Failure, to be raised by Fail
// once the library has been left.
//
// Two ways: when the picture is to be reduced and the decoder asks for each row once,
// top row first, the sink keeps one row: each finished row is turned into sRGB, laid
// over the background and added to the box filter, which writes the reduced bitmap, so
// no full-size picture is ever in memory. Otherwise (no reduction, a decoder that
// revisits rows, a palette) rows go straight into a bitmap of the decoded size and the
// steps after the decode (Finish) are made over the whole bitmap.
#pragma once

#include "ColourProfile.h"
#include "Scaling.h"
#include "WholeRest.h"
#include "platform/core/Graphics.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What transparent parts of a picture are laid over: a neutral mid grey.
constexpr TColor PictureBackground = RGB(128, 128, 128);

struct TBitmapSink {
    TBitmap* Bitmap = nullptr;
    std::string Failure;
    // Set with Failure when the memory could not be had, so that the decode ends in
    // std::bad_alloc, not in a decoder's error.
    bool OutOfMemory = false;
    // The colour profile (ICC) the file carries, as the decoder found it; empty when
    // the picture is sRGB or says nothing, which is taken as sRGB.
    std::vector<std::uint8_t> Profile;
    // The stored pixels are grey (one colour channel), though the decoder may hand them
    // over as blue, green and red alike: only a grey profile fits them. Set by the caller
    // from the header before the decode.
    bool Grey = false;
    // Byte 3 of each pf32bit pixel holds the picture's alpha, to be laid over the
    // background once the decode is done. Clear when byte 3 means nothing.
    bool Alpha = false;
    // Clear when the decoder asks for rows more than once (an interlaced PNG): the
    // picture is then decoded whole before anything else is done to it.
    bool RowsOnce = true;

    // Set by the caller before the decode: the stored size and the reduction asked for.
    int StoredWidth = 0;
    int StoredHeight = 0;
    TPictureScale Scale;
    // The reduction left to the box filter, for a decoder that decodes at a size between
    // the stored one and the one asked for; set before Start. Left at {0, 0}, it is full
    // when the decoder delivers the size asked for and Scale when it delivers the stored size.
    TPictureScale Rest{0, 0};
    // Why the colour profile was not used, when it could not be; the picture is then sRGB.
    std::string ProfileProblem;
    // The warning line for damage the decoder went past (the picture is shown as it
    // decoded); empty when none.
    std::string Damage;
    // Set from another thread to end the decode early: Start and the next row asked
    // for are refused (DecodeStopped), and a decoder that asks through BitmapSinkRow
    // stops there.
    const std::atomic<bool>* Stop = nullptr;
    // Set by the caller before the decode to keep the picture whole as well: when the
    // decoder hands over its stored size and the box filter reduces it, every row is
    // also kept here at full size, pf32bit, in sRGB and laid over the background, as a
    // decode at full size would give it, so that full resolution needs no second
    // decode. Left empty otherwise, and when its memory cannot be had.
    TBitmap* Whole = nullptr;
    // Set by the caller beside Whole to take what the kept picture still needs, to be
    // made off the path to the first picture: its colour conversion (the picture is
    // then kept in the file's colours), and, where the decoder holds the picture itself
    // (WholeLater), its pixels. Left null, the sink makes all of it itself. Either way a
    // reduced picture without alpha is converted after the box filter, on its few pixels.
    TWholeRest* WholeRest = nullptr;
    // Set by a decoder that holds its whole picture, before Start: lays it into the
    // whole picture later (TWholeRest::Pixels), holding it until then. Taken instead of
    // keeping the rows as they come when the caller takes the rest (WholeRest).
    std::function<void(TBitmap& Whole)> WholeLater;
    // Set by the caller for a bitmap of 4-byte pixels (pf32bit) whatever the decoder
    // hands over. A decoder that hands over 3-byte rows once, top row first, at the size
    // asked for has each row widened as it is finished, so that the picture is never
    // held at 3 bytes a pixel as well: a full-size photo's memory met once, not twice.
    bool Wide = false;
    // Set by a decoder whose threads write the whole picture side by side, into
    // WholePictureMemory: that memory's pages are then met by them as they write, in
    // parallel, rather than filled in by one thread before the decode.
    bool ManyWriters = false;

    // Checks the size against the limits and sizes the bitmap (or the row and the
    // reduced bitmap) in Format; false, with Failure set, when the size is refused or
    // the memory cannot be had. Profile, Alpha and RowsOnce are read here.
    bool Start(int Width, int Height, TPixelFormat Format);
    // The rest of the steps once the decoder is done: colour, alpha and the reduction
    // for a picture decoded whole. Rest is the reduction the decoder says is left.
    // Raises a row refused on the way (Fail) before anything else.
    void Finish(TPictureScale Rest);

    // Row Y's address. After a successful Start it is never null: a row outside, or not
    // the next one while streaming, sets Failure and is handed a spare row to write
    // into, and so is every row after it; Finish raises the failure.
    std::uint8_t* RowAddress(int Y);

    // For a decoder that holds its whole picture in 3-byte rows of red, green and blue,
    // Stride bytes apart, without alpha: after Start in pf24bit, every row at once,
    // added to the box filter where it lies, not copied (red and blue are put in their
    // places on the reduced pixels). False, with nothing taken, where the rows are not
    // reduced: they are then written through RowAddress as any decoder's.
    bool TakeRgbRows(const std::uint8_t* Rows, std::ptrdiff_t Stride);

    // For a decoder that writes its whole picture at once, pf32bit rows Width x 4 bytes
    // apart, then hands the rows over in order through RowAddress: memory the picture
    // ends up in anyway, so that it is not held twice. The whole picture kept beside the
    // reduced one (Whole), or the bitmap itself when rows go straight into it; null when
    // there is neither. After Start; each row is read through RowAddress before the
    // sink writes it back, finished.
    std::uint8_t* WholePictureMemory();

    // The one way a decode raises what the sink refused: std::bad_alloc when memory
    // could not be had, else EInvalidGraphic with Failure, or "Kind decoding stopped"
    // (Kind as "HEIF") when the library stopped without the sink saying why.
    [[noreturn]] void Fail(const char* Kind) const;

private:
    std::uint8_t* Refuse(std::string Why);
    TPictureScale RestFor(int Width, int Height) const;
    void FinishRow();
    void StartWhole(int Width, int Height);
    void ConvertAfterReducing();

    std::unique_ptr<TColourConversion> FColour;
    std::unique_ptr<TBoxRows> FReducer;
    std::vector<Byte> FRow;
    // The row handed out last: FRow, or the whole picture's own row.
    Byte* FCurrent = nullptr;
    // Where rows go once the sink has refused one.
    std::vector<Byte> FSpare;
    int FRowWidth = 0;
    int FNextRow = 0;
    int FRowCount = 0;
    TPictureScale FRest;
    TPixelFormat FFormat = pf24bit;
    bool FKeepWhole = false;
    // The colours are converted once the rows are reduced (and the whole picture's by
    // whoever takes WholeRest), not row by row.
    bool FColourAfter = false;
    // Rows pass through FCurrent: to the box filter, or widened into the bitmap.
    bool FStreaming = false;
    // The rows were taken at once (TakeRgbRows), red first.
    bool FRgbTaken = false;
    // The whole picture comes later from the decoder's own (WholeLater, WholeRest).
    bool FWholeLater = false;
};

// Copies a decoder's ICC profile into Sink->Profile, or, when it is over
// MaxProfileBytes, sets ProfileProblem instead; false, with Failure set, when the memory
// cannot be had. For decoders' callbacks: it does not throw.
bool CopyProfile(TBitmapSink* Sink, const std::uint8_t* Data, std::size_t Size);

// Why a decode told to stop (TBitmapSink::Stop) ended.
extern const char* const DecodeStopped;

// The address of output row Y, for a sink passed as Context (RowAddress); null once
// the decode has been told to stop, so that the decoder leaves its library at once.
std::uint8_t* BitmapSinkRow(void* Context, int Y);

// Lays pf32bit pixels whose byte 3 is alpha over PictureBackground: each colour is
// c x a + background x (255 - a), over 255, rounded to nearest; byte 3 is cleared.
void LayOverBackground(TBitmap& Bitmap);
// The same for Count pixels of one row.
void LayRowOverBackground(Byte* Row, int Count);
// Count pixels of red, green and blue into blue, green, red and a cleared fourth byte.
void WidenRgbRow(const Byte* From, Byte* To, int Count);
// Swaps bytes 0 and 2 of every pf32bit pixel: rows reduced red first put right.
void SwapRedAndBlue(TBitmap& Bitmap);
