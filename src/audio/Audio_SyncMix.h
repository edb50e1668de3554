// The sync group's mixing step: one layer's decoded 16-bit samples added into the block being
// mixed, with the layer's gain ramped linearly across them.
#pragma once

#include <cstdint>

// out[i] += in[i] x gain(i), where gain(i) = start + (i / n) x (end - start) (just `start` when
// both are equal), computed in single precision, truncated toward zero and clamped to
// -32767 .. 32767. The result is the same to the bit whichever instructions compute it.
void SyncMix_Add(int16_t* out, const int16_t* in, int32_t n, float start, float end);
