// Image decoders on hostile bytes: byte 0 picks the decoder (PNG, PNG header only, JPEG, GIF),
// the rest is the image. Every decoder copies the data into an exactly-sized block first, so a
// read past the end is caught; every pixel of a result is touched.
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"

namespace {
void Touch(const uint32_t* p, int32_t w, int32_t h) {
    if (p == nullptr) return;
    if (w <= 0 || h <= 0 || !Image_SizeAllowed(w, h)) __builtin_trap();
    volatile uint32_t sum = 0;
    for (int64_t i = 0; i < int64_t(w) * h; ++i) sum = sum + p[i];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const size_t n = size - 1;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[n > 0 ? n : 1]);
    std::memcpy(copy.get(), data + 1, n);
    int32_t w = 0, h = 0;
    switch (data[0] % 4) {
    case 0: {
        const uint32_t* p = PNG_Load(copy.get(), n, &w, &h, 0);
        Touch(p, w, h);
        PNG_Free();
        break;
    }
    case 1: PNG_LoadForTexture(copy.get(), n, &w, &h, 0); break;
    case 2: {
        uint32_t* p = JPEG_Decode(copy.get(), n, &w, &h);
        Touch(p, w, h);
        MemoryManager::Free(p);
        break;
    }
    default: {
        uint32_t* p = GIF_Decode(copy.get(), n, &w, &h);
        Touch(p, w, h);
        MemoryManager::Free(p);
        break;
    }
    }
    return 0;
}
