// Exceptions, geometry and small helpers shared by every part of the program.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

using Word = std::uint16_t;
using Byte = std::uint8_t;

// Formats like printf; used for every message that carries a value.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Code page 949 text (the stored captions) as UTF-8; bytes that do not convert are
// replaced by '?'.
std::string AnsiToUtf8(const std::string& Text);

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message)
        : std::runtime_error(message)
    {
    }
    std::string Message() const { return what(); }
};

class EConvertError : public Exception {
    using Exception::Exception;
};
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
class EJPEG : public EInvalidGraphic {
    using EInvalidGraphic::EInvalidGraphic;
};
class EInvalidGraphicOperation : public Exception {
    using Exception::Exception;
};
class EReadError : public Exception {
    using Exception::Exception;
};
class EResNotFound : public Exception {
    using Exception::Exception;
};
// A call into the windowing system failed; the message says which call and why.
class EWin32Error : public Exception {
    using Exception::Exception;
};

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint& o) const { return X == o.X && Y == o.Y; }
};

// Right and Bottom are exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect& o) const
    {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
};

inline TPoint Point(int X, int Y)
{
    return {X, Y};
}
inline TRect Rect(int Left, int Top, int Right, int Bottom)
{
    return {Left, Top, Right, Bottom};
}
inline TRect Bounds(int Left, int Top, int Width, int Height)
{
    return {Left, Top, Left + Width, Top + Height};
}
inline int Min(int a, int b)
{
    return a < b ? a : b;
}
inline int Max(int a, int b)
{
    return a > b ? a : b;
}
