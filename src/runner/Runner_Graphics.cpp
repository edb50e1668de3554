/*
 * Holds the shared graphics hook table, with every entry null until it is filled.
 */
#include "runner/Runner_Graphics.h"

RunnerGraphicsHooks g_RunnerGraphics = {};
