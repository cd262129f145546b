// The controls, written once. The README, the manual page and the usage text are made
// from these rows, so a key added here is documented everywhere; a key handled in the
// code but missing here fails the tests.
#include "Controls.h"

#include <algorithm>

// The key codes only.
#include "platform/window/Forms.h"

namespace {

// The virtual-key numbers for the one row below that names these four keys in its Keys.
constexpr Word PageUp = 33, PageDown = 34, End = 35, Home = 36;

} // namespace

// The order of these rows is the order of the groups in the usage text, since ControlsHelpText
// walks this table in its outer loop. A new TControlGroup value needs a row here as well: without
// one its controls are left out of the usage text, with no error to show it.
const std::vector<TControlGroupText>& ControlGroups()
{
    // A static inside the function is built at the first call, so a caller never meets an empty
    // table, whatever the order in which the program's files are initialised.
    static const std::vector<TControlGroupText> groups = {
        {cgAlways, "", "what", "In the window:"},
        {cgLookCloser,
         "With pictures of your own you can also look closer, both pictures locked together "
         "(while it shows its own two, these keys and the wheel do nothing):",
         "input", "With pictures of your own, to look closer (both locked together):"},
        {cgOtherPairs, "Other pictures come in without a restart:", "way in", "Other pictures, without a restart:"},
    };
    return groups;
}

// Within a group, the order of the rows is the order in the usage text. The fields are filled by
// position and four of them are plain strings, so two given in the wrong order still compile. A
// row with Help must have HelpDoes too, because ControlsHelpText joins it to a std::string, which
// must not be given a null pointer.
const std::vector<TControlEntry>& Controls()
{
    // One short text may speak for several rows: the wheel's Help names + and - as well, so the
    // row that carries their key codes has a null Help, and the row for dropping two files also
    // tells what one file does. When such a row changes, its short text elsewhere has to follow.
    // Letters and digits are given as their characters, keypad digits as an offset from
    // VK_NUMPAD0; rows for the mouse, signals, commands and saves have no key codes.
    static const std::vector<TControlEntry> controls = {
        {cgAlways,
         "move the pointer over the window",
         "picture B shows through the brush, softly towards its rim",
         nullptr,
         nullptr,
         {}},
        {cgAlways, "leave it resting", "the core shows B fully; the rim stays soft", nullptr, nullptr, {}},
        {cgAlways,
         "move on",
         "the revealed area fades back to picture A within about a quarter of a second (26 ticks)",
         nullptr,
         nullptr,
         {}},
        {cgAlways,
         "release F12 (with or without Shift, Ctrl, Alt)",
         "ends the program",
         "F12",
         "released: ends the program, as closing the window does",
         {VK_F12}},
        {cgAlways,
         "close box, Alt+F4, window manager's close",
         "end the program the same way",
         nullptr,
         nullptr,
         {VK_F4}},
        {cgAlways,
         "SIGINT (Ctrl+C in its terminal), SIGTERM, SIGHUP",
         "end it the same way too, with status 0; an error box that is up closes, and the program ends with the "
         "status that box would have led to; while the picture files are still being read or decoded, it ends at "
         "once (status 0, no box, no line)",
         nullptr,
         nullptr,
         {}},

        {cgLookCloser,
         "wheel",
         "one step per notch about the pointer: in when turned away from you, out towards you; the picture point "
         "under the pointer stays under it. Steps are 2^(1/4) apart, so 1:1, 2:1 and 4:1 are met exactly; from the "
         "fitted view up to 32:1",
         "wheel, + -",
         "zoom a step in or out about the pointer (= and keypad + - too)",
         {}},
        {cgLookCloser,
         "`+` or `=`, keypad `+`; `-`, keypad `-`",
         "one step in or out, about the pointer when it is over the window, else about the centre",
         nullptr,
         nullptr,
         {VK_OEM_PLUS, VK_ADD, VK_OEM_MINUS, VK_SUBTRACT}},
        {cgLookCloser,
         "`1`, keypad `1`",
         "1:1, one picture pixel per screen pixel, about the pointer (or the centre)",
         "1",
         "one picture pixel per screen pixel, about the pointer",
         {'1', VK_NUMPAD0 + 1}},
        {cgLookCloser, "`0`, keypad `0`", "back to the fitted view", "0", "back to the fitted view", {'0', VK_NUMPAD0}},
        {cgLookCloser,
         "drag with the left button",
         "pan: the picture follows the pointer, even when the drag leaves the window",
         "drag",
         "pan with the left button held",
         {}},
        {cgLookCloser,
         "arrow keys",
         "pan by an eighth of the window (\u2192 shows more of the right); with Shift, by one picture pixel",
         "arrows",
         "pan an eighth of the window; with Shift, one picture pixel",
         {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN}},
        {cgLookCloser,
         "hold Space",
         "the picture under the brush alone (B; A once swapped), at the same view, its pixels exactly, until Space "
         "is released; the reveal fades on underneath",
         "Space",
         "held: the picture under the brush alone",
         {VK_SPACE}},
        {cgLookCloser,
         "`S` (with or without Shift, Ctrl or Alt)",
         "swap: B becomes the picture shown and A shows under the brush; again to swap back. The title names the two "
         "files in their roles, e.g. `before.jpg \u27F7 after.jpg \u2014 fit \u2014 reveal`",
         "S",
         "swap: B shown, A under the brush",
         {'S'}},

        {cgOtherPairs, "`reveal A1 B1 A2 B2 ...`", "many pairs, taken two by two", nullptr, nullptr, {}},
        {cgOtherPairs,
         "`reveal FOLDER_A FOLDER_B`",
         "the two folders' pictures paired by name without extension (`x.tif` meets `x.jpg`); what has no partner "
         "is listed on stderr",
         nullptr,
         nullptr,
         {}},
        {cgOtherPairs,
         "PageDown, PageUp, Home, End",
         "with many pairs: the next, previous, first or last pair, the next decoded ahead while memory allows; the "
         "title says which, `3/14 \u2014 before.jpg \u27F7 after.jpg \u2014 fit \u2014 reveal`. The view is kept for a "
         "pair "
         "of the same size; another is fitted. A pair that cannot be opened says why in the title",
         "PageDown PageUp Home End",
         "the next, previous, first or last pair",
         {PageDown, PageUp, Home, End}},
        {cgOtherPairs,
         "save a file shown again",
         "it is read again in the background and shown at the same zoom and place (fitted again if its size "
         "changed), in place or renamed over by the editor; a burst of saves is read once; a file caught "
         "half-written keeps the picture shown, with one line on stderr, and the next save tries again",
         "a save",
         "a file shown, saved again, shows again at the same view",
         {}},
        {cgOtherPairs,
         "drop two files on the window",
         "they open as the pair, in the order dropped, also when it shows its own two",
         "a drop",
         "of two files: the new pair; of one: the picture under the brush",
         {}},
        {cgOtherPairs,
         "drop one file on the window",
         "it replaces the picture under the brush (B; A once swapped); with its own two shown, it is refused. A "
         "file that cannot be opened is refused in an error box, and the pair stays",
         nullptr,
         nullptr,
         {}},
    };
    // The caller gets a reference to the table itself, which lives until the program ends, so
    // pointers to its rows and texts may be kept.
    return controls;
}

