#include "platform/core/Graphics.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

int ScreenBitsPerPixel = 24;

int BytesPerPixel(TPixelFormat Format)
{
    switch (Format) {
    case pf8bit: return 1;
    case pf24bit: return 3;
    case pf32bit: return 4;
    }
    return 4;
}

const char* PixelFormatName(TPixelFormat Format)
{
    switch (Format) {
    case pf8bit: return "pf8bit";
    case pf24bit: return "pf24bit";
    case pf32bit: return "pf32bit";
    }
    return "?";
}

namespace {

// Rows start on 4-byte boundaries, as device-independent bitmaps do.
int StrideFor(int Width, TPixelFormat Format)
{
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 pixels of pf24bit are
    // 15 bytes, and 18 & ~3 gives 16.
    return (Width * BytesPerPixel(Format) + 3) & ~3;
}

// Blue, green, red of pixel X of a row in any format.
void ReadBGR(const TBitmap& Bitmap, const Byte* Row, int X, Byte* BGR)
{
    switch (Bitmap.PixelFormat()) {
    case pf8bit: {
        // The pixel is an index, and the colour is stored in the palette.
        const TPaletteEntry& e = Bitmap.Palette[Row[X]];
        BGR[0] = e.Blue;
        BGR[1] = e.Green;
        BGR[2] = e.Red;
        return;
    }
    case pf24bit: std::memcpy(BGR, Row + X * 3, 3); return;
    // Takes three of the four bytes; the fourth is dropped.
    case pf32bit: std::memcpy(BGR, Row + X * 4, 3); return;
    }
}

} // namespace

// Count pf24bit pixels to pf32bit with byte 3 cleared: each pixel read as four bytes
// (its own three and the next one's first, masked off), but the row's last.
void WidenRow(const Byte* From, Byte* To, int Count)
{
    // Keeps the first three bytes in memory, whatever the machine's byte order.
    static const Byte keep[4] = {0xFF, 0xFF, 0xFF, 0};
    std::uint32_t mask;
    // Copies through memcpy because pixels of three bytes seldom start on a 4-byte boundary, where
    // a direct 32-bit read would need one.
    std::memcpy(&mask, keep, 4);
    int x = 0;
    // Stops before the last pixel, whose four-byte read would pass the end of the pixels. With a
    // Count of 3, the reads cover bytes 0 to 3 and 3 to 6, and the loop below copies bytes 6 to 8.
    for (; x + 1 < Count; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, From + x * 3, 4);
        pixel &= mask;
        std::memcpy(To + x * 4, &pixel, 4);
    }
    for (; x < Count; ++x) {
        std::memcpy(To + x * 4, From + x * 3, 3);
        To[x * 4 + 3] = 0;
    }
}

// Paints straight into the rows of the bitmap that owns it, so the reference lives as long as the
// canvas does. Shapes are clipped to the bitmap first, and painting on pf8bit throws, as there a
// pixel is an index and not a colour. Of a pf32bit pixel only the first three bytes are written.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap& Bitmap)
        : FBitmap(Bitmap)
    {
    }

    void FillRect(const TRect& Rect) override
    {
        const TRect r = Clip(Rect);
        if (r.IsEmpty())
            return;
        // Blue comes first, to match the order of bytes in a row.
        const Byte bgr[3] = {Byte(GetBValue(Brush.Color)), Byte(GetGValue(Brush.Color)), Byte(GetRValue(Brush.Color))};
        for (int y = r.Top; y < r.Bottom; ++y)
            PaintRow(y, r.Left, r.Right, bgr);
    }

    void Ellipse(const TRect& Rect) override
    {
        const std::vector<TSpan> spans = EllipseSpans(Rect);
        if (spans.empty())
            return;
        // Checked before the first row, so a refused ellipse paints nothing.
        CheckDrawable();
        const Byte pen[3] = {Byte(GetBValue(Pen.Color)), Byte(GetGValue(Pen.Color)), Byte(GetRValue(Pen.Color))};
        const Byte fill[3] = {Byte(GetBValue(Brush.Color)), Byte(GetGValue(Brush.Color)), Byte(GetRValue(Brush.Color))};
        const int rows = static_cast<int>(spans.size());
        for (int i = 0; i < rows; ++i) {
            const int y = Rect.Top + i;
            const TSpan& s = spans[static_cast<size_t>(i)];
            if (s.Empty() || y < 0 || y >= FBitmap.Height())
                continue;
            // A pixel is on the outline when a 4-neighbour lies outside the shape: the
            // ends of its span, and whatever the rows above and below do not cover.
            const TSpan above = i > 0 ? spans[static_cast<size_t>(i - 1)] : TSpan{};
            const TSpan below = i + 1 < rows ? spans[static_cast<size_t>(i + 1)] : TSpan{};
            // A pixel is filled only if it lies inside its own span by one pixel on each side and
            // is covered both above and below. In a 4 by 4 ellipse the spans are [1,3), [0,4),
            // [0,4), [1,3): the second row gets innerLeft 1 and innerRight 3, so columns 0 and 3
            // take the pen and 1 and 2 the brush.
            const int innerLeft = Max(s.Left + 1, Max(above.Left, below.Left));
            const int innerRight = Min(s.Right - 1, Min(above.Right, below.Right));
            // Nothing lies inside, as in the top row of that ellipse, where innerLeft is at least
            // 2 and innerRight at most 2: the whole span is outline.
            if (innerLeft >= innerRight) {
                PaintClipped(y, s.Left, s.Right, pen);
                continue;
            }
            PaintClipped(y, s.Left, innerLeft, pen);
            PaintClipped(y, innerLeft, innerRight, fill);
            PaintClipped(y, innerRight, s.Right, pen);
        }
    }

    void Draw(int X, int Y, TBitmap* Source) override
    {
        if (Source == nullptr || Source->Empty())
            return;
        // Clipping in the target's coordinates also keeps the source indexes in range. With X at
        // -5 the loop starts at x = 0 and reads source column 5.
        const TRect r = Clip(Bounds(X, Y, Source->Width(), Source->Height()));
        if (r.IsEmpty())
            return;
        CheckDrawable();
        const int bpp = BytesPerPixel(FBitmap.PixelFormat());
        for (int y = r.Top; y < r.Bottom; ++y) {
            const Byte* from = Source->ScanLine(y - Y);
            Byte* to = FBitmap.ScanLine(y);
            for (int x = r.Left; x < r.Right; ++x)
                ReadBGR(*Source, from, x - X, to + x * bpp);
        }
        // Reported once for the whole block, unlike PaintRow, which reports each row.
        FBitmap.Modified(r.Top, r.Bottom);
    }

