// What the object table keeps for its records in blocks of many: names, the records of the loaded
// objects and their handler tables. A game of thousands of objects makes a few allocations for
// them, not several each, and its end frees a few blocks.
#pragma once

#include <cstdint>

class CEvent;
class CObject;

// A copy of an object's name kept with the object table until Object_FreeAll. Every record's
// name is made here.
char* Object_KeepName(const char* text);

// Room for the records of a file's table of count objects, in one block that Object_FreeAll
// frees (after destroying the records in it).
void Object_ReserveLoaded(uint32_t count);
// The record of a loaded object, made in its slot of that block (an index outside it gets a
// record of its own).
CObject* Object_NewLoaded(int32_t index);
// The most handler slots the tables of a file's objects may take in all.
constexpr uint64_t OBJECT_TABLE_SLOT_LIMIT = 16u * 1024u * 1024u;
// A table of handler slots, all null, in g_ObjectEventSlots until Object_FreeAll: the index of
// its first slot (0 for none). The block may move as tables are added: a caller keeps indices.
uint32_t Object_KeepTable(uint32_t slots);
