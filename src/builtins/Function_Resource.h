// The "Resource.." family of built-ins: sprites, backgrounds, sounds, fonts, scripts, paths,
// timelines, object types, rooms and assets, registered as one ordered table whose order fixes
// the function ids. Several rows take an argument count, or are registered at all, by the data
// version of the game file's general chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/Code_Function.h"

// A routine of the family that lives on a floor above the built-ins (sprites, backgrounds and
// fonts with the drawing, sounds with the audio), handed over by name.
struct ResourceRoutine {
    const char* name;
    BuiltinRoutine fn;
};
struct ResourceRoutineSet {
    const ResourceRoutine* rows = nullptr;
    size_t count = 0;
};
enum ResourceRoutineSource {
    RESOURCE_FROM_FONTS,
    RESOURCE_FROM_SPRITES,
    RESOURCE_FROM_BACKGROUNDS,
    RESOURCE_FROM_SOUNDS,
    RESOURCE_SOURCE_COUNT
};
// Filled by the wiring. A row of the table that expects its routine from above and finds none
// here stays registered on the family's placeholder ("<name>: not available yet" on the runner
// log, result 0).
extern ResourceRoutineSet g_ResourceRoutines[RESOURCE_SOURCE_COUNT];

// Registers the family for the data version of the general chunk (g_GameHeaderDataVersion):
// 189 built-ins for 800, 188 below.
void InitResourceFunctions();

// The first handed-over routine whose name no row of the table takes (a misspelt name would
// leave its row on the placeholder), or null.
const char* Resource_UnknownRoutine();
