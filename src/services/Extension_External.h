// Functions of native libraries that a game brings: the table of definitions (a definition's
// index is the id scripts and packages hold), the library loads, the calls and the entry points a
// library may keep to raise asynchronous events.
//
// A library is looked for among the game's own files first (ignoring letter case when it is not
// found as given, and as ".so" when a name ending in ".dll" is not found), and a definition keeps
// its full path there. A name found nowhere there is taken as passed, and kept so: a path (a
// relative one against the working folder) or a bare name the system looks up. Nothing is ever
// loaded from a folder a game can write (LoadSave_IsGameWritable, after resolving links), whichever
// game file runs: such a library and a missing one give code 126, a file that does not load 193.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

#include "builtins/Function_Misc.h"

constexpr int32_t kExternalMaxArguments = 16;

// Defines the export `name` of the library `dll` with count arguments (isText: which are texts)
// and a real or text result. Answers the new id, or -1: more than 16 arguments, a text among 5
// or more, a library that does not load ("LoadLibraryA failed with error code %d\n" on the user
// console) or an export found under neither its plain nor its decorated name. The convention is
// accepted and not used: the name found decides.
int32_t External_Define(const char* dll, const char* name, int32_t convention, int32_t count, const bool* isText,
                        bool textResult);
// Calls definition id with argc arguments into result (the real 0 when nothing is called: an
// unknown id, another argument count, a freed library, or -ext on the command line).
void External_Call(int32_t id, int32_t argc, const RValue* args, RValue* result);
// external_call's own routine: args[0] the id (a whole real as it is, anything else rounded),
// then the function's argc - 1 arguments. result is the real 0 the interpreter set, which a
// call stores its answer over. A text argument reaches the library as its string's own text,
// which it may read only during the call; a text answer is copied before the call returns.
void External_CallRoutine(RValue* result, int32_t argc, const RValue* args);
// external_call's quick form: a call of a real answer, with at most two arguments and an id that
// is a whole real, made where the arguments lie. It declines (false, nothing called) for a text
// answer and for a function of a library handed the callbacks (whose errors name the place of
// the call only in the full call).
bool External_QuickCall(RValue* result, int32_t argc, const RValue* a0, const RValue* a1, const RValue* a2);
// Frees the library loaded from path (the path the definition kept); its ids call nothing
// afterwards.
void External_Free(const char* path);
// The definitions (process end): every record goes; libraries stay as they are.
void External_SetTableLength(int32_t length);

// The entry points the builtins' external functions go through.
ExternalLibraryHooks External_LibraryHooks();

// The asynchronous phase, before the requests are walked: events that library threads raised
// since the last one are posted, their maps made with real ids.
void External_PostStagedEvents();

// The entry points handed to a library's RegisterCallbacks export, in the order it receives
// them. From the main thread they act at once; from any other thread they are staged under a
// lock (a staged map answers an id of its own, from kExternalStagedMapBase up) until the next
// asynchronous phase.
constexpr int32_t kExternalStagedMapBase = 0x40000000;
extern "C" {
void External_CallbackPostEvent(int32_t mapId, int32_t eventNumber);
int32_t External_CallbackCreateMap(int32_t count, ...);
void External_CallbackAddReal(int32_t mapId, const char* key, double value);
void External_CallbackAddString(int32_t mapId, const char* key, const char* value);
}
