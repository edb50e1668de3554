// Game-save records of script values, written and read through a buffer's typed write and read:
// one value, a named-variable list (CVariableList::Save and Load, defined here on the floor that
// knows buffers), and the globals.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/RValue.h"

class CSaveBlock;
class IBuffer;

// Writes the value into a save block (false for arrays nested too deep), or at the buffer's
// position as its typed writes would (nothing written when it does not fit). Reads it back
// through the buffer's typed read. Loading is done into a value that holds nothing; false when
// the buffer ran out or a count is impossible (the value is then left as what could be read,
// never half-built: an unreadable array becomes empty).
bool RValue_Save(const RValue* v, CSaveBlock& out);
bool RValue_Save(const RValue* v, IBuffer* buffer);
bool RValue_Load(RValue* v, IBuffer* buffer);

// Game save of the globals: the global count (s32), each slot's value, the length of
// GlobalVarFlags (s32) and each flag (s32 0 or 1). Load reads it back only when all of it can
// be read and the count is the game's ("Save game format has changed" otherwise): on any
// failure nothing changes and the buffer's position is restored.
bool Variable_SaveGlobals(CSaveBlock& out);
bool Variable_SaveGlobals(IBuffer* buffer);
bool Variable_LoadGlobals(IBuffer* buffer);

// The load in two halves, for a game load that reads every record before changing anything:
// Read fills the record (same checks and messages as Variable_LoadGlobals, the buffer's position
// restored on failure), Apply makes it the globals and empties it, Free drops it unapplied.
struct GlobalsRecord {
    std::vector<RValue> values;
    std::vector<uint8_t> flags;
};
bool Variable_ReadGlobals(IBuffer* buffer, GlobalsRecord* record);
void Variable_ApplyGlobals(GlobalsRecord* record);
void Variable_FreeGlobalsRecord(GlobalsRecord* record);
