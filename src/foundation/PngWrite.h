// The one PNG writer (through libpng): the runner's screen, surface, sprite and background saves
// and the game-file builder's texture pages and images encode with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the encoded bytes go, in order: false stops the encoding (the write failed).
using PngWriteSink = bool (*)(void* context, const uint8_t* bytes, size_t length);

// The stage at which an encoding failed.
enum PngWriteStage {
    PNG_WRITE_CREATE_STRUCT,  // libpng could not make its write state
    PNG_WRITE_CREATE_INFO,    // nor its image information
    PNG_WRITE_INIT_IO,
    PNG_WRITE_HEADER,
    PNG_WRITE_BYTES,
    PNG_WRITE_END,
};

// Encodes height rows of width pixels (top row first, bytes R, G, B, A, rows packed) as an 8-bit
// RGBA PNG image with libpng's default compression and filters, handing the bytes to sink. False
// when libpng failed or the sink refused bytes; *failed (optional) then holds the stage.
bool PngWrite_Encode(const uint8_t* pixels, int32_t width, int32_t height, PngWriteSink sink, void* context,
                     PngWriteStage* failed = nullptr);

// The same image as a whole file in memory; empty when the encoding failed.
std::vector<uint8_t> PngWrite_ToMemory(const uint8_t* pixels, int32_t width, int32_t height);
