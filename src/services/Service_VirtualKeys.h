// The service family's virtual-key built-ins: buttons a game puts on the screen at run time
// (added hidden, shown and hidden, deleted), on the input system's virtual-button table.
#pragma once

#include <cstddef>

#include "vm/Code_Function.h"

// Their rows in the family's order; the family's table takes each in its place.
const BuiltinRegistration* ServiceVirtualKeyRows(size_t* count);
