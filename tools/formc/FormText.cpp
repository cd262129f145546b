/*
 * Translates the text in one pass without a syntax tree: a recursive-descent parser moves a single
 * cursor through it and appends each item to the output as soon as it is recognised. Nesting in
 * the text becomes recursion, and lists in the output end with a zero byte. A syntax fault throws
 * with the current line number, and the bytes written so far are dropped with the parser.
 */
#include "FormText.h"

#include "platform/core/FormStream.h"

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <memory>

namespace {

class Writer {
public:
    std::vector<std::uint8_t> Bytes;

    void Byte(std::uint8_t b) { Bytes.push_back(b); }
    void Tag(TValueTag t) { Byte(static_cast<std::uint8_t>(t)); }
    // Low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
    void UInt32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Raw(const std::string& s) { Bytes.insert(Bytes.end(), s.begin(), s.end()); }
    // The length byte caps a name at 255. An empty string would write a lone 0, the same byte that
    // ends a list, but Name never returns one.
    void ShortString(const std::string& s, int line)
    {
        if (s.size() > 255)
            throw FormTextError("line " + std::to_string(line) + ": name longer than 255 bytes");
        Byte(static_cast<std::uint8_t>(s.size()));
        Raw(s);
    }
};

class Parser {
public:
    Parser(const std::string& text, const std::string& baseDir)
        : FText(text)
        , FBaseDir(baseDir)
    {
    }

    // Good for one call only: the cursor is not rewound and the output buffer is moved out.
    std::vector<std::uint8_t> Compile()
    {
        for (char c : FormSignature)
            FOut.Byte(static_cast<std::uint8_t>(c));
        SkipBlank();
        Object();
        SkipBlank();
        if (FPos != FText.size())
            Fail("text after the final 'end'");
        return std::move(FOut.Bytes);
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw FormTextError("line " + std::to_string(FLine) + ": " + what);
    }

