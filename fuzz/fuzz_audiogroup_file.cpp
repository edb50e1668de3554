// Audio-group files ("audiogroup%d.dat"): the head, the entry table and every entry must lie
// inside the file, or the file is refused whole.
#include "audio/Audio_Chunks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<AudioEntry> entries;
    const bool ok = AudioGroupFile_Read(data, size, entries);
    if (!ok && !entries.empty()) __builtin_trap();
    for (const AudioEntry& e : entries) {
        if (e.bytes == nullptr) continue;
        if (e.bytes < data || e.length > static_cast<uint64_t>(data + size - e.bytes)) __builtin_trap();
        volatile uint8_t sink = e.length > 0 ? e.bytes[e.length - 1] : 0;
        (void)sink;
    }
    return 0;
}
