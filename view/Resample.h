// The row loops of the view's rendering: storing a row with or without the mask byte,
// and area averaging one window row from a few source rows. SSE2 on x86-64, plain
// loops elsewhere, with byte-identical results.
#pragma once

#include "platform/core/Classes.h"

#include <cstdint>
#include <vector>

// Weights are in 1/65536ths and sum to 65535 (so that a single whole tap still fits 16
// bits): a product v x w is taken as (v x w) >> 16, as the vector unit's high multiply
// does.
constexpr int WeightTotal = 65535;

// The most source pixels a window pixel's footprint reaches along an axis.
constexpr int MaxTaps = 4;

// For each window pixel along an axis, the first source pixel and Count weights.
struct TTaps {
    int Count = 0;
    std::vector<int> First;
    std::vector<std::uint16_t> Weights; // Count per window pixel
};

// Count pf32bit pixels from Source to Target; with KeepByte3, Target's byte 3 stays.
void StoreRow(const Byte* Source, Byte* Target, int Count, bool KeepByte3);

// Whether renders use the AVX2 loops (on a processor that has AVX2, unless told not to);
// the results are the same either way. For tests and benchmarks; safe to switch while a
// render runs on another thread, which keeps the choice it started with.
bool WideLoops();
void UseWideLoops(bool Value);

// Averages window rows: each source row is weighted down the column first (into 16-bit
// sums in 1/256ths of a level, over the columns the window's taps reach), then each
// window pixel across from its column taps, rounded to nearest.
class TAverageRows {
public:
    // Wide: whether the AVX2 loops run (WideLoops() where the processor has them).
    TAverageRows(const TTaps& Columns, int Window, bool Wide);
    // Rows: Count source rows, each weighted by Weights; Out: the window row, its byte 3
    // kept with KeepByte3. Ahead: two rows further down, asked of the memory early for
    // the window rows to come (only their addresses are used: a prefetch reads nothing).
    void Run(const Byte* const* Rows, const std::uint16_t* Weights, int Count, const Byte* const* Ahead, Byte* Out,
             bool KeepByte3);

private:
    template <int Rows> void Down(const Byte* const* Sources, const std::uint16_t* Weights, const Byte* const* Ahead);
    // Window pixels From on into Out.
    template <int Taps> void Across(int From, Byte* Out) const;

    const TTaps& FColumns;
    int FWindow, FLeft, FRight; // the source columns reached: [FLeft, FRight)
    bool FWide;
    std::vector<std::uint16_t> FSums;
    std::vector<Byte> FAside; // a window row, for the narrow loops when byte 3 is kept
    // Each pair of window pixels' weights for each tap, as the vector unit takes them:
    // four lanes of the first pixel's weight, four of the second's.
    std::vector<std::uint16_t> FPairWeights;
    // For the AVX2 loop: each window pixel's weights for taps 0 to 3 (four lanes each, 0
    // for taps it has not), and where its first tap's sums are in FSums.
    std::vector<std::uint16_t> FWideWeights;
    std::vector<int> FWideAt;
};
