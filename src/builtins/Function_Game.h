// The "Game.." and "Misc.." groups of built-ins that the runner core serves: instances, rooms,
// the game, events, alarms and debug messages.
#pragma once

#include <cstdint>

// The commands behind the instance built-ins sit in the runner.
#include "runner/Instance_Commands.h"

void InitGameFunctions();
void InitMiscFunctions();