private:
    TRect Clip(const TRect& r) const
    {
        // A rectangle wholly outside comes back with its edges crossed, so callers test IsEmpty or
        // compare the edges before painting.
        return {Max(r.Left, 0), Max(r.Top, 0), Min(r.Right, FBitmap.Width()), Min(r.Bottom, FBitmap.Height())};
    }

    void CheckDrawable() const
    {
        if (FBitmap.PixelFormat() == pf8bit)
            throw EInvalidGraphicOperation("Cannot draw on a pf8bit bitmap");
    }

    void PaintClipped(int y, int left, int right, const Byte* bgr)
    {
        left = Max(left, 0);
        right = Min(right, FBitmap.Width());
        if (left < right)
            PaintRow(y, left, right, bgr);
    }

    // The caller has clipped [left, right) and y to the bitmap.
    void PaintRow(int y, int left, int right, const Byte* bgr)
    {
        CheckDrawable();
        const int bpp = BytesPerPixel(FBitmap.PixelFormat());
        Byte* p = FBitmap.ScanLine(y) + left * bpp;
        for (int x = left; x < right; ++x, p += bpp)
            std::memcpy(p, bgr, 3);
        FBitmap.Modified(y, y + 1);
    }

    TBitmap& FBitmap;
};

// Returns one half-open span per row of Rect, the first for Rect.Top, in the same horizontal
// coordinates as Rect and not clipped. Rows that cover no pixel centre keep a default span.
std::vector<TSpan> EllipseSpans(const TRect& Rect)
{
    if (Rect.IsEmpty())
        return {};
    // Doubled coordinates keep everything integral: a pixel centre x + 1/2 becomes
    // X = 2x + 1 - (Left + Right), measured from the centre, against semi-axes A and B.
    const std::int64_t a = Rect.Right - Rect.Left, b = Rect.Bottom - Rect.Top;
    const std::int64_t a2 = a * a, b2 = b * b;
    const std::int64_t sumX = std::int64_t(Rect.Left) + Rect.Right;
    std::vector<TSpan> spans(static_cast<size_t>(b));
    for (std::int64_t row = 0; row < b; ++row) {
        // For a height of 4 the rows give -3, -1, 1 and 3, symmetric about the centre.
        const std::int64_t y = 2 * row + 1 - b;
        // Covered where X^2 b^2 <= a^2 (b^2 - y^2).
        const std::int64_t limit = a2 * (b2 - y * y);
        if (limit < 0)
            continue;
        // The floating-point root is only an estimate. The two loops below move it to the largest
        // x with x * x * b2 <= limit in exact integers, so rounding cannot shift an edge.
        std::int64_t x = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(limit) / b2));
        while (x * x * b2 > limit)
            --x;
        while ((x + 1) * (x + 1) * b2 <= limit)
            ++x;
        // X has the parity of a + 1 (odd for an even width): step down to the nearest one.
        if (((x ^ (a + 1)) & 1) != 0)
            --x;
        // Happens when an even width leaves no centre inside: the top row of an ellipse 2 wide and
        // 8 high has x = 0, which steps down to -1.
        if (x < 0)
            continue;
        // The parity step makes both numerators even, so the halves are exact for negative
        // coordinates too, where division would otherwise round toward zero. The + 1 makes the
        // right end exclusive.
        spans[static_cast<size_t>(row)] = {static_cast<int>((sumX - 1 - x) / 2),
                                           static_cast<int>((sumX - 1 + x) / 2 + 1)};
    }
    return spans;
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::Reallocate(int Width, int Height, TPixelFormat NewFormat, bool FillAtOnce)
{
    if (Width < 0 || Height < 0)
        throw EInvalidGraphicOperation(Format("Invalid bitmap size %d x %d", Width, Height));
    const int stride = StrideFor(Width, NewFormat);
    TPixelMemory bits(static_cast<size_t>(stride) * static_cast<size_t>(Height), FillAtOnce);
    if (NewFormat == FPixelFormat) {
        const int keepRows = Min(Height, FHeight);
        const int keepBytes = Min(stride, FStride);
        for (int y = 0; y < keepRows; ++y)
            std::memcpy(bits.Data() + size_t(y) * size_t(stride), FBits.Data() + size_t(y) * size_t(FStride),
                        size_t(keepBytes));
    }
    FBits.Swap(bits);
    FWidth = Width;
    FHeight = Height;
    FStride = stride;
    FPixelFormat = NewFormat;
    Modified(0, Height);
}

