// MP3 music files the older sound system plays: the decoder behind the media player, on any
// bytes, keeping at most a few seconds of samples.
#include "host/Host_Mp3.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<int16_t> pcm;
    int32_t rate = 0, channels = 0;
    const size_t cap = 44100 * 4 * 4;
    if (HostMp3_DecodeMemory(data, size, cap, pcm, &rate, &channels)) {
        if (pcm.size() * 2 > cap) __builtin_trap();
        if (rate != 44100 || channels != 2) __builtin_trap();
    }
    return 0;
}
