// Image decoding: JPEG, GIF and PNG data in memory to 32-bit pixels 0xAARRGGBB (bytes B, G, R,
// A in memory), rows top first. No decoder reads past the bytes it is given; images with a side
// above 32767 or more than 2^28 pixels are refused before anything is allocated for them.
#pragma once

#include <cstddef>
#include <cstdint>

// A new pixel block (free it with MemoryManager::Free), or null when the data is not a readable
// JPEG.
uint32_t* JPEG_Decode(const void* data, size_t size, int32_t* width, int32_t* height);
// A new pixel block (same ownership), or null. The first image lies at its offset on a
// transparent canvas of the logical screen's size.
uint32_t* GIF_Decode(const void* data, size_t size, int32_t* width, int32_t* height);
// The pixels of the held PNG image, or null with width and height -1. The pixels stay owned by
// the reader until PNG_Free; while an image is held, PNG_Load returns it without decoding.
uint32_t* PNG_Load(const void* data, size_t size, int32_t* width, int32_t* height, int32_t flag);
void PNG_Free();
// Reads only the header of a PNG to learn its size; false (width and height -1) on failure.
bool PNG_LoadForTexture(const void* data, size_t size, int32_t* width, int32_t* height, int32_t flag);

// The size of a JPEG, GIF or PNG image from its header alone (the size its decoder above gives,
// GIF's being the logical screen's), nothing allocated for its pixels; false when the header
// does not read.
bool JPEG_Size(const void* data, size_t size, int32_t* width, int32_t* height);
bool GIF_Size(const void* data, size_t size, int32_t* width, int32_t* height);

// True when a side and pixel count are within the limits above.
bool Image_SizeAllowed(int64_t width, int64_t height);
