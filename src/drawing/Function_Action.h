// The "Action.." family of built-ins: the drag-and-drop actions, each the one call that an
// editor action compiles to. They act on self, on the score, lives and health, and on the
// drawing state; the sound, particle and web-page actions live with their subsystems above the
// drawing and are handed over by name (the wiring also empties the action particle slots
// before the family registers).
#pragma once

#include <cstddef>

#include "vm/Code_Function.h"

// A routine of the family that lives on a floor above the drawing, handed over by name.
struct ActionRoutine {
    const char* name;
    BuiltinRoutine fn;
};
struct ActionRoutineSet {
    const ActionRoutine* rows = nullptr;
    size_t count = 0;
};
enum ActionRoutineSource { ACTION_FROM_SERVICES, ACTION_FROM_AUDIO, ACTION_FROM_PARTICLES, ACTION_SOURCE_COUNT };
// Filled by the wiring. A row that expects its routine from above and finds none stays on the
// family's placeholder ("<name>: not available yet" on the runner log, result 0).
extern ActionRoutineSet g_ActionRoutines[ACTION_SOURCE_COUNT];

// Registers the 136 actions (the action particle slots start empty).
void InitActionFunctions();
