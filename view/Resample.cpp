#include "view/Resample.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define REVEAL_VIEW_SSE2 1
#endif

namespace {

#ifdef REVEAL_VIEW_SSE2
bool HasAVX2()
{
    // Set before other constructors may have run: the processor's model is read first.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
// Read by every render (on its second thread too) and written by tests and benchmarks.
std::atomic<bool> Wide{HasAVX2()};
#else
std::atomic<bool> Wide{false};
#endif

inline std::uint16_t MulHigh(unsigned Value, unsigned Weight)
{
    return static_cast<std::uint16_t>((Value * Weight) >> 16);
}

#ifdef REVEAL_VIEW_SSE2

// Down over 32 bytes at a time; returns where the narrower loops go on.
template <int Rows>
__attribute__((target("avx2"))) int DownAVX2(const Byte* const* rows, const std::uint16_t* weights, int bytes,
                                             const Byte* const* ahead, std::uint16_t* sums)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i w[Rows];
    // In locals, which the stores to sums cannot alias.
    const Byte* r[Rows];
    for (int t = 0; t < Rows; ++t) {
        w[t] = _mm256_set1_epi16(static_cast<short>(weights[t]));
        r[t] = rows[t];
    }
    const Byte *ahead0 = ahead[0], *ahead1 = ahead[1];
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        // Rows further down on their way in while these are summed.
        if (i % 64 == 0) {
            _mm_prefetch(reinterpret_cast<const char*>(ahead0 + i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(ahead1 + i), _MM_HINT_T0);
        }
        __m256i lo = zero, hi = zero;
        // Unrolled, so that the weights and rows stay in registers.
#pragma GCC unroll 4
        for (int t = 0; t < Rows; ++t) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[t] + i));
            lo = _mm256_add_epi16(lo, _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, v), w[t]));
            hi = _mm256_add_epi16(hi, _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, v), w[t]));
        }
        // The unpacking works within each 16-byte half: put the bytes back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return i;
}

// One window pixel's four taps weighed.
__attribute__((target("avx2"))) inline __m256i TapsAVX2(const std::uint16_t* sums, const std::uint16_t* weights)
{
    return _mm256_mulhi_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights)));
}

// Four window pixels' sums, each from one 32-byte load of its four taps (unused taps
// weigh 0), added across the taps and rounded: eight bytes to Out.
__attribute__((target("avx2"))) inline __m128i FourAVX2(const std::uint16_t* sums, const int* at,
                                                        const std::uint16_t* weights)
{
    // Written out, not looped: a loop kept p on the stack.
    const __m256i p[4] = {TapsAVX2(sums + at[0], weights), TapsAVX2(sums + at[1], weights + 16),
                          TapsAVX2(sums + at[2], weights + 32), TapsAVX2(sums + at[3], weights + 48)};
    // Taps 0 + 2 and 1 + 3 of pixels 0 and 1 (then 2 and 3) side by side.
    const __m256i q01 =
        _mm256_add_epi16(_mm256_permute2x128_si256(p[0], p[1], 0x20), _mm256_permute2x128_si256(p[0], p[1], 0x31));
    const __m256i q23 =
        _mm256_add_epi16(_mm256_permute2x128_si256(p[2], p[3], 0x20), _mm256_permute2x128_si256(p[2], p[3], 0x31));
    // Each half's two 8-byte sums added: pixels 0, 2 | 1, 3, then in order.
    const __m256i r = _mm256_add_epi16(_mm256_unpacklo_epi64(q01, q23), _mm256_unpackhi_epi64(q01, q23));
    const __m256i rounded = _mm256_srli_epi16(_mm256_add_epi16(r, _mm256_set1_epi16(128)), 8);
    const __m256i bytes = _mm256_packus_epi16(rounded, rounded);
    // Bytes 0-7 hold pixels 0 and 2, bytes 16-23 pixels 1 and 3.
    return _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

// The window pixels four at a time, with Keep into Out keeping its byte 3; returns where
// the narrower loops go on.
template <bool Keep>
__attribute__((target("avx2"))) int AcrossAVX2(const std::uint16_t* sums, const int* at, const std::uint16_t* weights,
                                               int window, Byte* out)
{
    const __m128i mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 4 <= window; x += 4) {
        __m128i v = FourAVX2(sums, at + x, weights + size_t(x) * 16);
        auto* to = reinterpret_cast<__m128i*>(out + x * 4);
        if (Keep)
            v = _mm_or_si128(_mm_and_si128(_mm_loadu_si128(to), mask), _mm_andnot_si128(mask, v));
        _mm_storeu_si128(to, v);
    }
    return x;
}

#endif

} // namespace

bool WideLoops()
{
    return Wide.load(std::memory_order_relaxed);
}

