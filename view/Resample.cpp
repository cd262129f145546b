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
                                             std::uint16_t* sums)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i w[Rows];
    for (int t = 0; t < Rows; ++t)
        w[t] = _mm256_set1_epi16(static_cast<short>(weights[t]));
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i lo = zero, hi = zero;
        for (int t = 0; t < Rows; ++t) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + i));
            lo = _mm256_add_epi16(lo, _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, v), w[t]));
            hi = _mm256_add_epi16(hi, _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, v), w[t]));
        }
        // The unpacking works within each 16-byte half: put the bytes back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return i;
}

// Two window pixels' sums, taps 0 and 1 (and 2 and 3) loaded 16 bytes at a time.
template <int Taps>
__attribute__((target("avx2"))) inline __m128i PairAVX2(const std::uint16_t* a, const std::uint16_t* b,
                                                        const std::uint16_t* w01, const std::uint16_t* w23)
{
    const __m256i v =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
    __m256i p = _mm256_mulhi_epu16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w01)));
    if (Taps >= 3) {
        // Tap 2 alone (8 bytes) or taps 2 and 3, each pixel's in its own half.
        const __m128i a2 = Taps == 3 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 8))
                                     : _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8));
        const __m128i b2 = Taps == 3 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 8))
                                     : _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8));
        const __m256i v2 = _mm256_inserti128_si256(_mm256_castsi128_si256(a2), b2, 1);
        p = _mm256_add_epi16(p, _mm256_mulhi_epu16(v2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w23))));
    }
    // Each half holds one pixel's two partial sums: add them, then take one from each half.
    p = _mm256_add_epi16(p, _mm256_shuffle_epi32(p, 0x4E));
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, 0x08));
}

// The window pixels four at a time; returns where the narrower loops go on.
template <int Taps>
__attribute__((target("avx2"))) int AcrossAVX2(const std::uint16_t* sums, const int* first, int left,
                                               const std::uint16_t* w01, const std::uint16_t* w23, int window,
                                               Byte* out)
{
    const __m128i half = _mm_set1_epi16(128);
    int x = 0;
    for (; x + 4 <= window; x += 4) {
        const std::uint16_t* p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = sums + size_t(first[x + k] - left) * 4;
        const __m128i ab = PairAVX2<Taps>(p[0], p[1], w01 + x * 8, w23 + x * 8);
        const __m128i cd = PairAVX2<Taps>(p[2], p[3], w01 + x * 8 + 16, w23 + x * 8 + 16);
        const __m128i r0 = _mm_srli_epi16(_mm_add_epi16(ab, half), 8);
        const __m128i r1 = _mm_srli_epi16(_mm_add_epi16(cd, half), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(r0, r1));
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
    FSums.resize(size_t(FRight - FLeft) * 4);
    const int n = Columns.Count;
    FPairWeights.resize(size_t(Window / 2) * size_t(n) * 8);
    for (int p = 0; p < Window / 2; ++p)
        for (int t = 0; t < n; ++t)
            for (int lane = 0; lane < 8; ++lane)
                FPairWeights[(size_t(p) * size_t(n) + size_t(t)) * 8 + size_t(lane)] =
                    Columns.Weights[size_t(2 * p + lane / 4) * size_t(n) + size_t(t)];
    FWideWeights.assign(size_t(Window) * 16, 0);
    for (int x = 0; x < Window; ++x)
        for (int t = 0; t < n; ++t)
            for (int lane = 0; lane < 4; ++lane)
                FWideWeights[size_t(t / 2) * size_t(Window) * 8 + size_t(x) * 8 + size_t(t % 2) * 4 + size_t(lane)] =
                    Columns.Weights[size_t(x) * size_t(n) + size_t(t)];
}

template <int Taps> int TAverageRows::AcrossWide(Byte* Out) const
{
#ifdef REVEAL_VIEW_SSE2
    if (Taps >= 2 && FWide) {
        const std::uint16_t* w01 = FWideWeights.data();
        return AcrossAVX2<Taps>(FSums.data(), FColumns.First.data(), FLeft, w01, w01 + size_t(FWindow) * 8, FWindow,
                                Out);
    }
#endif
    (void)Out;
    return 0;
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
    if (FWide)
        i = DownAVX2<Rows>(rows, Weights, bytes, sums);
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
    int x = AcrossWide<Taps>(Out);
#ifdef REVEAL_VIEW_SSE2
    const std::uint16_t* pair = FPairWeights.data() + size_t(x / 2) * Taps * 8;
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
