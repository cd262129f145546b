#include "Kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define REVEAL_X86 1
#endif

namespace {

void StampPlain(const std::uint8_t* brush, std::uint8_t* reveal, int count)
{
    for (int i = 0; i < count; ++i) {
        const unsigned sum = unsigned(reveal[i * 4 + 3]) + brush[i * 4];
        reveal[i * 4 + 3] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    }
}

// One pixel; returns whether its mask is still non-zero.
inline bool BlendPixel(const std::uint8_t* a, std::uint8_t* b, std::uint8_t* v)
{
    const unsigned m = b[3];
    const unsigned n = 255 - m;
    v[0] = static_cast<std::uint8_t>((a[0] * n + b[0] * m) >> 8);
    v[1] = static_cast<std::uint8_t>((a[1] * n + b[1] * m) >> 8);
    v[2] = static_cast<std::uint8_t>((a[2] * n + b[2] * m) >> 8);
    b[3] = static_cast<std::uint8_t>(m > FadeStep ? m - FadeStep : 0);
    return b[3] != 0;
}

// The plain loop from pixel Start on, folding into Result.
void BlendTail(const std::uint8_t* a, std::uint8_t* b, std::uint8_t* v, int start, int count, TBlendResult& r)
{
    for (int i = start; i < count; ++i) {
        if (b[i * 4 + 3] == 0)
            continue;
        r.Blended = true;
        if (BlendPixel(a + i * 4, b + i * 4, v + i * 4)) {
            if (r.Last <= r.First)
                r.First = i;
            r.Last = i + 1;
        }
    }
}

TBlendResult BlendPlain(const std::uint8_t* a, std::uint8_t* b, std::uint8_t* v, int count)
{
    TBlendResult r;
    BlendTail(a, b, v, 0, count, r);
    return r;
}

#ifdef REVEAL_X86

void StampSSE2(const std::uint8_t* brush, std::uint8_t* reveal, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i d = _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(brush + i * 4)), 24);
        __m128i* r = reinterpret_cast<__m128i*>(reveal + i * 4);
        _mm_storeu_si128(r, _mm_adds_epu8(_mm_loadu_si128(r), d));
    }
    StampPlain(brush + i * 4, reveal + i * 4, count - i);
}

// Four pixels at once in 16-bit lanes without widening: the even bytes (blue, red)
// and the odd bytes (green, mask) of each pixel make two lanes each. The odd result's
// high lane is not a colour; it lands in the view's byte 3, which nothing reads.
inline __m128i BlendEvenOdd(__m128i a, __m128i b)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i m = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_srli_epi16(b, 8), 0xF5), 0xF5);
    const __m128i n = _mm_sub_epi16(low, m);
    const __m128i even = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, low), n), _mm_mullo_epi16(_mm_and_si128(b, low), m)), 8);
    const __m128i odd =
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(a, 8), n), _mm_mullo_epi16(_mm_srli_epi16(b, 8), m));
    return _mm_or_si128(even, _mm_andnot_si128(low, odd));
}

TBlendResult BlendSSE2(const std::uint8_t* a, std::uint8_t* b, std::uint8_t* v, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i maskBytes = _mm_set1_epi32(int(0xFF000000u));
    const __m128i fade = _mm_set1_epi32(int(FadeStep << 24));
    TBlendResult r;
    int first = -1, last = -1;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* pb = reinterpret_cast<__m128i*>(b + i * 4);
        const __m128i vb = _mm_loadu_si128(pb);
        const __m128i idle = _mm_cmpeq_epi32(_mm_and_si128(vb, maskBytes), zero);
        const int idleBits = _mm_movemask_epi8(idle);
        if (idleBits == 0xFFFF)
            continue;
        // The span kept is where masks were non-zero before this fade: a superset of
        // where they still are, which the next tick trims.
        if (first < 0)
            first = i;
        last = i + 4;
        const __m128i blended = BlendEvenOdd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i * 4)), vb);
        __m128i* pv = reinterpret_cast<__m128i*>(v + i * 4);
        if (idleBits == 0)
            _mm_storeu_si128(pv, blended);
        else // idle pixels keep their view
            _mm_storeu_si128(pv,
                             _mm_or_si128(_mm_and_si128(idle, _mm_loadu_si128(pv)), _mm_andnot_si128(idle, blended)));
        _mm_storeu_si128(pb, _mm_subs_epu8(vb, fade));
    }
    if (first >= 0) {
        r.Blended = true;
        r.First = first;
        r.Last = last;
    }
    TBlendResult tail;
    BlendTail(a, b, v, i, count, tail);
    if (tail.Blended)
        r.Blended = true;
    if (tail.Last > tail.First) {
        if (r.Last <= r.First)
            r.First = tail.First;
        r.Last = tail.Last;
    }
    return r;
}

