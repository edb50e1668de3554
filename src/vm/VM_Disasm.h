// Diagnostics over code entries: the instruction lister (the code-dump option prints each entry
// before it runs) and the mapping from a code offset to its source line through the entry's
// line table and source text (error reports, the debugger).
#pragma once

#include <cstdint>

#include "foundation/Console.h"

struct VMBuffer;

// Prints the instruction at offset; answers the offset of the next one.
int32_t VM_DisassembleInstruction(const char* codeName, const uint32_t* words, int32_t offset, tagIConsole* console,
                                  int32_t size = 0x7FFFFFFF);
// Lists every instruction of the buffer.
void VM_DumpCode(const char* codeName, VMBuffer* buffer, tagIConsole* console);

struct LineEntry {
    int32_t offset;    // code offset in bytes
    int32_t position;  // source position
};
// The last entry whose code offset is at most offset; null when none (or no table).
const LineEntry* Code_FindLineEntry(VMBuffer* lines, int32_t offset);
// Line number of the entry's source position, or -1; a "#line FILE N" marker gives the file name
// (a malloc'd copy, freed by the caller) and renumbers the lines after it.
int32_t Code_GetSourceLine(const LineEntry* entry, const char* source, char** fileName);
// The text of the line holding the entry's position (a shared buffer, at most 255 bytes), or
// "<unknown source line>".
const char* Code_GetSourceLineText(const LineEntry* entry, const char* source);
