// Texture data as the game file and the image table hold it: "RAW " blocks (a 16-byte header,
// then rows of 32-bit or 16-bit 4444 pixels), DDS images (block-compressed or 32-bit) and image
// files (PNG, JPEG, GIF). Every size and count is checked against the data before use.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kRawMagic = 0x20574152;   // "RAW "
constexpr uint32_t kPngMagic = 0x474E5089;
constexpr uint32_t kDdsMagic = 0x20534444;   // "DDS "

// A decoded image: either pixels (kind 6, 0xAARRGGBB, or kind 11, 16-bit 0xARGB), owned by
// the record, or compressed blocks (kinds 1, 3, 5) pointing into the data.
struct TextureDataImage {
    int32_t width = 0, height = 0;
    int32_t kind = 0;
    int32_t bits = 32;
    uint8_t* pixels = nullptr;          // from MemoryManager, freed by TextureDataImage_Free
    bool ownsPixels = false;
    bool heldPng = false;               // the pixels are the PNG reader's until PNG_Free
    const uint8_t* blocks = nullptr;
    size_t blockBytes = 0;
};

// The header of a "RAW " block; false when the block is too short for its pixels, a side is
// not allowed or the pixel format is neither 0 (32-bit) nor 1 (16-bit 4444).
bool RawBlock_Read(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* format);
// Turns a "RAW " block's pixels into the device's byte order, in place (RGBA to BGRA, or the
// four 4-bit fields of each 16-bit pixel reversed).
void RawBlock_Swap(uint8_t* data, int32_t width, int32_t height, int32_t format);
// The size and format of DDS data; false when it is not a DDS image this reader takes.
bool DDS_Read(const uint8_t* data, size_t size, TextureDataImage* out);
// Decodes any of the forms above ("RAW " blocks already swapped) into an image. With
// `wantPixels` compressed images are decoded to 32-bit pixels too.
bool TextureData_Decode(const uint8_t* data, size_t size, bool wantPixels, TextureDataImage* out);
void TextureDataImage_Free(TextureDataImage* image);