// Keeps a single half-open range of changed rows, empty when its bottom is not below its top.
// Separate changes merge into one range that spans both: [0,2) and [8,9) become [0,9), unchanged
// rows included.
void TBitmap::Modified(int Top, int Bottom)
{
    Top = Max(Top, 0);
    Bottom = Min(Bottom, FHeight);
    if (Top >= Bottom)
        return;
    if (FModifiedBottom <= FModifiedTop) {
        FModifiedTop = Top;
        FModifiedBottom = Bottom;
    } else {
        FModifiedTop = Min(FModifiedTop, Top);
        FModifiedBottom = Max(FModifiedBottom, Bottom);
    }
}

bool TBitmap::ModifiedRows(int* Top, int* Bottom) const
{
    *Top = FModifiedTop;
    *Bottom = FModifiedBottom;
    // Asking does not clear the range.
    return FModifiedBottom > FModifiedTop;
}

void TBitmap::SetWidth(int Value)
{
    Reallocate(Value, FHeight, FPixelFormat);
}
void TBitmap::SetHeight(int Value)
{
    Reallocate(FWidth, Value, FPixelFormat);
}
void TBitmap::SetSize(int Width, int Height)
{
    // Both dimensions change in one reallocation, where SetWidth followed by SetHeight would copy
    // the pixels twice.
    Reallocate(Width, Height, FPixelFormat);
}

void TBitmap::SetSizeForManyWriters(int Width, int Height)
{
    Reallocate(Width, Height, FPixelFormat, false);
}

void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    // Going to indexes would need a palette chosen for the colours, so only an empty bitmap may
    // become pf8bit.
    if (Value == pf8bit && !Empty())
        throw EInvalidGraphicOperation("Cannot convert a bitmap to pf8bit");
    TBitmap source;
    source.FWidth = FWidth;
    source.FHeight = FHeight;
    source.FStride = FStride;
    source.FPixelFormat = FPixelFormat;
    // The old pixels move into a temporary bitmap without being copied. Its size, stride, format
    // and palette must go along, since ScanLine and ReadBGR rely on them.
    source.FBits.Swap(FBits);
    source.Palette = Palette;
    // No rows are left here until Reallocate supplies the new block.
    FHeight = 0;
    Reallocate(source.FWidth, source.FHeight, Value);
    const int bpp = BytesPerPixel(Value);
    // The common widening, a full-size photo's, in a loop the compiler can unroll.
    const bool plainWidening = source.FPixelFormat == pf24bit && Value == pf32bit;
    for (int y = 0; y < FHeight; ++y) {
        const Byte* from = source.ScanLine(y);
        Byte* to = ScanLine(y);
        if (plainWidening)
            WidenRow(from, to, FWidth);
        else
            for (int x = 0; x < FWidth; ++x)
                ReadBGR(source, from, x, to + x * bpp);
    }
}

void TBitmap::ScanLineError(int Row) const
{
    (void)Row;
    throw EInvalidGraphicOperation("Scan line index out of range");
}

Byte* TBitmap::ScanLine(int Row)
{
    if (Row < 0 || Row >= FHeight)
        ScanLineError(Row);
    return FBits.Data() + size_t(Row) * size_t(FStride);
}

