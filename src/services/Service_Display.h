// The service family's display built-ins: the GUI size and its mapping of the mouse, and the
// application-surface switches.
#pragma once

#include <cstddef>

#include "vm/Code_Function.h"

// Their rows in the family's order; the family's table takes each in its place.
const BuiltinRegistration* ServiceDisplayRows(size_t* count);
