#include "HeifBoxes.h"

#include <cstring>

namespace {

// A span of the file, read with bounds checked: any read past the end gives 0 and
// marks the span exhausted.
struct TReader {
    const std::uint8_t* At;
    std::size_t Left;
    bool Failed = false;

    std::uint64_t Take(int Bytes)
    {
        if (Failed || Left < std::size_t(Bytes)) {
            Failed = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < Bytes; ++i)
            value = value << 8 | At[i];
        At += Bytes;
        Left -= std::size_t(Bytes);
        return value;
    }
};

struct TBox {
    char Type[4] = {};
    const std::uint8_t* Start = nullptr;
    TReader Body{nullptr, 0};
};

// The next box of Span, its body as a reader of its own; false at the end or when the
// box does not fit.
bool NextBox(TReader& Span, TBox* Box)
{
    if (Span.Left < 8)
        return false;
    const std::uint8_t* start = Span.At;
    std::uint64_t size = Span.Take(4);
    std::memcpy(Box->Type, Span.At, 4);
    Span.Take(4);
    std::size_t header = 8;
    if (size == 1) {
        size = Span.Take(8);
        header = 16;
    } else if (size == 0) {
        size = Span.Left + 8;
    }
    if (Span.Failed || size < header || size - header > Span.Left)
        return false;
    Box->Start = start;
    Box->Body = TReader{start + header, std::size_t(size - header)};
    Span.At += size - header;
    Span.Left -= std::size_t(size - header);
    return true;
}

bool Is(const TBox& Box, const char* Type)
{
    return std::memcmp(Box.Type, Type, 4) == 0;
}

// The body of the first box of Type in Span; a reader of nothing when there is none.
TReader Child(TReader Span, const char* Type)
{
    TBox box;
    while (NextBox(Span, &box))
        if (Is(box, Type))
            return box.Body;
    return TReader{nullptr, 0};
}

// The "dimg" references from Primary in an iref box's body.
std::size_t CountReferences(TReader Body, std::uint64_t Primary)
{
    const int idBytes = Body.Take(4) >> 24 == 0 ? 2 : 4; // version, flags
    std::size_t count = 0;
    TBox reference;
    while (NextBox(Body, &reference)) {
        const std::uint64_t from = reference.Body.Take(idBytes);
        const std::uint64_t n = reference.Body.Take(2);
        if (!reference.Body.Failed && Is(reference, "dimg") && from == Primary)
            count += std::size_t(n);
    }
    return count;
}

} // namespace

std::size_t CountHeifTiles(const std::uint8_t* Data, std::size_t Size)
{
    TReader file{Data, Size};
    TBox box;
    while (NextBox(file, &box)) {
        if (!Is(box, "meta"))
            continue;
        TReader meta = box.Body;
        meta.Take(4); // version, flags
        std::uint64_t primary = 0;
        TReader iref{nullptr, 0};
        TBox child;
        while (NextBox(meta, &child)) {
            if (Is(child, "pitm")) {
                const int idBytes = child.Body.Take(4) >> 24 == 0 ? 2 : 4;
                primary = child.Body.Take(idBytes);
            } else if (Is(child, "iref")) {
                iref = child.Body;
            }
        }
        return iref.At != nullptr ? CountReferences(iref, primary) : 0;
    }
    return 0;
}

std::vector<THeifColourBox> LargeHeifColourBoxes(const std::uint8_t* Data, std::size_t Size, std::size_t Limit)
{
    std::vector<THeifColourBox> large;
    TReader meta = Child(TReader{Data, Size}, "meta");
    meta.Take(4); // version, flags
    TReader properties = Child(Child(meta, "iprp"), "ipco");
    TBox box;
    while (NextBox(properties, &box))
        if (Is(box, "colr") && box.Body.Left > 4 && box.Body.Left - 4 > Limit)
            large.push_back({std::size_t(box.Start - Data) + 4, box.Body.Left - 4});
    return large;
}

bool HeifCodesGrey(const std::uint8_t* Data, std::size_t Size)
{
    TReader meta = Child(TReader{Data, Size}, "meta");
    meta.Take(4); // version, flags
    TReader properties = Child(Child(meta, "iprp"), "ipco");
    TBox box;
    bool seen = false;
    while (NextBox(properties, &box)) {
        const std::uint8_t* body = box.Body.At;
        if (Is(box, "hvcC") && box.Body.Left > 16) {
            if ((body[16] & 3) != 0) // chroma_format_idc
                return false;
            seen = true;
        } else if (Is(box, "av1C") && box.Body.Left > 2) {
            if ((body[2] & 0x10) == 0) // mono_chrome
                return false;
            seen = true;
        }
    }
    return seen;
}
