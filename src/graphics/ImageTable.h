// The compiled-in image table: a few images that belong to the runner rather than to the game
// (the particle shapes and the debug font's sheet), turned into texture objects on request.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextureObject;

// The table built into the runner.
extern const uint8_t g_ImageTableData[];
extern const size_t g_ImageTableSize;

// Remembers a table (the built-in one at start-up); a table whose directory does not fit its
// bytes is refused and leaves no table.
bool ImageTable_Set(const uint8_t* table, size_t size);
int32_t ImageTable_Count();
// The data of entry n and its size; null for an entry outside the table.
const uint8_t* ImageTable_Entry(int32_t n, int32_t* size);
// A texture object of entry n in the image's own format; null for an entry outside the table.
TextureObject* ImageTable_CreateTexture(int32_t n);
