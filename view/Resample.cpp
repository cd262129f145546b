#include "Resample.h"

#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#define REVEAL_VIEW_SSE2 1
#endif

namespace {

inline std::uint16_t MulHigh(unsigned Value, unsigned Weight)
{
    return static_cast<std::uint16_t>((Value * Weight) >> 16);
}

} // namespace

void StoreRow(const Byte* Source, Byte* Target, int Count, bool KeepByte3)
{
    if (!KeepByte3) {
        std::memcpy(Target, Source, size_t(Count) * 4);
        return;
    }
    int i = 0;
#ifdef REVEAL_VIEW_SSE2
    const __m128i mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= Count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + i * 4));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Target + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Target + i * 4),
                         _mm_or_si128(_mm_and_si128(t, mask), _mm_andnot_si128(mask, s)));
    }
#endif
    for (; i < Count; ++i)
        std::memcpy(Target + i * 4, Source + i * 4, 3);
}

TAverageRows::TAverageRows(const TTaps& Columns, int Window)
    : FColumns(Columns)
    , FWindow(Window)
{
    FLeft = Columns.First.front();
    FRight = Columns.First.back() + Columns.Count;
    FSums.resize(size_t(FRight - FLeft) * 4);
    const int n = Columns.Count;
    FPairWeights.resize(size_t(Window / 2) * size_t(n) * 8);
    for (int p = 0; p < Window / 2; ++p)
        for (int t = 0; t < n; ++t)
            for (int lane = 0; lane < 8; ++lane)
                FPairWeights[(size_t(p) * size_t(n) + size_t(t)) * 8 + size_t(lane)] =
                    Columns.Weights[size_t(2 * p + lane / 4) * size_t(n) + size_t(t)];
}

template <int Rows> void TAverageRows::Down(const Byte* const* Sources, const std::uint16_t* Weights)
{
    const int bytes = (FRight - FLeft) * 4;
    const Byte* rows[Rows];
    for (int t = 0; t < Rows; ++t)
        rows[t] = Sources[t] + size_t(FLeft) * 4;
    std::uint16_t* sums = FSums.data();
    int i = 0;
#ifdef REVEAL_VIEW_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        __m128i lo = zero, hi = zero;
        for (int t = 0; t < Rows; ++t) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + i));
            const __m128i w = _mm_set1_epi16(static_cast<short>(Weights[t]));
            // Each byte into the high half of a 16-bit lane: the byte times 256.
            lo = _mm_add_epi16(lo, _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, v), w));
            hi = _mm_add_epi16(hi, _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, v), w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
    }
#endif
    for (; i < bytes; ++i) {
        unsigned sum = 0;
        for (int t = 0; t < Rows; ++t)
            sum += MulHigh(unsigned(rows[t][i]) << 8, Weights[t]);
        sums[i] = static_cast<std::uint16_t>(sum);
    }
}

template <int Taps> void TAverageRows::Across(Byte* Out) const
{
    const std::uint16_t* sums = FSums.data();
    const int* first = FColumns.First.data();
    int x = 0;
#ifdef REVEAL_VIEW_SSE2
    const std::uint16_t* pair = FPairWeights.data();
    const __m128i half = _mm_set1_epi16(128);
    for (; x + 2 <= FWindow; x += 2, pair += Taps * 8) {
        const std::uint16_t* a = sums + size_t(first[x] - FLeft) * 4;
        const std::uint16_t* b = sums + size_t(first[x + 1] - FLeft) * 4;
        __m128i acc = _mm_setzero_si128();
        for (int t = 0; t < Taps; ++t) {
            const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + t * 4)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + t * 4)));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + t * 8));
            acc = _mm_add_epi16(acc, _mm_mulhi_epu16(v, w));
        }
        acc = _mm_srli_epi16(_mm_add_epi16(acc, half), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + x * 4), _mm_packus_epi16(acc, acc));
    }
#endif
    for (; x < FWindow; ++x) {
        const std::uint16_t* s = sums + size_t(first[x] - FLeft) * 4;
        const std::uint16_t* w = &FColumns.Weights[size_t(x) * Taps];
        for (int c = 0; c < 4; ++c) {
            unsigned sum = 0;
            for (int t = 0; t < Taps; ++t)
                sum += MulHigh(s[t * 4 + c], w[t]);
            Out[x * 4 + c] = static_cast<Byte>((sum + 128) >> 8);
        }
    }
}

void TAverageRows::Run(const Byte* const* Rows, const std::uint16_t* Weights, int Count, Byte* Out)
{
    switch (Count) {
    case 1: Down<1>(Rows, Weights); break;
    case 2: Down<2>(Rows, Weights); break;
    case 3: Down<3>(Rows, Weights); break;
    default: Down<4>(Rows, Weights); break;
    }
    switch (FColumns.Count) {
    case 1: Across<1>(Out); break;
    case 2: Across<2>(Out); break;
    case 3: Across<3>(Out); break;
    default: Across<4>(Out); break;
    }
}
