// The tick's inner loops over one row of pf32bit pixels, in a plain version and in
// vector versions; all give byte-identical results.
#pragma once

#include <cstdint>

// How far a mask falls on each tick; the tick's prediction that nothing will change
// counts with the same fall.
constexpr unsigned FadeStep = 10;

// Adds each brush byte 0 to the mask in byte 3 of the matching reveal pixel,
// saturating at 255.
using TStampRow = void (*)(const std::uint8_t* Brush, std::uint8_t* Reveal, int Count);

// For each pixel whose mask m (byte 3 of Reveal) is non-zero: view colour bytes :=
// (A x (255 - m) + B x m) >> 8, then m falls by FadeStep, not below 0. Pixels with m = 0 are
// not written. Returns the first and one-past-last pixel whose mask is still non-zero
// afterwards (a superset is allowed; Last <= First when none), and whether any pixel
// was blended.
struct TBlendResult {
    int First = 0;
    int Last = 0;
    bool Blended = false;
};
using TBlendRow = TBlendResult (*)(const std::uint8_t* Base, std::uint8_t* Reveal, std::uint8_t* View, int Count);

struct TKernels {
    const char* Name;
    TStampRow Stamp;
    TBlendRow Blend;
};

TKernels PlainKernels();
// The best this processor runs: AVX2 when it has it, else SSE2 (always there on
// x86-64), else the plain loops.
TKernels BestKernels();
// Every version this build has, for tests and benchmarks.
int KernelCount();
TKernels KernelsAt(int Index);
