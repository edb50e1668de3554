// Texture data as the game file and the image table hold it ("RAW " blocks, DDS images and
// image files), read and decoded without a device, on an exactly-sized copy; the swap of a
// "RAW " block stays inside it.
#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/Image_DXT.h"
#include "graphics/Texture_Data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    std::memcpy(copy.get(), data, size);
    int32_t w, h, format;
    if (RawBlock_Read(copy.get(), size, &w, &h, &format)) RawBlock_Swap(copy.get(), w, h, format);
    for (bool wantPixels : {false, true}) {
        TextureDataImage image;
        if (TextureData_Decode(copy.get(), size, wantPixels, &image)) {
            if (image.blocks != nullptr && image.blockBytes != DXT_BlockBytes(image.kind, image.width, image.height) &&
                image.kind != 6)
                __builtin_trap();
            volatile uint8_t sum = 0;
            if (image.pixels != nullptr) {
                const size_t bytes = size_t(image.width) * size_t(image.height) * (image.kind == 11 ? 2u : 4u);
                for (size_t i = 0; i < bytes; i += 61) sum = sum + image.pixels[i];
            }
            TextureDataImage_Free(&image);
        }
    }
    return 0;
}
