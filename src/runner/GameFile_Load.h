// Finding and reading the game file, the header pass that start-up needs before the window
// exists, and the chunk walk that hands every chunk to the loader of its module.
#pragma once

#include "foundation/GameFile_Reader.h"
#include "runner/GameFile_Header.h"
#include "vm/VM_Settings.h"  // g_VMSettings.game.compiledCodePresent

#include <cstddef>
#include <cstdint>

// A chunk loader: reads one chunk of the loaded game file. False with GameFile_SetError (or a
// CChunkReader failure) when the chunk is bad, which fails the load; false without a recorded
// error is a refusal that the walk ignores (as an options chunk of an unknown layout).
using ChunkLoader = bool (*)(const CGameFileReader& file, const GameFileChunk& chunk);

// The loaded game file, its header and strings (valid from RunnerLoadGame to GameFile_Free).
extern GameHeader g_GameHeader;
extern GameStrings g_GameStrings;
// 800 after the header pass, 700 when the chunk walk meets "GEN7" or "GENL".
extern int32_t g_GameFileVersion;
// The data version the general chunk's tag gives (800 for "GEN8", 700 for "GEN7" and "GENL"),
// set by the header pass before it registers the built-ins, whose counts depend on it.
extern int32_t g_GameHeaderDataVersion;
// The header's version is 15 or more: the newer code, variable and function layouts.
extern bool g_bFormat15;
// The texture-page entry chunk, kept for the texture loader (null when there is none).
extern const GameFileChunk* g_pTPAGChunk;

const CGameFileReader& GameFile_Reader();

// Finds and reads the game file named by g_RunnerOptions.gameFile (already absolute), reads
// options.ini and the debug-information file beside it. False (after a one-line message) when the file cannot
// be read.
bool RunnerLoadGame();

// Adopts a block of game-file bytes as the loaded game file (tests and the fuzzer). The block
// must come from MEM_ALLOC; it is freed by GameFile_Free.
void GameFile_Adopt(uint8_t* data, size_t size);

// The header pass: checks the container, then reads the strings, the general header (and
// registers the built-in functions), the variables and the code. False with GameFile_LastError
// when the container or one of these chunks is bad or the general header is missing.
bool Code_Load();

// The chunk walk: every chunk to the loader of its tag, in file order. False when a chunk has an
// unrecognised tag (after the whole walk) or a loader found the chunk bad (at once).
bool GameFile_LoadChunks();
// The last line of a long load's progress on the runner log (a large game file only): the game
// is ready to start, and how long it took since the file was opened.
void GameFile_LogLoadReady();
bool LoadGameData();

// Frees the loaded game file and the debug-information data and forgets every pointer into them.
void GameFile_Free();

// Test seams: replace the loader of a tag in the chunk walk or the header pass. Null restores
// the table's own loader.
void GameFile_SetChunkLoader(const char* tag, ChunkLoader loader);
void GameFile_SetHeaderPassLoader(const char* tag, ChunkLoader loader);

// The debug-information file beside the game file: its debug information, script sources and
// instance names, kept in place (all null when there is none).
struct DebugInfo {
    const uint8_t* file = nullptr;  // the whole file (the offsets of the debug information point into it)
    uint32_t fileSize = 0;
    int32_t infoCount = 0;  // the debug information's first int32: its number of code entries
    const uint8_t* info = nullptr;
    uint32_t infoSize = 0;
    const uint8_t* sources = nullptr;
    uint32_t sourcesSize = 0;
    int32_t instanceNameCount = 0;
    const uint8_t* instanceNames = nullptr;
    uint32_t instanceNamesSize = 0;
};
extern DebugInfo g_DebugInfo;
// Reads a debug-information file held in memory (the block is kept until GameFile_Free). A file
// that is not a well-formed container is ignored; false then.
bool DebugFile_Load(uint8_t* data, size_t size);
