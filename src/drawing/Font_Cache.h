// The glyph cache of a TrueType font: a square texture divided into cells of the face's largest
// glyph, each holding one rendered glyph. Cells are reused oldest-filled first; a cell used in
// the current frame is only reused after the batch has drawn what refers to it.
#pragma once

#include <cstdint>
#include <vector>

struct GlyphCell {
    GlyphCell* previous = nullptr;
    GlyphCell* next = nullptr;
    int32_t glyph = -1;  // index into the font's sorted glyphs, -1 for none
    int32_t x = 0, y = 0;
    uint32_t frame = 0;  // the frame in which it was last used
};

struct GlyphCache {
    GlyphCell* head = nullptr;
    GlyphCell* tail = nullptr;  // the next cell to reuse
    std::vector<GlyphCell> cells;
    int32_t textureId = -1;
    void* face = nullptr;  // the FreeType face
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t ascender = 0;  // 26.6 units
    int32_t renders = 0;   // glyphs rendered into cells so far
};

// The number of the current frame (the overlay's frame counter), which stamps used cells.
uint32_t GlyphCache_Frame();
// The side of the square cache for a face's cell of cellWidth x cellHeight pixels: 512, doubled
// while it holds fewer than 20 cells' worth (a cell with its 4-pixel margins), at most 8192.
int32_t GlyphCache_Side(int32_t cellWidth, int32_t cellHeight);
// Cells of a texture: columns x rows of cells with 2-pixel gaps from (2, 2).
int32_t GlyphCache_CellCount(int32_t textureWidth, int32_t textureHeight, int32_t cellWidth, int32_t cellHeight);
