// Game options: the defaults, the options chunk ("OPTN", in its two layouts) with the game's
// user constants, and the runner's keys of options.ini.
#pragma once

#include "foundation/GameFile_Reader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GameOptions {
    bool newAudio = false;          // not reset by Option_Reset
    bool fullScreen = false;        // loaded, not used (forced off by -inawindow)
    bool showCursor = true;
    uint32_t windowColour = 0xFFFFFF;
    bool setDisplayMode = false;
    int32_t colourDepthCode = 0;
    int32_t resolutionCode = 0;
    int32_t frequencyCode = 0;
    bool altEnterFullScreen = true;
    bool freezeWhenInactive = false;
    bool everyErrorFatal = false;
    bool unsetVariablesAreErrors = false;
    bool errorDialogs = true;
    int32_t versionMajor = 0;       // not reset by Option_Reset
    int32_t versionMinor = 0;
    // The user constants: names and values (a zero text offset gives an empty text).
    std::vector<std::string> constantNames;
    std::vector<std::string> constantValues;
};

extern GameOptions g_GameOptions;

// Flag bits of the new options layout.
constexpr uint32_t kOptionFullScreen = 0x1;
constexpr uint32_t kOptionNewAudio = 0x4;
constexpr uint32_t kOptionShowCursor = 0x10;
constexpr uint32_t kOptionSetDisplayMode = 0x80;
constexpr uint32_t kOptionAltEnter = 0x200;
constexpr uint32_t kOptionFreezeWhenInactive = 0x8000;
constexpr uint32_t kOptionEveryErrorFatal = 0x200000;
constexpr uint32_t kOptionUnsetVariablesAreErrors = 0x400000;

// Every option to its default, except the new-audio option and the version numbers; empties the
// user constants. -noerrors keeps the error dialogs off.
void Option_Reset();

// The "OPTN" loader. False for a new layout whose version is not 2 (nothing is loaded) and for a
// chunk whose fields or constants lie outside it (the error names the offset).
bool Option_Load(const CGameFileReader& file, const GameFileChunk& chunk);

// Reads the runner's keys of options.ini through a lookup that returns a key's value text, or
// null when the section or key is absent. First the [Windows] keys, then the [DEFAULT] keys
// (among them MemoryBudget and SaveBudget, in MiB, unless the command line gave them).
using IniLookup = std::function<const char*(const char* section, const char* key)>;
void Option_ReadIni(const IniLookup& lookup);

// The prepare step of the constants: adds the options chunk's user constants in order
// (Constant_AddUser); false at the first failure.
bool Code_Constant_Prepare();
