// The particle and effect actions of the drag-and-drop family, handed to it by name, and the
// action particle state: one system with sixteen type slots and sixteen emitter slots.
#pragma once

struct ActionRoutineSet;
ActionRoutineSet Particle_ActionRoutines();
// Forgets the action system and empties every slot (the family's registration).
void Particle_ActionReset();