const Byte* TBitmap::ScanLine(int Row) const
{
    if (Row < 0 || Row >= FHeight)
        ScanLineError(Row);
    return FBits.Data() + size_t(Row) * size_t(FStride);
}

TCanvas& TBitmap::Canvas()
{
    // Made on first request and kept. It refers to this bitmap object and not to its pixels, so it
    // stays valid when they are reallocated or swapped.
    if (!FCanvas)
        FCanvas = std::make_unique<TBitmapCanvas>(*this);
    return *FCanvas;
}

void TBitmap::Assign(TPersistent* Source)
{
    // The cast gives null both for another class and for a null Source, so the two cases are told
    // apart further down.
    if (auto* other = dynamic_cast<TBitmap*>(Source)) {
        if (other == this)
            return;
        FWidth = other->FWidth;
        FHeight = other->FHeight;
        FStride = other->FStride;
        FPixelFormat = other->FPixelFormat;
        FBits = other->FBits;
        Palette = other->Palette;
        PaletteSize = other->PaletteSize;
        Modified(0, FHeight);
        return;
    }
    // Assigning nothing empties the bitmap but keeps its pixel format.
    if (Source == nullptr) {
        Reallocate(0, 0, FPixelFormat);
        return;
    }
    TGraphic::Assign(Source);
}

// Exchanges pixels, layout and palette without copying the pixel blocks. The canvases stay where
// they are, as each is tied to its own bitmap object, and both bitmaps are marked as changed from
// top to bottom.
void TBitmap::SwapPixels(TBitmap& Other) noexcept
{
    std::swap(FWidth, Other.FWidth);
    std::swap(FHeight, Other.FHeight);
    std::swap(FStride, Other.FStride);
    std::swap(FPixelFormat, Other.FPixelFormat);
    FBits.Swap(Other.FBits);
    std::swap(Palette, Other.Palette);
    std::swap(PaletteSize, Other.PaletteSize);
    Modified(0, FHeight);
    Other.Modified(0, Other.FHeight);
}

void TBitmap::LoadFromBytes(const TBytes&)
{
    throw EInvalidGraphic("Stored bitmap data is not supported");
}

namespace {
struct TFileFormat {
    std::string Extension, Description;
    TGraphicFactory Factory;
};
std::map<std::string, std::vector<TFileFormat>>& FileFormats()
{
    static std::map<std::string, std::vector<TFileFormat>> formats;
    return formats;
}
} // namespace

void RegisterFileFormat(const std::string& Extension, const std::string& Description, const std::string& ClassName,
                        TGraphicFactory Factory)
{
    // Formats are grouped by class, so one class may register several extensions; FindGraphicClass
    // uses the factory registered first. An entry is created only together with its first format,
    // so front() has something to return.
    FileFormats()[ClassName].push_back({Extension, Description, Factory});
}

bool FindGraphicClass(const std::string& ClassName, TGraphicFactory* Factory)
{
    auto found = FileFormats().find(ClassName);
    if (found == FileFormats().end())
        return false;
    *Factory = found->second.front().Factory;
    return true;
}

// The block is a length byte, the class name and then the graphic's own data: for 7 and "TBitmap"
// the data starts at byte 8. The current graphic is replaced only after the new one has been read,
// so a failure on the way leaves the old picture in place.
void TPicture::ReadData(const TBytes& Block)
{
    const std::vector<std::uint8_t>& bytes = *Block;
    if (bytes.empty())
        throw EReadError("Picture data is empty");
    const size_t nameLength = bytes[0];
    // Equality is allowed: the name may end the block, and the graphic then gets empty data.
    if (1 + nameLength > bytes.size())
        throw EReadError(Format("Picture data of %zu bytes is too short for its %zu-character class name", bytes.size(),
                                nameLength));
    const std::string className(bytes.begin() + 1, bytes.begin() + 1 + static_cast<long>(nameLength));
    TGraphicFactory factory = nullptr;
    if (!FindGraphicClass(className, &factory))
        throw EReadError(Format("Unknown picture class %s", className.c_str()));
    auto data =
        std::make_shared<std::vector<std::uint8_t>>(bytes.begin() + 1 + static_cast<long>(nameLength), bytes.end());
    std::unique_ptr<TGraphic> graphic = factory();
    graphic->ReadData(data);
    FGraphic = std::move(graphic);
}

void TPicture::AssignTo(TPersistent* Dest)
{
    // A picture hands its graphic to a destination of the same class.
    if (FGraphic && std::strcmp(FGraphic->ClassName(), Dest->ClassName()) == 0) {
        // The destination is only lent the graphic; the picture goes on owning it.
        Dest->Assign(FGraphic.get());
        return;
    }
    TPersistent::AssignTo(Dest);
}
