// The sound and CD actions of the drag-and-drop family, handed to it by name.
#pragma once

struct ActionRoutineSet;
ActionRoutineSet Audio_ActionRoutines();
