// The seam to the extension packages, which live on a floor above: the game file's extension
// chunk, their preparation, and the start and end functions around play. The wiring fills it;
// a null entry does nothing and succeeds.
#pragma once

class CGameFileReader;
struct GameFileChunk;

struct ExtensionHooks {
    // The extension chunk: false (with the game file's error set) when the chunk lies.
    bool (*load)(const CGameFileReader& file, const GameFileChunk& chunk);
    // After every chunk is loaded: the packages' functions are defined.
    bool (*prepare)();
    // Before the first room: false when a start function is missing or failed (reported).
    bool (*runInit)();
    // At the game's end: false when an end function is missing or failed (reported).
    bool (*runFinal)();
};
extern ExtensionHooks g_ExtensionHooks;
