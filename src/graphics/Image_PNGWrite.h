// The PNG file writer behind the screen, surface, sprite and background save built-ins.
#pragma once

#include <cstdint>

// Writes height rows of width pixels (top row first, bytes R, G, B, A, rows packed) as an RGBA
// PNG file in the save area under `name` (UTF-8), creating missing folders. True when the file
// was written; after any failure the file that was there before stays as it was.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
