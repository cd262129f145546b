/*
 * Turns arbitrary bytes into valid UTF-8 and, for an error box, into lines of limited length. Both
 * public functions first split their input into characters, so replacing bad bytes and shortening
 * work on whole characters and cannot cut a sequence in two. BoxText treats each line on its own,
 * while ValidUtf8 takes the text whole and shortens nothing.
 */
#include "BoxText.h"

#include <cstdint>
#include <vector>

namespace {

// The length of the valid UTF-8 sequence at Text[At], 0 when there is none.
std::size_t SequenceLength(const std::string& Text, std::size_t At)
{
    const auto byte = [&](std::size_t I) { return static_cast<std::uint8_t>(Text[I]); };
    const std::uint8_t first = byte(At);
    if (first < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (first >= 0xC2 && first <= 0xDF)
        length = 2, least = 0x80;
    else if (first >= 0xE0 && first <= 0xEF)
        length = 3, least = 0x800;
    else if (first >= 0xF0 && first <= 0xF4)
        length = 4, least = 0x10000;
    else
        return 0;
    // Checked before the loop below, so a sequence cut off by the end of the text is refused
    // without reading past it.
    if (At + length > Text.size())
        return 0;
    // The mask keeps the lead byte's payload bits: for E2 82 AC it is 0x0F, so code goes 2, 0x82,
    // 0x20AC.
    std::uint32_t code = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(At + i) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(At + i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no characters.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

// Line's characters, each a valid sequence or U+FFFD for a byte that is none.
std::vector<std::string> Characters(const std::string& Line)
{
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < Line.size();) {
        const std::size_t length = SequenceLength(Line, at);
        characters.push_back(length == 0 ? std::string("\xEF\xBF\xBD") : Line.substr(at, length));
        // After a bad byte only that byte is skipped, so a valid character right behind it is
        // still found.
        at += length == 0 ? 1 : length;
    }
    return characters;
}

std::string BoxLine(const std::string& Line)
{
    const std::vector<std::string> characters = Characters(Line);
    const std::size_t count = characters.size();
    // A limit of 100 gives 40 and 59, leaving one place for the ellipsis; of 101 characters, those
    // at 40 and 41 are dropped.
    const std::size_t head = MaxBoxLine * 2 / 5, tail = MaxBoxLine - head - 1;
    std::string result;
    for (std::size_t i = 0; i < count; ++i) {
        if (count > std::size_t(MaxBoxLine) && i == head)
            result += "\xE2\x80\xA6"; // an ellipsis
        if (count <= std::size_t(MaxBoxLine) || i < head || i >= count - tail)
            result += characters[i];
    }
    return result;
}

} // namespace

std::string BoxText(const std::string& Text)
{
    std::string result;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = Text.find('\n', start);
        // Text that ends in a newline yields a last, empty line here, which keeps that newline.
        result += BoxLine(Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return result;
        result += '\n';
        start = end + 1;
    }
}

std::string ValidUtf8(const std::string& Text)
{
    std::string result;
    for (const std::string& character : Characters(Text))
        result += character;
    return result;
}
