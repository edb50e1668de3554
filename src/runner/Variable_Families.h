// The accessor families of the built-in variables that read the runner's state: the engine-wide
// values (arguments, the room, score, the game, input, captions, the clock, the event context),
// the current room's backgrounds and views, the instance's own fields and the physics body's.
// The built-in variable table (vm/Variable_BuiltIn.h) takes them by name in its own order; the
// runner's wiring hands them to it at start-up.
#pragma once

#include "vm/Variable_Accessors.h"

BuiltinVariableFamily VariableAccessors_Engine();
BuiltinVariableFamily VariableAccessors_Room();
BuiltinVariableFamily VariableAccessors_Instance();
BuiltinVariableFamily VariableAccessors_Physics();

// Once per process (the first call wins): working_directory's text becomes the game file's path
// up to and including its last '/' (else its last '\'; neither gives the empty text), and is
// announced on the runner log. Called while the game file is loaded.
void Variable_InitWorkingDirectory(const char* gameFilePath);
// The working directory's text ("" before Variable_InitWorkingDirectory).
const char* Variable_GetWorkingDirectory();
// Forgets the working directory (tests).
void Variable_FreeWorkingDirectory();
