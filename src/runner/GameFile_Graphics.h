// What the chunk walk needs of the graphics and drawing layers: the loaders of the sprite, font,
// background, texture and shader chunks, the clearing of the sprite and background lists before a walk and the release of what the
// loaders took from the game file when it goes. Filled at start-up; a null entry skips its chunk.
#pragma once

#include "runner/GameFile_Load.h"

struct GameFileGraphicsHooks {
    void (*clearSprites)();
    ChunkLoader loadSprites;
    ChunkLoader loadTextures;
    // The game file goes: forget every pointer into it (page entries, page table).
    void (*fileFreed)();
    ChunkLoader loadFonts;
    ChunkLoader loadBackgrounds;
    ChunkLoader loadShaders;
};
extern GameFileGraphicsHooks g_GameFileGraphics;
