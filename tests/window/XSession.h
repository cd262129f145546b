// Runs the real program in a real X server (Xvfb), drives it with xdotool and reads
// back what the window shows: the X server, the program under test and the reference
// decoders, in one include.
#pragma once

#include "XServer.h"

#include "ReferenceDecoders.h"
#include "TestProgram.h"
