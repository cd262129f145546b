#include "BitmapSink.h"

#include "PictureLimits.h"

#include <new>
#include <utility>

void LayRowOverBackground(Byte* Row, int Count)
{
    const int background[3] = {GetBValue(PictureBackground), GetGValue(PictureBackground),
                               GetRValue(PictureBackground)};
    for (int x = 0; x < Count; ++x, Row += 4) {
        const int a = Row[3];
        // Adding 127 before the division rounds to nearest: colour 200 at alpha 128 over 128 is
        // (25600 + 16256 + 127) / 255 = 164. Alpha 255 leaves the colour as it was, alpha 0 gives
        // the background.
        for (int k = 0; k < 3; ++k)
            Row[k] = Byte((Row[k] * a + background[k] * (255 - a) + 127) / 255);
        // A row may pass here only once: with byte 3 now 0, a second pass would turn it wholly
        // into background.
        Row[3] = 0;
    }
}

void WidenRgbRow(const Byte* From, Byte* To, int Count)
{
    for (int x = 0; x < Count; ++x, From += 3, To += 4)
        To[0] = From[2], To[1] = From[1], To[2] = From[0], To[3] = 0;
}

void SwapRedAndBlue(TBitmap& Bitmap)
{
    for (int y = 0; y < Bitmap.Height(); ++y) {
        Byte* p = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x, p += 4)
            std::swap(p[0], p[2]);
    }
}

void LayOverBackground(TBitmap& Bitmap)
{
    for (int y = 0; y < Bitmap.Height(); ++y)
        LayRowOverBackground(Bitmap.ScanLine(y), Bitmap.Width());
}

TPictureScale TBitmapSink::RestFor(int Width, int Height) const
{
    // A remainder set by the caller wins. Otherwise, for 4000 x 3000 stored and a scale of 1/4, a
    // decode at 1000 x 750 leaves nothing to reduce, one at 4000 x 3000 leaves 1/4, and one at
    // 2000 x 1500 gives {0, 0}, for which Start builds no box filter.
    if (Rest.Denominator != 0)
        return Rest;
    if (Width == Scale.Side(StoredWidth) && Height == Scale.Side(StoredHeight))
        return {};
    if (Width == StoredWidth && Height == StoredHeight)
        return Scale;
    return {0, 0};
}

bool TBitmapSink::Start(int Width, int Height, TPixelFormat Format)
{
    // Told to stop before the bitmap is made: its memory is not even touched.
    if (Stop != nullptr && Stop->load(std::memory_order_relaxed)) {
        Failure = DecodeStopped;
        return false;
    }
    try {
        CheckPictureSize(Width, Height);
        FFormat = Format;
        if (!Profile.empty()) {
            FColour = TColourConversion::Create(Profile, Format, Grey, &ProfileProblem);
            if (!FColour && ProfileProblem.empty())
                ProfileProblem = "the profile cannot be used";
        }
        FRest = RestFor(Width, Height);
        FRowCount = Height;
        FSpare.assign(size_t(Width) * size_t(BytesPerPixel(Format)), 0);
        const bool reduce = RowsOnce && Format != pf8bit && FRest.Denominator != 0 && !FRest.Full();
        const bool widen = RowsOnce && Wide && Format == pf24bit && FRest.Full();
        Bitmap->Assign(nullptr);
        if (reduce || widen) {
            FStreaming = true;
            FRowWidth = Width;
            FRow.assign(size_t(Width) * size_t(BytesPerPixel(Format)), 0);
        }
        if (reduce) {
            FReducer = std::make_unique<TBoxRows>(Width, Height, Format, FRest, *Bitmap);
            StartWhole(Width, Height);
            // Alpha is laid over the background in sRGB, so its colours come first.
            FColourAfter = FColour && !Alpha;
            return true;
        }
        Bitmap->SetPixelFormat(widen ? pf32bit : Format);
        if (ManyWriters && !widen)
            Bitmap->SetSizeForManyWriters(Width, Height);
        else
            Bitmap->SetSize(Width, Height);
        return true;
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
        Failure = "not enough memory";
        return false;
    } catch (const std::exception& e) {
        Failure = e.what();
        return false;
    }
}

