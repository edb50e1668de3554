// Variable name tables: the names of the global variable slots, of the instance variable slots
// and, per code entry, of its local variables. Compiled code names variables by id (below
// 10000 a built-in variable, 100000 + n slot n); names are needed to bind ids while the game
// file loads, for the variable_* built-ins, for the object runtime's property lookups and for
// every message that names a variable. All name comparisons are exact and case-sensitive.
#pragma once

#include <cstdint>

class QVObjectBase;

constexpr int32_t VARIABLE_ID_USER_BASE = 100000;
constexpr int32_t VARIABLE_ID_BUILTIN_LIMIT = 10000;

// Sizes the global and instance tables (every entry empty; old names freed). The locals count
// of the variable chunk is accepted for the loader's convenience; the interpreter keeps it.
// Counts come from the game file: a negative count or one above VARIABLE_NAME_TABLE_LIMIT is
// refused (false, both tables left empty); the loader also checks them against its chunk.
constexpr int32_t VARIABLE_NAME_TABLE_LIMIT = 1 << 22;
bool Variable_InitNameTables(int32_t globals, int32_t instances, int32_t locals);
// Binds a name of the variable chunk: instance type -5 names global slot index, -1 instance
// slot index (both answer index + 100000); -6 answers the built-in variable's index (-1 when
// the name is none); other types store nothing and answer index + 100000. A negative index
// answers -1; an index outside the table is answered but not named.
int32_t Variable_SetName(const char* name, int32_t instanceType, int32_t index);
// Old-format table (one list of instance names that grows by one): the id of the first equal
// name, else the name is appended and its id answered.
int32_t Variable_FindOrAddInstance(const char* name);
// A built-in variable's index when the name is one, else Variable_FindOrAddInstance.
int32_t Variable_FindOrAddName(const char* name);
// Old-format table: id of the name, or -1.
int32_t Variable_FindInstance(const char* name);
// New-format tables: slot of the name, or -1 (empty entries skipped).
int32_t Variable_FindInstanceSlot(const char* name);
int32_t Variable_FindGlobalSlot(const char* name);
// The global table when object is the global object and the object runtime is off, else the
// instance table.
int32_t Variable_FindSlot(QVObjectBase* object, const char* name);
// The id of an instance variable name as Variable_GetName(no code name, -1, id) names it: the
// old-format table for old-format games, the instance slots otherwise; -1 when none.
int32_t Variable_FindInstanceId(const char* name);

// Builds the code-locals table from the function chunk's locals section, which lies at
// sectionOffset (sectionSize bytes) inside the game file data; name offsets count from the
// start of data. False (and no table) when a count, an offset or a name lies outside the data.
bool Code_LoadLocals(const uint8_t* data, uint32_t dataSize, uint32_t sectionOffset, uint32_t sectionSize);

// Name of variable id as code entry codeName sees it under instance type t; "<unknown
// variable>" when there is none.
const char* Variable_GetNameInContext(const char* codeName, int32_t instanceType, int32_t id);
// The built-in variable's name for ids below 100000, else Variable_GetNameInContext.
const char* Variable_GetName(const char* codeName, int32_t instanceType, int32_t id);

// True for a game file whose code format is version 14 or below.
bool Variable_IsOldFormat();

// Counts of the tables (tests and the debugger).
int32_t Variable_GlobalNameCount();
int32_t Variable_InstanceNameCount();
int32_t Variable_LocalsRecordCount();

// Game-end hook: does nothing (the tables live until they are freed or rebuilt).
void Variable_Shutdown();
// Frees every table.
void Variable_FreeNameTables();
