// The list of picture formats this program reads. Adding a format touches this list
// and the format's own class, nothing else.
#pragma once

// Registers every picture class this program reads, in the order their names are
// listed in messages.
void RegisterPictureClasses();