void TBitmapSink::StartWhole(int Width, int Height)
{
    if (Whole == nullptr)
        return;
    Whole->Assign(nullptr);
    if (Width != StoredWidth || Height != StoredHeight)
        return;
    // The decoder's own picture is laid in later by whoever takes the rest, its memory
    // met off the path to the first picture.
    if (WholeLater && WholeRest != nullptr && !Alpha) {
        FWholeLater = true;
        return;
    }
    try {
        Whole->SetPixelFormat(pf32bit);
        if (ManyWriters && FFormat == pf32bit)
            Whole->SetSizeForManyWriters(Width, Height);
        else
            Whole->SetSize(Width, Height);
        FKeepWhole = true;
    } catch (const std::bad_alloc&) {
        // Kept only while memory allows: full resolution decodes again instead.
        Whole->Assign(nullptr);
    }
}

void TBitmapSink::FinishRow()
{
    Byte* row = FCurrent;
    // The order matters: the profile applies to the file's own colours, and the background is
    // already sRGB. With FColourAfter set, the row goes on, and is kept, in the file's colours.
    if (FColour && !FColourAfter)
        FColour->Row(row, FRowWidth);
    if (Alpha && FFormat == pf32bit)
        LayRowOverBackground(row, FRowWidth);
    // RowAddress has already counted this row, hence FNextRow - 1. A pf32bit row that is kept was
    // written in Whole itself and needs no copy.
    if (FKeepWhole && FFormat != pf32bit)
        WidenRow(row, Whole->ScanLine(FNextRow - 1), FRowWidth);
    if (FReducer)
        FReducer->Add(row);
    else
        WidenRow(row, Bitmap->ScanLine(FNextRow - 1), FRowWidth);
}

// The reduced bitmap is pf32bit whatever the rows were, and so is the whole picture.
void TBitmapSink::ConvertAfterReducing()
{
    std::unique_ptr<TColourConversion> wide = std::move(FColour);
    if (FFormat != pf32bit) {
        std::string problem;
        wide = TColourConversion::Create(Profile, pf32bit, Grey, &problem);
        if (!wide)
            throw EInvalidGraphicOperation("The colour profile that converted the rows cannot convert them widened: " +
                                           problem);
    }
    wide->Bitmap(*Bitmap);
    if (!FKeepWhole && !FWholeLater)
        return;
    if (WholeRest != nullptr)
        WholeRest->Colour = std::move(wide);
    else
        wide->Bitmap(*Whole);
}

