/*
 * Sorts the arguments into an action, an error text or a list of files, and builds the usage text
 * from a template with two placeholders. Parsing is a single pass that ends at the first option it
 * meets, "--" aside; the number of file names is judged once all are collected. Nothing here
 * prints or exits: the caller acts on the result.
 */
#include "CommandLine.h"

#include "Controls.h"

#include "pictures/FormatList.h"

#include <algorithm>
#include <vector>

TCommandLine CommandLine;

namespace {

// The usage text with the formats' names and the controls left to the tables that list
// them.
const char* UsageWithoutTables()
{
    return "Usage: reveal [PICTURE_A PICTURE_B]\n"
           "   or: reveal A1 B1 A2 B2 ...  (many pairs)\n"
           "   or: reveal FOLDER_A FOLDER_B  (pictures paired by name without extension)\n"
           "Shows picture A; a soft brush that follows the pointer lets picture B show\n"
           "through, fading back to A. Without pictures it shows its own two.\n"
           "PICTURE_A and PICTURE_B are {formats} files;\n"
           "B of another size is scaled to cover A and cropped to it. A pair larger than\n"
           "the screen is shown reduced.\n"
           "\n"
           "{controls}"
           "\n"
           "  --help     show this text and end\n"
           "  --version  show the version and end\n"
           "\n"
           "Exit status: 0 closed normally, 1 no display or no window, 2 a fault in the\n"
           "command line or with a picture file.\n";
}

} // namespace

const char* UsageText()
{
    // Built at the first call and kept until the program ends, so the pointer handed out stays
    // valid.
    static const std::string text = [] {
        std::string usage = UsageWithoutTables();
        const std::string formats = "{formats}", controls = "{controls}";
        // Both placeholders must stay in the template: replace throws std::out_of_range when find
        // comes back with npos.
        usage.replace(usage.find(formats), formats.size(), PictureFormatList());
        return usage.replace(usage.find(controls), controls.size(), ControlsHelpText());
    }();
    return text.c_str();
}

TCommandLine ParseCommandLine(int argc, const char* const* argv)
{
    TCommandLine result;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            // The first "--" is dropped and a later one counts as a file name, so "-- -a.png
            // -b.png" gives two files.
            optionsEnded = true;
        } else if (!optionsEnded && argc == 2 && arg == "--help") {
            result.Action = TCommandLine::caHelp;
            return result;
        } else if (!optionsEnded && argc == 2 && arg == "--version") {
            result.Action = TCommandLine::caVersion;
            return result;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            result.Action = TCommandLine::caUsageError;
            // "--help x" arrives here because argc is 3, and is told apart from an option that
            // does not exist.
            result.Error =
                arg == "--help" || arg == "--version" ? arg + " takes nothing else with it" : "unknown option " + arg;
            return result;
        } else {
            // A lone "-" is a file name too, being too short for the option test.
            files.push_back(arg);
        }
    }
    const bool named = std::none_of(files.begin(), files.end(), [](const std::string& f) { return f.empty(); });
    // No files and no "--" pass both branches and leave caRun with empty names; "--" alone is an
    // error with "0 given", three files one with "3 given".
    if (files.size() >= 2 && files.size() % 2 == 0 && named) {
        result.PictureA = files[0];
        result.PictureB = files[1];
        result.Files = files;
    } else if (!files.empty() || optionsEnded) {
        result.Action = TCommandLine::caUsageError;
        result.Error = files.size() >= 2 && files.size() % 2 == 0
                           ? std::string("a file name is empty")
                           : "two pictures are needed, " + std::to_string(files.size()) + " given";
    }
    return result;
}
