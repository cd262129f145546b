// Where the pointer is, in the screen's device pixels, asked of the source a window's pointer state
// names (Pointer.h).
#pragma once

#include "platform/core/SysUtils.h"

struct TFormWindow;

// The pointer in screen pixels as Window's pointer state decides where it is told from;
// without a window, SDL's global position.
TPoint PointerScreenPosition(const TFormWindow* Window);
