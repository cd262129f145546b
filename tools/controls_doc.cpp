// Writes the controls (app/Controls.cpp) where a reader meets them outside the program:
//   controls_doc man TEMPLATE OUT        the manual page, its CONTROLS section made here
//   controls_doc readme README [--write] checks the README's tables (status 1 and what
//                                        differs), or writes them in place
#include "app/Controls.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

const char* const ManMarker = ".\\\" CONTROLS";
const char* const ReadmeStart = "<!-- controls: made from app/Controls.cpp by controls_doc; do not edit -->";
const char* const ReadmeEnd = "<!-- end of controls -->";

bool ReadText(const std::string& Path, std::string& Text)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Text = text.str();
    return bool(in);
}

bool WriteText(const std::string& Path, const std::string& Text)
{
    std::ofstream out(Path, std::ios::binary);
    out << Text;
    return bool(out.flush());
}

// Words for roff: backquoted text in bold, its dashes minus signs, other characters
// beyond ASCII by their code point; a line never starts with a control character.
std::string Roff(const std::string& Text)
{
    std::string out;
    bool code = false;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        if (c == '`') {
            out += (code = !code) ? "\\fB" : "\\fR";
        } else if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && code) {
            out += "\\-";
        } else if (c >= 0x80) {
            const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            unsigned point = c & (0x3F >> extra);
            for (int k = 0; k < extra && i + 1 < Text.size(); ++k)
                point = point << 6 | (static_cast<unsigned char>(Text[++i]) & 0x3F);
            char name[16];
            std::snprintf(name, sizeof name, "\\[u%04X]", point);
            out += name;
        } else {
            out += char(c);
        }
    }
    return out.size() > 0 && (out[0] == '.' || out[0] == '\'') ? "\\&" + out : out;
}

// The manual's words begin with a capital; its descriptions end in a full stop.
std::string Capital(std::string Text, bool Stop)
{
    if (!Text.empty() && Text[0] >= 'a' && Text[0] <= 'z')
        Text[0] = char(Text[0] - 'a' + 'A');
    return Stop && !Text.empty() && Text.back() != '.' ? Text + '.' : Text;
}

std::string ManSection()
{
    std::string out = ".SH CONTROLS\n";
    for (const TControlGroupText& group : ControlGroups()) {
        if (*group.Lead != '\0')
            out += ".PP\n" + Roff(group.Lead) + "\n";
        for (const TControlEntry& control : Controls())
            if (control.Group == group.Group)
                out += ".TP\n" + Roff(Capital(control.Input, false)) + "\n" + Roff(Capital(control.Does, true)) + "\n";
    }
    return out;
}

std::string ReadmeSection()
{
    std::string out = std::string(ReadmeStart) + "\n";
    for (const TControlGroupText& group : ControlGroups()) {
        // Blank lines around each table: a table ends only at one (or at another block).
        out += '\n';
        if (*group.Lead != '\0')
            out += std::string(group.Lead) + "\n\n";
        out += std::string("| ") + group.InputHeading + " | does |\n|---|---|\n";
        for (const TControlEntry& control : Controls())
            if (control.Group == group.Group)
                out += std::string("| ") + control.Input + " | " + control.Does + " |\n";
    }
    return out + "\n" + ReadmeEnd;
}

int Man(const std::string& Template, const std::string& Out)
{
    std::string text;
    if (!ReadText(Template, text)) {
        std::cerr << "controls_doc: " << Template << ": cannot be read\n";
        return 2;
    }
    const std::size_t at = text.find(std::string("\n") + ManMarker + "\n");
    if (at == std::string::npos) {
        std::cerr << "controls_doc: " << Template << ": has no line " << ManMarker << "\n";
        return 2;
    }
    text.replace(at + 1, std::string(ManMarker).size() + 1, ManSection());
    if (!WriteText(Out, text)) {
        std::cerr << "controls_doc: " << Out << ": cannot be written\n";
        return 2;
    }
    return 0;
}

// The first line where two texts differ, numbered from 1.
std::size_t FirstDifference(const std::string& A, const std::string& B)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < A.size() && i < B.size() && A[i] == B[i]; ++i)
        line += A[i] == '\n';
    return line;
}

std::string Line(const std::string& Text, std::size_t Number)
{
    std::istringstream in(Text);
    std::string line;
    for (std::size_t i = 0; i < Number && std::getline(in, line); ++i) { }
    return line;
}

int Readme(const std::string& Path, bool Write)
{
    std::string text;
    if (!ReadText(Path, text)) {
        std::cerr << "controls_doc: " << Path << ": cannot be read\n";
        return 2;
    }
    const std::size_t start = text.find(ReadmeStart), end = text.find(ReadmeEnd);
    if (start == std::string::npos || end == std::string::npos || end < start) {
        std::cerr << "controls_doc: " << Path << ": has no lines " << ReadmeStart << " ... " << ReadmeEnd << "\n";
        return 2;
    }
    const std::string now = text.substr(start, end + std::string(ReadmeEnd).size() - start), made = ReadmeSection();
    if (now == made)
        return 0;
    if (Write) {
        text.replace(start, now.size(), made);
        return WriteText(Path, text) ? 0 : 2;
    }
    const std::size_t line = FirstDifference(now, made);
    std::cerr << "controls_doc: " << Path << ": the controls differ from app/Controls.cpp at line " << line
              << " of their section:\n  has:    " << Line(now, line) << "\n  should: " << Line(made, line)
              << "\nTo write them from the list: controls_doc readme " << Path << " --write (in the build folder)\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "man" && argc == 4)
        return Man(argv[2], argv[3]);
    if (what == "readme" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "--write")))
        return Readme(argv[2], argc == 4);
    std::cerr << "Usage: controls_doc man TEMPLATE OUT\n   or: controls_doc readme README [--write]\n";
    return 2;
}