    // Newlines are consumed here alone, which keeps FLine in step with FPos. A comment is skipped
    // up to its newline but not past it, so that the next turn counts the line.
    void SkipBlank()
    {
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c == '\n') {
                ++FLine;
                ++FPos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++FPos;
            } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
                while (FPos < FText.size() && FText[FPos] != '\n')
                    ++FPos;
            } else {
                return;
            }
        }
    }

    // The dot makes Picture.Data one name. The cast is there because isalnum is undefined for the
    // negative values that UTF-8 bytes take where char is signed.
    static bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

    std::string Name()
    {
        SkipBlank();
        const size_t start = FPos;
        while (FPos < FText.size() && NameChar(FText[FPos]))
            ++FPos;
        // Reached at the end of the text too, so a missing 'end' stops the loops in Object.
        if (start == FPos)
            Fail("a name was expected");
        return FText.substr(start, FPos - start);
    }

    void Expect(char c)
    {
        SkipBlank();
        if (FPos >= FText.size() || FText[FPos] != c)
            Fail(std::string("'") + c + "' was expected");
        ++FPos;
    }

    bool Peek(char c)
    {
        SkipBlank();
        return FPos < FText.size() && FText[FPos] == c;
    }

    std::string QuotedString()
    {
        Expect('\'');
        std::string s;
        for (;;) {
            if (FPos >= FText.size() || FText[FPos] == '\n')
                Fail("unterminated string");
            const char c = FText[FPos++];
            if (c != '\'') {
                s += c;
            } else if (FPos < FText.size() && FText[FPos] == '\'') {
                s += '\'';
                ++FPos;
            } else {
                return s;
            }
        }
    }

    // Writes class name, object name, properties, 0, children, 0; the class goes first although
    // the text has it second. Properties must all precede the first child: a later one reaches the
    // recursive call, which fails for want of 'object'.
    void Object()
    {
        if (Name() != "object")
            Fail("'object' was expected");
        const std::string name = Name();
        Expect(':');
        const std::string className = Name();
        FOut.ShortString(className, FLine);
        FOut.ShortString(name, FLine);
        std::vector<size_t> children;
        for (;;) {
            // One word of lookahead: position and line are put back together, since Name may have
            // crossed newlines that would otherwise be counted twice.
            const size_t mark = FPos;
            const int markLine = FLine;
            const std::string word = Name();
            if (word == "end" || word == "object") {
                FPos = mark;
                FLine = markLine;
                break;
            }
            FOut.ShortString(word, FLine);
            Expect('=');
            Value();
        }
        FOut.Byte(0);
        for (;;) {
            const size_t mark = FPos;
            const int markLine = FLine;
            const std::string word = Name();
            if (word == "end")
                break;
            FPos = mark;
            FLine = markLine;
            Object();
        }
        FOut.Byte(0);
    }

    void Value()
    {
        SkipBlank();
        if (FPos >= FText.size())
            Fail("a value was expected");
        const char c = FText[FPos];
        if (c == '\'') {
            // The length is judged after conversion: 100 Hangul syllables are 300 bytes in UTF-8
            // but 200 in CP949, so they still fit the one-byte form.
            const std::string s = Utf8ToCp949(QuotedString());
            if (s.size() <= 255) {
                FOut.Tag(TValueTag::String);
                FOut.Byte(static_cast<std::uint8_t>(s.size()));
            } else {
                FOut.Tag(TValueTag::LString);
                FOut.UInt32(static_cast<std::uint32_t>(s.size()));
            }
            FOut.Raw(s);
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            Integer();
        } else if (c == '[') {
            ++FPos;
            FOut.Tag(TValueTag::Set);
            // [a, b] is written as the tag, 1 a, 1 b, 0, and [] as the tag and 0. A comma before
            // the bracket is accepted, because the loop looks for ']' again first.
            while (!Peek(']')) {
                FOut.ShortString(Name(), FLine);
                if (!Peek(']'))
                    Expect(',');
            }
            ++FPos;
            FOut.Byte(0);
        } else {
            const std::string word = Name();
            if (word == "True") {
                FOut.Tag(TValueTag::True);
            } else if (word == "False") {
                FOut.Tag(TValueTag::False);
            } else if (word == "nil") {
                FOut.Tag(TValueTag::Nil);
            } else if (Peek('(')) {
                ++FPos;
                Picture(word, QuotedString());
                Expect(')');
            } else {
                FOut.Tag(TValueTag::Ident);
                FOut.ShortString(word, FLine);
            }
        }
    }

    // Picks the narrowest form that holds the value, in two's complement: 127 becomes 7F, 128
    // becomes 80 00, -129 becomes 7F FF and 40000 becomes 40 9C 00 00.
    void Integer()
    {
        const size_t start = FPos;
        if (FText[FPos] == '-')
            ++FPos;
        while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos])))
            ++FPos;
        long long v = 0;
        try {
            v = std::stoll(FText.substr(start, FPos - start));
        } catch (const std::exception&) {
            Fail("bad integer");
        }
        if (v >= -128 && v <= 127) {
            FOut.Tag(TValueTag::Int8);
            FOut.Byte(static_cast<std::uint8_t>(v));
        } else if (v >= -32768 && v <= 32767) {
            FOut.Tag(TValueTag::Int16);
            const auto bits = static_cast<std::uint16_t>(v);
            FOut.Byte(static_cast<std::uint8_t>(bits));
            FOut.Byte(static_cast<std::uint8_t>(bits >> 8));
        } else if (v >= -2147483648LL && v <= 2147483647LL) {
            FOut.Tag(TValueTag::Int32);
            FOut.UInt32(static_cast<std::uint32_t>(v));
        } else {
            Fail("integer out of 32-bit range");
        }
    }

    // A picture block: class-name length, class name, file length, file bytes.
    void Picture(const std::string& className, const std::string& file)
    {
        const std::string path = !file.empty() && file[0] == '/' ? file : FBaseDir + "/" + file;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            Fail("cannot open picture file " + path);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (className.size() > 255)
            Fail("picture class name too long");
        FOut.Tag(TValueTag::Binary);
        // The size counts what follows it: TJPEGImage with a 1000-byte file gives 1 + 10 + 4 +
        // 1000 = 1015.
        FOut.UInt32(static_cast<std::uint32_t>(1 + className.size() + 4 + bytes.size()));
        FOut.Byte(static_cast<std::uint8_t>(className.size()));
        FOut.Raw(className);
        FOut.UInt32(static_cast<std::uint32_t>(bytes.size()));
        FOut.Raw(bytes);
    }

    // A reference, so the caller's text must outlive the parser; CompileFormText uses its parser
    // up within one expression.
    const std::string& FText;
    std::string FBaseDir;
    size_t FPos = 0;
    int FLine = 1;
    Writer FOut;
};

} // namespace

std::string Utf8ToCp949(const std::string& Text)
{
    iconv_t cd = iconv_open("CP949", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw FormTextError("iconv cannot convert UTF-8 to CP949 on this system");
    std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
    std::string in = Text;
    // CP949 needs at most two bytes for a character, so twice the input is always enough room. The
    // resize below cuts off what iconv left unused: one Hangul syllable gets 10 bytes, leaves 8
    // and returns 2.
    std::string out(Text.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        throw FormTextError("string has a character with no code in CP949: " + Text);
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<std::uint8_t> CompileFormText(const std::string& Text, const std::string& BaseDir)
{
    return Parser(Text, BaseDir).Compile();
}
