// Small pieces of variable-access state shared by the variable lists, the built-in variable
// table and the access through instance references.
#pragma once

#include <cstdint>

// Set when an instance reference names no live instance; cleared at the start of each read
// through a reference and by every read of a variable list by id.
extern uint8_t MissingInstanceFlag;

// Per user variable (id - 100000): 1 routes a self access of that variable to the global
// object. 10000 entries at start, all 0.
extern uint8_t* GlobalVarFlags;
extern int32_t GlobalVarFlagsLength;

// (Re)allocates GlobalVarFlags with 10000 entries, all 0.
void Variable_InitGlobalFlags();
// GlobalVarFlags[id - 100000], 0 outside the table.
uint8_t Variable_GetGlobalFlag(int32_t id);
// Resizes the table to length entries, all 0 (length 0 frees it). Negative lengths are refused.
bool Variable_ResizeGlobalFlags(int32_t length);
// Frees the table (length 0).
void Variable_FreeGlobalFlags();
