// The table of named constants: the built-in constants of the scripting language, the platform
// and service constants, and the user constants of the game and its extension packages. Entries
// keep registration order and are searched from the newest down, so a later entry hides an
// earlier one of the same name.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

struct ConstantTable {
    int32_t count;
    char** names;    // private copies
    RValue* values;  // parallel to names
};
extern ConstantTable g_ConstantTable;

// Appends an entry (the name copied, the value copied as COPY_RValue does).
void Constant_Add(const char* name, const RValue* value);
void Constant_AddReal(const char* name, double value);
// The value of the newest entry whose name equals name ignoring ASCII case; null when none.
const RValue* Constant_Find(const char* name);
// As Constant_Find with an exact (case-sensitive) comparison.
const RValue* Constant_FindExact(const char* name);
// Not empty, first character an ASCII letter or '_', the rest letters, digits or '_'.
bool Constant_IsValidName(const char* name);
// Adds one user constant. The name is trimmed; an invalid one shows "Constant name %s  is not
// valid." and answers false. The value text is not read: the constant is the real 0.
bool Constant_AddUser(const char* name, const char* valueText);
// Registers the built-in constants, then those of the subsystems above the runner through
// g_MoreConstants (the services' operating systems, devices and the like).
void Constant_InitBuiltins();
// Filled once at start-up (program/Program_Wiring.cpp); null registers nothing more.
extern void (*g_MoreConstants)();
// Releases the table (empty afterwards).
void Constant_Free();
// Resolves an asset name (object, sprite, sound, audio, background, path, font, time line,
// script, room, shader, in that order) or else a constant (case-sensitive) into out. False and
// -1 when nothing matches.
bool Asset_GetIndex(const char* name, RValue* out);

// The asset lookups of the resource modules (null: none found).
typedef int32_t (*AssetFindFunction)(const char* name);
enum AssetLookupKind : int32_t {
    ASSET_LOOKUP_OBJECT,
    ASSET_LOOKUP_SPRITE,
    ASSET_LOOKUP_SOUND,
    ASSET_LOOKUP_AUDIO,
    ASSET_LOOKUP_BACKGROUND,
    ASSET_LOOKUP_PATH,
    ASSET_LOOKUP_FONT,
    ASSET_LOOKUP_TIMELINE,
    ASSET_LOOKUP_SCRIPT,
    ASSET_LOOKUP_ROOM,
    ASSET_LOOKUP_SHADER,
    ASSET_LOOKUP_COUNT
};
extern AssetFindFunction g_AssetLookups[ASSET_LOOKUP_COUNT];

// The asset lists of the resource modules, by the same kinds (a null entry lists nothing): the
// number of indices, whether an index names an asset, and its name.
struct AssetList {
    int32_t (*count)();
    bool (*exists)(int32_t index);
    const char* (*name)(int32_t index);
};
extern AssetList g_AssetLists[ASSET_LOOKUP_COUNT];
// The index of the first asset of a kind with that name (exact): the kind's lookup, or else a
// search of its list; -1 when none.
int32_t Asset_Find(int32_t kind, const char* name);
