// What the graphics device answers the runner: its entries of the runner's graphics hooks (the
// room drawing's entries come from the drawing layer) and the display's antialiasing level for
// the built-in variables. The program's wiring fills the hooks with them once at start-up.
#pragma once

#include <cstdint>

#include "runner/Runner_Graphics.h"

RunnerGraphicsHooks Graphics_RunnerHooks();
int32_t Graphics_DisplayAA();
