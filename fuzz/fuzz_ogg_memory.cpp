// Ogg Vorbis data in memory through the decoder's memory callbacks: opening, reading, the
// rewinds and seeks that streaming does, and whole-sound decoding of modest sizes.
#include "audio/Audio_OggMemory.h"
#include "foundation/MemoryManager.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    OggMemorySource source{data, static_cast<int64_t>(size), 0};
    OggVorbis_File vf;
    if (ov_open_callbacks(&source, &vf, nullptr, 0, Ogg_MemCallbacks()) < 0) return 0;
    if (source.position < 0 || source.position > source.length) __builtin_trap();
    const int64_t total = ov_pcm_total(&vf, -1);
    static char pcm[65536];
    int bitstream = 0;
    int rewinds = 0;
    for (int reads = 0; reads < 256; ++reads) {
        const long n = ov_read(&vf, pcm, sizeof pcm, &bitstream);
        if (n < 0) break;
        if (n == 0) {
            if (++rewinds > 2 || ov_raw_seek(&vf, 0) != 0) break;
        }
    }
    ov_time_seek(&vf, 10);
    (void)ov_read(&vf, pcm, sizeof pcm, &bitstream);
    ov_clear(&vf);
    // Whole decoding, for sounds whose decoded size stays small.
    if (total >= 0 && total < (1 << 20)) {
        OggPcm out;
        if (Ogg_DecodeAll(data, static_cast<int64_t>(size), "fuzz", out)) {
            if (out.bytes < 0 || out.bytes > Ogg_PcmBytes(total, out.channels)) __builtin_trap();
            MEM_FREE(out.samples);
        }
    }
    return 0;
}
