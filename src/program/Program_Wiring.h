// The one place where the floors meet. At start-up, before anything else runs, the program
// hands each lower floor what it needs of the floors above it (the hook structs) and lists the
// built-in function families in their fixed order. A new subsystem above the runner is wired
// here and nowhere else.
#pragma once

// Fills every hook, once: it runs before main in every program that links the engine (the
// runner, the tests, the tools, the benchmarks and the fuzz targets), and a later call changes
// nothing.
void Program_Wire();
