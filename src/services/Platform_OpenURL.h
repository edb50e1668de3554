// Opening a web address (or a file address) with the desktop's handler for it.
#pragma once

#include <cstdint>
#include <string>

// Opens the address with xdg-open, handed over as one argument (no shell ever reads it), after
// the slash rule below. Answers 0 when the opener was started; 1 after a failure, which is logged
// and raised as the non-fatal error "Could not launch openUrl".
int32_t Platform_OpenURL(const char* url);
// The same without the run-time error: true when the opener was started (a failure is logged).
bool Platform_LaunchURL(const char* url);

// The address as it is opened: every backslash becomes a slash, and a doubled slash loses one
// unless it follows the scheme's ':' ("http://a//b\c" gives "http://a/b/c"). After the scheme a
// third slash stays too, so "file:///home/a" keeps its empty host.
std::string Platform_URLSlashes(const char* url);
