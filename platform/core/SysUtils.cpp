/*
 * Builds printf-style text and turns code page 949 bytes into UTF-8, keeping no state of its own
 * between calls.
 */
#include "platform/core/SysUtils.h"

#include <cstdarg>
#include <cstdio>
#include <iconv.h>
#include <vector>

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the printing pass needs its own copy. A zero or negative
    // length leaves the text empty.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

std::string AnsiToUtf8(const std::string& Text)
{
    iconv_t cd = iconv_open("UTF-8", "CP949");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return Text;
    std::string in = Text, out(Text.size() * 3 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    // On a bad or cut-off sequence iconv returns with the pointers past what it converted, so the
    // loop resumes there: 'A' then 0xFF leaves 8 of 10 bytes unused, giving "A?".
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        // An invalid byte: show it as '?' and go on after it.
        *outPtr++ = '?';
        --outLeft;
        ++inPtr;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}
