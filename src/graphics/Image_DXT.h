// Block compression of 4 x 4 pixel tiles as DXT1, DXT3 and DXT5 hold them: a decoder of all
// three and an encoder of DXT5 (used for -compresstextures and by the tool that builds the
// compiled-in image table).
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the blocks of a width x height image (8 a block for DXT1, 16 for the others).
size_t DXT_BlockBytes(int32_t format, int32_t width, int32_t height);
// Decodes blocks (format 1 DXT1, 3 DXT3, 5 DXT5) to 0xAARRGGBB pixels, rows top first.
void DXT_Decode(int32_t format, const uint8_t* blocks, int32_t width, int32_t height, uint32_t* out);
// Encodes 0xAARRGGBB pixels as DXT5 blocks (DXT_BlockBytes(5, w, h) bytes).
void DXT5_Encode(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out);
