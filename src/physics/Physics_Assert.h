// The physics library's checks as this runner makes them: every condition the library would
// assert on is tested here before the call, and a failed one becomes the non-fatal script error
// "<condition> <context>" instead of ending the process. The caller then stores what the library
// would have stored, or skips a call that would abort.
#pragma once

#include <cmath>

// Installs the hook (at start and by the debug option) and clears the context text.
void Physics_InstallAssertHook();
// True when the condition holds; else reports "<expression> <context>" and answers false.
bool Physics_AssertFailed(bool condition, const char* expression);
#define PHYSICS_CHECK(cond) Physics_AssertFailed((cond), #cond)

// Finite values: what may reach the library as a position, size, velocity or limit.
inline bool Physics_Finite(double v) { return std::isfinite(v); }
inline bool Physics_Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }
