// The sound rows of the "Resource.." family: their routines, handed over by name to the family's
// table (the table sits on the built-ins' floor, below the audio).
#pragma once

#include "builtins/Function_Resource.h"

ResourceRoutineSet Audio_ResourceRoutines();
