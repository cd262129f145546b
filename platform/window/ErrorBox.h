// Error boxes, shown by a small process of their own: forked before SDL starts, it has
// an SDL of its own and shares no display connection with the program, so a signal can
// end it, and with it the box on screen, while the program goes on to end.
#pragma once

#include <string>

// Forks the box process. Call before SDL starts and before any other thread.
void StartErrorBoxes();

// Shows a modal error box through SDL's video driver Driver and waits until it is
// dismissed, or closed by CloseErrorBoxes. False, with the reason in Error, when no box
// could be shown. Once boxes are closed, returns at once.
bool ShowErrorBox(const std::string& Driver, const std::string& Title, const std::string& Message, std::string* Error);

// Ends the box process: the box on screen closes and no further box shows. Safe from
// any thread.
void CloseErrorBoxes();