__attribute__((target("avx2"))) void StampAVX2(const std::uint8_t* brush, std::uint8_t* reveal, int count)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i d = _mm256_slli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(brush + i * 4)), 24);
        __m256i* r = reinterpret_cast<__m256i*>(reveal + i * 4);
        _mm256_storeu_si256(r, _mm256_adds_epu8(_mm256_loadu_si256(r), d));
    }
    // Clean upper halves before the 128-bit code, or every SSE instruction there pays
    // for the mixed state.
    _mm256_zeroupper();
    StampSSE2(brush + i * 4, reveal + i * 4, count - i);
}

// Eight pixels at once in 16-bit lanes without widening: the even bytes (blue, red)
// and the odd bytes (green, mask) of each pixel make two lanes each. The odd result's
// high lane is not a colour; it lands in the view's byte 3, which nothing reads.
__attribute__((target("avx2"))) inline __m256i BlendEvenOdd(__m256i a, __m256i b)
{
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i m = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(_mm256_srli_epi16(b, 8), 0xF5), 0xF5);
    const __m256i n = _mm256_sub_epi16(low, m);
    const __m256i even = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), n),
                                                            _mm256_mullo_epi16(_mm256_and_si256(b, low), m)),
                                           8);
    const __m256i odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), n),
                                         _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), m));
    // odd >> 8 << 8 is odd with its low byte cleared.
    return _mm256_or_si256(even, _mm256_andnot_si256(low, odd));
}

// One chunk of eight pixels, or of the Lanes (1 to 8) first of them at a row's end,
// where masked loads and stores keep the rest of memory untouched.
__attribute__((target("avx2"))) inline void BlendChunkAVX2(const std::uint8_t* a, std::uint8_t* b, std::uint8_t* v,
                                                           int i, int lanes, int& first, int& last)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i maskBytes = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i fade = _mm256_set1_epi32(int(FadeStep << 24));
    const bool whole = lanes == 8;
    const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    auto* pb = reinterpret_cast<__m256i*>(b + i * 4);
    auto* pv = reinterpret_cast<__m256i*>(v + i * 4);
    const auto* pa = reinterpret_cast<const __m256i*>(a + i * 4);
    const __m256i vb = whole ? _mm256_loadu_si256(pb) : _mm256_maskload_epi32(reinterpret_cast<const int*>(pb), in);
    const __m256i idle = _mm256_cmpeq_epi32(_mm256_and_si256(vb, maskBytes), zero);
    const int idleBits = _mm256_movemask_epi8(idle);
    if (idleBits == -1)
        return;
    // The span kept is where masks were non-zero before this fade: a superset of where
    // they still are, which the next tick trims.
    if (first < 0)
        first = i;
    last = i + lanes;
    const __m256i va = whole ? _mm256_loadu_si256(pa) : _mm256_maskload_epi32(reinterpret_cast<const int*>(pa), in);
    const __m256i blended = BlendEvenOdd(va, vb);
    const __m256i faded = _mm256_subs_epu8(vb, fade);
    if (whole) {
        if (idleBits == 0)
            _mm256_storeu_si256(pv, blended);
        else // idle pixels keep their view
            _mm256_storeu_si256(pv, _mm256_or_si256(_mm256_and_si256(idle, _mm256_loadu_si256(pv)),
                                                    _mm256_andnot_si256(idle, blended)));
        _mm256_storeu_si256(pb, faded);
    } else {
        // Only lanes that are in the row and not idle are written.
        _mm256_maskstore_epi32(reinterpret_cast<int*>(pv), _mm256_andnot_si256(idle, in), blended);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(pb), in, faded);
    }
}

__attribute__((target("avx2"))) TBlendResult BlendAVX2(const std::uint8_t* a, std::uint8_t* b, std::uint8_t* v,
                                                       int count)
{
    int first = -1, last = -1;
    int i = 0;
    for (; i + 8 <= count; i += 8)
        BlendChunkAVX2(a, b, v, i, 8, first, last);
    if (i < count)
        BlendChunkAVX2(a, b, v, i, count - i, first, last);
    TBlendResult r;
    if (first >= 0) {
        r.Blended = true;
        r.First = first;
        r.Last = last;
    }
    return r;
}

#endif

const TKernels Plain{"plain", StampPlain, BlendPlain};
#ifdef REVEAL_X86
const TKernels SSE2{"sse2", StampSSE2, BlendSSE2};
const TKernels AVX2{"avx2", StampAVX2, BlendAVX2};
bool HasAVX2()
{
    // Also called from static initialisers, before the runtime has looked at the processor.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

} // namespace

TKernels PlainKernels()
{
    return Plain;
}

TKernels BestKernels()
{
#ifdef REVEAL_X86
    return HasAVX2() ? AVX2 : SSE2;
#else
    return Plain;
#endif
}

int KernelCount()
{
#ifdef REVEAL_X86
    return HasAVX2() ? 3 : 2;
#else
    return 1;
#endif
}

TKernels KernelsAt(int Index)
{
#ifdef REVEAL_X86
    if (Index == 1)
        return SSE2;
    if (Index == 2)
        return AVX2;
#endif
    (void)Index;
    return Plain;
}