void UseWideLoops(bool Value)
{
#ifdef REVEAL_VIEW_SSE2
    Wide.store(Value && HasAVX2(), std::memory_order_relaxed);
#else
    (void)Value;
#endif
}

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

TAverageRows::TAverageRows(const TTaps& Columns, int Window, bool Wide)
    : FColumns(Columns)
    , FWindow(Window)
    , FWide(Wide)
{
    FLeft = Columns.First.front();
    FRight = Columns.First.back() + Columns.Count;
    // Room for the wide loop's reading of four taps from a pixel's first.
    FSums.resize(size_t(FRight - FLeft + MaxTaps) * 4);
    const int n = Columns.Count;
    FPairWeights.resize(size_t(Window / 2) * size_t(n) * 8);
    for (int p = 0; p < Window / 2; ++p)
        for (int t = 0; t < n; ++t)
            for (int lane = 0; lane < 8; ++lane)
                FPairWeights[(size_t(p) * size_t(n) + size_t(t)) * 8 + size_t(lane)] =
                    Columns.Weights[size_t(2 * p + lane / 4) * size_t(n) + size_t(t)];
    FAside.resize(size_t(Window) * 4);
    FWideWeights.assign(size_t(Window) * 16, 0);
    FWideAt.resize(size_t(Window));
    for (int x = 0; x < Window; ++x) {
        FWideAt[size_t(x)] = (Columns.First[size_t(x)] - FLeft) * 4;
        for (int t = 0; t < n; ++t)
            for (int lane = 0; lane < 4; ++lane)
                FWideWeights[size_t(x) * 16 + size_t(t) * 4 + size_t(lane)] =
                    Columns.Weights[size_t(x) * size_t(n) + size_t(t)];
    }
}

template <int Rows>
void TAverageRows::Down(const Byte* const* Sources, const std::uint16_t* Weights, const Byte* const* Ahead)
{
    const int bytes = (FRight - FLeft) * 4;
    const Byte* rows[Rows];
    for (int t = 0; t < Rows; ++t)
        rows[t] = Sources[t] + size_t(FLeft) * 4;
    const Byte* ahead[2] = {Ahead[0] + size_t(FLeft) * 4, Ahead[1] + size_t(FLeft) * 4};
    std::uint16_t* sums = FSums.data();
    int i = 0;
#ifdef REVEAL_VIEW_SSE2
    if (FWide)
        i = DownAVX2<Rows>(rows, Weights, bytes, ahead, sums);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        __m128i lo = zero, hi = zero;
#pragma GCC unroll 4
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

template <int Taps> void TAverageRows::Across(int From, Byte* Out) const
{
    const std::uint16_t* sums = FSums.data();
    const int* first = FColumns.First.data();
    int x = From;
#ifdef REVEAL_VIEW_SSE2
    const std::uint16_t* pair = FPairWeights.data() + size_t(x / 2) * Taps * 8;
    const __m128i half = _mm_set1_epi16(128);
    for (; x + 2 <= FWindow; x += 2, pair += Taps * 8) {
        const std::uint16_t* a = sums + size_t(first[x] - FLeft) * 4;
        const std::uint16_t* b = sums + size_t(first[x + 1] - FLeft) * 4;
        __m128i acc = _mm_setzero_si128();
#pragma GCC unroll 4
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

void TAverageRows::Run(const Byte* const* Rows, const std::uint16_t* Weights, int Count, const Byte* const* Ahead,
                       Byte* Out, bool KeepByte3)
{
    switch (Count) {
    case 1: Down<1>(Rows, Weights, Ahead); break;
    case 2: Down<2>(Rows, Weights, Ahead); break;
    case 3: Down<3>(Rows, Weights, Ahead); break;
    default: Down<4>(Rows, Weights, Ahead); break;
    }
    int x = 0;
#ifdef REVEAL_VIEW_SSE2
    if (FWide && FColumns.Count >= 2) {
        const std::uint16_t* sums = FSums.data();
        x = KeepByte3 ? AcrossAVX2<true>(sums, FWideAt.data(), FWideWeights.data(), FWindow, Out)
                      : AcrossAVX2<false>(sums, FWideAt.data(), FWideWeights.data(), FWindow, Out);
    }
#endif
    // The rest: straight in, or aside and merged to keep byte 3.
    Byte* rest = KeepByte3 ? FAside.data() : Out;
    switch (FColumns.Count) {
    case 1: Across<1>(x, rest); break;
    case 2: Across<2>(x, rest); break;
    case 3: Across<3>(x, rest); break;
    default: Across<4>(x, rest); break;
    }
    if (KeepByte3)
        StoreRow(rest + size_t(x) * 4, Out + size_t(x) * 4, FWindow - x, true);
}