bool TBitmapSink::TakeRgbRows(const std::uint8_t* Rows, std::ptrdiff_t Stride)
{
    if (!FReducer || FFormat != pf24bit || Alpha || FNextRow != 0 || !Failure.empty())
        return false;
    if (Stop != nullptr && Stop->load(std::memory_order_relaxed)) {
        Refuse(DecodeStopped);
        return true;
    }
    try {
        for (int y = 0; y < FRowCount; ++y) {
            const Byte* row = Rows + std::ptrdiff_t(y) * Stride;
            if (FKeepWhole)
                WidenRgbRow(row, Whole->ScanLine(y), FRowWidth);
            FReducer->Add(row);
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
        Refuse("not enough memory");
    } catch (const std::exception& e) {
        Refuse(e.what());
    }
    FNextRow = FRowCount;
    FRgbTaken = true;
    return true;
}

std::uint8_t* TBitmapSink::Refuse(std::string Why)
{
    // The first reason is kept, as later refusals only follow from it.
    if (Failure.empty())
        Failure = std::move(Why);
    return FSpare.data();
}

const char* const DecodeStopped = "the decode was stopped";

std::uint8_t* TBitmapSink::WholePictureMemory()
{
    if (FFormat != pf32bit || !Failure.empty())
        return nullptr;
    TBitmap* into = !FStreaming ? Bitmap : FKeepWhole ? Whole : nullptr;
    // The caller writes rows Width x 4 bytes apart from row 0 on, so a bitmap with any other
    // stride cannot take them.
    if (into == nullptr || into->Empty() || into->Stride() != into->Width() * 4)
        return nullptr;
    return into->ScanLine(0);
}

std::uint8_t* TBitmapSink::RowAddress(int Y)
{
    if (!Failure.empty())
        return FSpare.data();
    if (Stop != nullptr && Stop->load(std::memory_order_relaxed))
        return Refuse(DecodeStopped);
    if (!FStreaming) {
        if (Y < 0 || Y >= Bitmap->Height())
            return Refuse(Format("Row %d was asked for, outside the %d rows", Y, Bitmap->Height()));
        return Bitmap->ScanLine(Y);
    }
    // The row handed out before is finished once the next one is asked for.
    if (Y != FNextRow || Y >= FRowCount)
        return Refuse(Format("Row %d was asked for while row %d was due", Y, FNextRow));
    try {
        if (Y > 0)
            FinishRow();
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
        return Refuse("not enough memory");
    } catch (const std::exception& e) {
        return Refuse(e.what());
    }
    // Counted only after FinishRow, which finds the previous row through FNextRow - 1.
    ++FNextRow;
    // A 4-byte row kept whole is written where it is kept, and finished there.
    FCurrent = FKeepWhole && FFormat == pf32bit ? Whole->ScanLine(Y) : FRow.data();
    return FCurrent;
}

void TBitmapSink::Fail(const char* Kind) const
{
    if (OutOfMemory)
        throw std::bad_alloc();
    throw EInvalidGraphic(Failure.empty() ? Format("%s decoding stopped", Kind) : Failure);
}

void TBitmapSink::Finish(TPictureScale DecoderRest)
{
    if (!Failure.empty())
        Fail("");
    if (FStreaming) {
        if (!(DecoderRest == FRest))
            throw EInvalidGraphicOperation(Format("The decoder left %d/%d to reduce, not the %d/%d it started with",
                                                  DecoderRest.Numerator, DecoderRest.Denominator, FRest.Numerator,
                                                  FRest.Denominator));
        if (FNextRow != FRowCount)
            throw EInvalidGraphicOperation("The decoder stopped before its last row");
        if (FRgbTaken)
            SwapRedAndBlue(*Bitmap);
        else
            FinishRow();
        if (FColourAfter)
            ConvertAfterReducing();
        if (FWholeLater)
            WholeRest->Pixels = std::move(WholeLater);
        WholeLater = nullptr;
        return;
    }
    WholeLater = nullptr;
    if (FColour)
        FColour->Bitmap(*Bitmap);
    if (Alpha && Bitmap->PixelFormat() == pf32bit)
        LayOverBackground(*Bitmap);
    if (!DecoderRest.Full()) {
        Bitmap->SetPixelFormat(pf32bit);
        if (Whole != nullptr && DecoderRest == Scale && Bitmap->Width() == StoredWidth &&
            Bitmap->Height() == StoredHeight) {
            try {
                Whole->Assign(Bitmap);
            } catch (const std::bad_alloc&) {
                Whole->Assign(nullptr);
            }
        }
        BoxReduce(*Bitmap, DecoderRest);
    }
    if (Wide)
        Bitmap->SetPixelFormat(pf32bit);
}

std::uint8_t* BitmapSinkRow(void* Context, int Y)
{
    auto* sink = static_cast<TBitmapSink*>(Context);
    std::uint8_t* row = sink->RowAddress(Y);
    // RowAddress answers a stop with the spare row, so Stop is read again to give null. After
    // other refusals the decoder keeps writing into the spare row.
    return sink->Stop != nullptr && sink->Stop->load(std::memory_order_relaxed) ? nullptr : row;
}

bool CopyProfile(TBitmapSink* Sink, const std::uint8_t* Data, std::size_t Size)
{
    try {
        // An oversized profile is no failure: Profile is not filled, so the picture goes on
        // without a conversion and the reason is kept for the warning.
        Sink->ProfileProblem = ProfileSizeProblem(Size);
        if (!Sink->ProfileProblem.empty())
            return true;
        Sink->Profile.assign(Data, Data + Size);
        return true;
    } catch (const std::bad_alloc&) {
        Sink->OutOfMemory = true;
        Sink->Failure = "not enough memory";
        return false;
    }
}
