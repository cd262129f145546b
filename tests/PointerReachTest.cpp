#include <gtest/gtest.h>

#include "platform/XDisplay.h"

// Where positions outside the window cannot be known, the pointer counts as far away
// once it leaves; the decision from the video driver, the X server and the override.
TEST(PointerReach, OnlyAPlainXServerTellsThePointerOutsideTheWindow)
{
    const struct {
        const char* driver;
        bool xwayland;
        const char* override;
        TPointerReach want;
    } cases[] = {
        {"x11", false, nullptr, prScreen},      {"x11", true, nullptr, prWindow},
        {"wayland", false, nullptr, prWindow},  {"x11", false, "", prScreen},
        {"x11", false, "window", prWindow},     {"x11", true, "screen", prScreen},
        {"wayland", false, "screen", prScreen}, {nullptr, false, nullptr, prScreen},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointerReach(c.driver, c.xwayland, c.override), c.want)
            << (c.driver ? c.driver : "no driver") << (c.xwayland ? " on XWayland" : "") << " override "
            << (c.override ? c.override : "none");
    try {
        PointerReach("x11", false, "everywhere");
        FAIL() << "an unknown value was taken";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "REVEAL_POINTER_REACH is \"everywhere\": \"screen\" or \"window\" was expected");
    }
}
