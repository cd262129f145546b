// The size limits every picture class checks from its header, before any pixel memory
// is taken: far above any photograph a person would use, far below what would exhaust
// memory.
#pragma once

constexpr int MaxPictureSide = 16384;
constexpr long long MaxPicturePixels = 50LL * 1000 * 1000;

// Raises EInvalidGraphic, naming the size and the limits, for a picture over them.
void CheckPictureSize(int Width, int Height);