// Goes through the whole list of controls once for each group, so a row still lands under its own
// lead if it stands among another group's rows. The result goes in place of {controls} in the
// usage text.
std::string ControlsHelpText()
{
    std::string text;
    for (const TControlGroupText& group : ControlGroups()) {
        // The lead is written before any row is looked at, so a group whose rows all have a null
        // Help would still show its heading, with nothing below it.
        text += group.HelpLead;
        text += '\n';
        for (const TControlEntry& control : Controls()) {
            // The null test has to come before Help is made into a string below.
            if (control.Group != group.Group || control.Help == nullptr)
                continue;
            // A copy, as it is padded next and the table is constant. "F12" has 3 characters, so
            // max(5, 11) pads it to 11; "wheel, + -" has 10 and becomes 12, one column further
            // right than the short ones; "PageDown PageUp Home End" has 24 and becomes 26. The
            // padding counts bytes, so a Help with characters outside ASCII would come out short
            // on the screen.
            std::string input = control.Help;
            // The usual column; a longer name keeps two spaces before its words.
            input.resize(std::max<std::size_t>(input.size() + 2, 11), ' ');
            // With the two leading spaces the words start after 13 columns, the same as those of
            // --help and --version in the usage template; a change to the width here needs the
            // same change there.
            text += "  " + input + control.HelpDoes + '\n';
        }
    }
    // Ends in a newline after the last row; the template adds one more, which makes the blank line
    // before the options.
    return text;
}
