/*
 * Serves images out of one packed block of bytes: a count word, then a size word and an offset
 * word per entry, with offsets measured from the start of the block. ImageTable_Set checks the
 * whole directory before storing anything, and the later lookups rely on that and test only the
 * index. The bytes are not copied, so they must outlive the table's use.
 */
#include "graphics/ImageTable.h"

#include "graphics/Graphics_Texture.h"

#include <cstring>

namespace {
const uint8_t* s_table = nullptr;
size_t s_size = 0;
int32_t s_count = 0;

uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace

bool ImageTable_Set(const uint8_t* table, size_t size) {
    s_table = nullptr;
    s_size = 0;
    s_count = 0;
    if (table == nullptr || size < 4) return false;
    const uint32_t count = Word(table);
    if (count > (size - 4) / 8) return false;
    for (uint32_t n = 0; n < count; ++n) {
        const uint64_t bytes = Word(table + 4 + 8 * n), offset = Word(table + 8 + 8 * n);
        // Testing the offset first keeps size - offset from wrapping below zero.
        if (offset > size || bytes > size - offset) return false;
    }
    s_table = table;
    s_size = size;
    s_count = static_cast<int32_t>(count);
    return true;
}

int32_t ImageTable_Count() { return s_count; }

const uint8_t* ImageTable_Entry(int32_t n, int32_t* size) {
    if (n < 0 || n >= s_count) {
        if (size != nullptr) *size = 0;
        return nullptr;
    }
    if (size != nullptr) *size = static_cast<int32_t>(Word(s_table + 4 + 8 * n));
    return s_table + Word(s_table + 8 + 8 * n);
}

TextureObject* ImageTable_CreateTexture(int32_t n) {
    int32_t size = 0;
    const uint8_t* data = ImageTable_Entry(n, &size);
    if (data == nullptr) return nullptr;
    // The table's images are never changed: decoding reads them where they lie.
    TextureImageInfo info;
    return Graphics_CreateTextureFromData(const_cast<uint8_t*>(data), size, &info, TK_DEFAULT);
}
