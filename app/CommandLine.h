// What the program was asked to do on its command line.
#pragma once

#include <string>
#include <vector>

struct TCommandLine {
    enum TAction { caRun, caHelp, caVersion, caUsageError };
    TAction Action = caRun;
    // Both empty: the embedded pictures. Both set: these files instead (the first pair).
    std::string PictureA, PictureB;
    // Every file given, an even number: pairs two by two, or two folders.
    std::vector<std::string> Files;
    // For caUsageError: what was wrong, without the program's name.
    std::string Error;
    bool HasPictures() const { return !PictureA.empty(); }
};

// No arguments, or an even number of file names (after an optional "--"), --help or
// --version; anything else is a usage error.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text, ending in a newline.
const char* UsageText();

// What main was given; the main window reads it while it sets up.
extern TCommandLine CommandLine;
