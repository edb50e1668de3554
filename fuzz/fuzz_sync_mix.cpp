// Two arbitrary Ogg layers of a sync group mixed as the group's thread mixes them: opening,
// block sizing, the seeks to the group position and the wrap of a layer at its own length.
// The first four bytes hold the loop flag (bit 31) and the length of the first image; the
// second image is the rest.
#include "audio/Audio_SyncGroup.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const uint32_t head = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    const bool loop = (head & 0x80000000u) != 0;
    const size_t body = size - 4;
    const size_t split = (head & 0x7fffffffu) % (body + 1);
    const std::vector<SyncGroupLayerImage> layers = {{data + 4, split}, {data + 4 + split, body - split}};
    std::vector<int16_t> out;
    SyncGroup_MixOffline(layers, 4, loop, out);
    if (out.size() % 32768 != 0) __builtin_trap();
    for (int16_t v : out)
        if (v < -32767) __builtin_trap();
    return 0;
}
