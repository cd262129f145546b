// What the program was asked to do on its command line.
#pragma once

#include <string>

struct TCommandLine {
    enum TAction { caRun, caHelp, caVersion, caUsageError };
    TAction Action = caRun;
    // Both empty: the embedded pictures. Both set: these files instead.
    std::string PictureA, PictureB;
    // For caUsageError: what was wrong, without the program's name.
    std::string Error;
    bool HasPictures() const { return !PictureA.empty(); }
};

// No arguments, or two file names (after an optional "--"), --help or --version;
// anything else is a usage error.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text, ending in a newline.
const char* UsageText();

// What main was given; the main window reads it while it sets up.
extern TCommandLine CommandLine;
