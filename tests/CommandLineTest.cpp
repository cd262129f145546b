// What the command line asks for: a table of argument lists and their outcome.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CommandLine, EachArgumentListHasOneOutcome)
{
    struct Case {
        std::vector<const char*> args; // after the program's name
        TCommandLine::TAction action;
        // Both names stay empty for help, version and usage errors, even when some were given:
        // one.jpg alone is not kept as A.
        const char* a;
        const char* b;
        const char* error;
    };
    // No arguments at all is a run without pictures, yet a lone -- is an error. Names must come in
    // pairs, so 4 pass and 5 fail, and an empty name is refused even in a later pair.
    const Case cases[] = {
        {{}, TCommandLine::caRun, "", "", ""},
        {{"day.jpg", "night.png"}, TCommandLine::caRun, "day.jpg", "night.png", ""},
        {{"--", "-day.jpg", "night.png"}, TCommandLine::caRun, "-day.jpg", "night.png", ""},
        {{"-", "night.png"}, TCommandLine::caRun, "-", "night.png", ""}, // a file named "-"
        {{"--help"}, TCommandLine::caHelp, "", "", ""},
        {{"--version"}, TCommandLine::caVersion, "", "", ""},
        {{"one.jpg"}, TCommandLine::caUsageError, "", "", "two pictures are needed, 1 given"},
        {{"a", "b", "c"}, TCommandLine::caUsageError, "", "", "two pictures are needed, 3 given"},
        {{"--"}, TCommandLine::caUsageError, "", "", "two pictures are needed, 0 given"},
        // Many pairs: the first is A and B.
        {{"a1", "b1", "a2", "b2"}, TCommandLine::caRun, "a1", "b1", ""},
        {{"a1", "b1", "a2", "b2", "a3"}, TCommandLine::caUsageError, "", "", "two pictures are needed, 5 given"},
        {{"a1", "b1", "a2", ""}, TCommandLine::caUsageError, "", "", "a file name is empty"},
        {{"-v"}, TCommandLine::caUsageError, "", "", "unknown option -v"},
        {{"a.jpg", "--frobnicate", "b.jpg"}, TCommandLine::caUsageError, "", "", "unknown option --frobnicate"},
        {{"--help", "a.jpg"}, TCommandLine::caUsageError, "", "", "--help takes nothing else with it"},
        {{"", "b.jpg"}, TCommandLine::caUsageError, "", "", "a file name is empty"},
    };
    for (const Case& c : cases) {
        // The program's name comes first, as in main, so two pictures make a count of 3. No null
        // pointer closes this list: the count alone marks its end.
        std::vector<const char*> argv{"reveal"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TCommandLine got = ParseCommandLine(int(argv.size()), argv.data());
        // An empty row has no args[0] to read. The trace shows just the first argument, so the
        // three a1 rows carry the same label.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(got.Action, c.action);
        EXPECT_EQ(got.PictureA, c.a);
        EXPECT_EQ(got.PictureB, c.b);
        EXPECT_EQ(got.Error, c.error);
    }
}
