/*
 * Adds one block of 16-bit samples to another under a gain that is either constant or ramped.
 * Where SSE2 is available, Add8 takes whole groups of eight and the scalar loop carries on from
 * the same index for the remainder; otherwise the scalar loop does the whole block.
 */
#include "audio/Audio_SyncMix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int16_t Clamped(float v) {
    int32_t i = static_cast<int32_t>(v);
    i = i > 32767 ? 32767 : i;
    i = i < -32767 ? -32767 : i;
    return static_cast<int16_t>(i);
}

#if defined(__SSE2__)
// Eight samples at a time: widened to 32 bits, to floats, out + in x gain (the same two
// roundings as the scalar code), truncated, packed with saturation and floored at -32767.
inline void Add8(int16_t* out, const int16_t* in, __m128 gainLo, __m128 gainHi) {
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Pairing a sample with itself puts it in the upper half of a 32-bit lane, and the arithmetic
    // shift brings it down with its sign.
    const __m128 oLo = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(o, o), 16));
    const __m128 oHi = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(o, o), 16));
    const __m128 sLo = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16));
    const __m128 sHi = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16));
    const __m128i lo = _mm_cvttps_epi32(_mm_add_ps(oLo, _mm_mul_ps(sLo, gainLo)));
    const __m128i hi = _mm_cvttps_epi32(_mm_add_ps(oHi, _mm_mul_ps(sHi, gainHi)));
    const __m128i packed = _mm_max_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(-32767));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}
#endif

}  // namespace

void SyncMix_Add(int16_t* out, const int16_t* in, int32_t n, float start, float end) {
    int32_t i = 0;
    if (start == end) {
#if defined(__SSE2__)
        const __m128 g = _mm_set1_ps(start);
        for (; i + 8 <= n; i += 8) Add8(out + i, in + i, g, g);
#endif
        for (; i < n; ++i) out[i] = Clamped(static_cast<float>(out[i]) + static_cast<float>(in[i]) * start);
        return;
    }
    // The ramp stops one step short of end: with n = 4 from 0 to 1 the gains are 0, 0.25, 0.5 and
    // 0.75. An n of 0 enters no loop, so nothing is divided by it.
    const float span = end - start;
    const float count = static_cast<float>(n);
#if defined(__SSE2__)
    const __m128 vStart = _mm_set1_ps(start), vSpan = _mm_set1_ps(span), vCount = _mm_set1_ps(count);
    const __m128 steps = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f), four = _mm_set1_ps(4.0f);
    for (; i + 8 <= n; i += 8) {
        // i below 2^24: every index is exact as a float.
        const __m128 at = _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), steps);
        const __m128 gLo = _mm_add_ps(vStart, _mm_mul_ps(_mm_div_ps(at, vCount), vSpan));
        const __m128 gHi = _mm_add_ps(vStart, _mm_mul_ps(_mm_div_ps(_mm_add_ps(at, four), vCount), vSpan));
        Add8(out + i, in + i, gLo, gHi);
    }
#endif
    for (; i < n; ++i) {
        const float gain = start + (static_cast<float>(i) / count) * span;
        out[i] = Clamped(static_cast<float>(out[i]) + static_cast<float>(in[i]) * gain);
    }
}
