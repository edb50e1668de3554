// Texture pages, texture-page entries, sprites and backgrounds for built games: the TXTR chunk
// (pages as "RAW " blocks or PNG images), the TPAG chunk, the SPRT chunk and the BGND chunk, and the "graphics" block of
// game descriptions that declares them.
#pragma once

#include "GameBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

struct TexturePageDesc {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top first
    bool png = false;              // a PNG image, else a "RAW " block of 32-bit pixels
    uint32_t flags = 0;
    bool absent = false;           // a page record without data (offset 0)
};

struct PageEntryDesc {
    int16_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
    int16_t boundWidth = 0, boundHeight = 0;
    int16_t page = 0;
};

struct SpriteDesc {
    std::string name;
    bool present = true;            // false: an empty slot (offset 0)
    int32_t width = 0, height = 0;
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    bool transparent = true, smooth = false, preload = true, precise = false;
    int32_t bboxMode = 0;
    int32_t originX = 0, originY = 0;
    int32_t extendedKind = 0;       // 1 vector, 2 skeleton: the extended form without frames
    // Kind 1: the vector block after the extended form's words (none: an empty block).
    std::vector<uint8_t> vectorBlock;
    // A skeleton record's texts (written scrambled) and its page image with the page's size;
    // without them a kind-2 record has no block.
    std::string skeletonJson, skeletonAtlas, skeletonPng;
    int32_t skeletonPageWidth = 0, skeletonPageHeight = 0;
    std::vector<int32_t> frames;    // page-entry indices; -1 for a frame without an entry
    std::vector<std::vector<uint8_t>> masks;  // width x height cells each (1 solid)
};

struct BackgroundDesc {
    std::string name;
    bool present = true;            // false: an empty slot (offset 0)
    bool transparent = false, smooth = false, preload = true;
    int32_t entry = -1;             // page-entry index; -1: none
};

// A PNG image (colour type 6) of 0xAARRGGBB pixels.
std::vector<uint8_t> Png_Encode(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);

// Adds the TPAG, TXTR and SPRT chunks (each only when it has records). False with a reason when
// an entry names a page that does not exist and `checkPages` is set, or a frame an entry.
bool GameBuilder_AddGraphics(CGameBuilder& builder, const std::vector<TexturePageDesc>& pages,
                             const std::vector<PageEntryDesc>& entries, const std::vector<SpriteDesc>& sprites,
                             std::string* error, bool checkPages = true);

// Adds the BGND chunk (entries index those given to GameBuilder_AddGraphics). False with a reason
// when a background names an entry that does not exist.
bool GameBuilder_AddBackgrounds(CGameBuilder& builder, size_t entryCount, const std::vector<BackgroundDesc>& backgrounds,
                                std::string* error);

// Registers the "graphics" block of game descriptions.
void GameDesc_AddGraphicsDirectives();
