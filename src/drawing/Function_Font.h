// The font rows of the "Resource.." family.
#pragma once

#include "builtins/Function_Resource.h"

ResourceRoutineSet Font_ResourceRoutines();
