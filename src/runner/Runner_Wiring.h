// The one place where the floors meet. At start-up, before anything else runs, the program
// hands each lower floor what it needs of the floors above it (the hook structs) and lists the
// built-in function families in their fixed order. A new subsystem above the runner is wired
// here and nowhere else.
#pragma once

// Fills every hook; calling it again changes nothing. Runs once before main in every program
// that links the engine; the runner's entry calls it too, so it reads where it happens.
void Runner_Wire();
