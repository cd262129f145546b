// The one list of the program's controls: every key, mouse action and way in, in words
// for a reader. The usage text is made from it; at build time tools/controls_doc makes
// the manual page's CONTROLS section from it and holds the README's tables to it.
#pragma once

#include "platform/core/SysUtils.h"

#include <string>
#include <vector>

// When a control acts.
enum TControlGroup {
    cgAlways,     // in the window, whatever it shows
    cgLookCloser, // with a pair of files shown
    cgOtherPairs, // other pictures without a restart
};

struct TControlGroupText {
    TControlGroup Group;
    // What the README and the manual page say before the group's rows (may be empty),
    // and the heading of the README's first column.
    const char* Lead;
    const char* InputHeading;
    // The usage text's line before the group's rows.
    const char* HelpLead;
};

// One input. Text between backquotes is typed as written: a key's legend or a command.
struct TControlEntry {
    TControlGroup Group;
    const char* Input;
    const char* Does;
    // The usage text's shorter row; Help null: not in the usage text.
    const char* Help;
    const char* HelpDoes;
    // The key codes this row names; the tests hold them to what the keys do.
    std::vector<Word> Keys;
};

const std::vector<TControlGroupText>& ControlGroups();
const std::vector<TControlEntry>& Controls();

// The rows with Help under their groups' leads, as the usage text shows them.
std::string ControlsHelpText();
