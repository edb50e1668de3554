// The debugger's addresses of bytecode: each block of code words gets a base in a 32-bit space
// of the debugger's own when it is first named, and an instruction's address is its block's base
// plus its byte offset. Bases are never handed out twice, so the address of a block that is gone
// names nothing. The address of the game file's string table is a constant.
#pragma once

#include <cstdint>

struct VMBuffer;

constexpr uint32_t kDebugStringTableAddress = 0x00010000u;

// The block's base (given on first use); 0 when the space is used up.
uint32_t DebugAddress_Base(const VMBuffer* block);
// The address of the byte offset in the block; 0 when the block has no base.
uint32_t DebugAddress_Of(const VMBuffer* block, uint32_t offset);
// The live block and offset an address names; false when it names none (a stale or forged
// address, or one past the block's end).
bool DebugAddress_Find(uint32_t address, VMBuffer** block, uint32_t* offset);
// A block that goes forgets its base (the code block's destructor calls it).
void DebugAddress_Forget(const VMBuffer* block);
// Moves on whenever a block forgets its base: a block's base remembered together with it stays
// true while it has not moved (a new block may take a gone one's memory, never its base).
uint32_t DebugAddress_Generation();
