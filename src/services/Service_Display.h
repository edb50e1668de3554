// The service family's display built-ins: the GUI size and its mapping of the mouse, and the
// application-surface switches.
#pragma once

// Registers them in the family's order.
void InitServiceDisplayFunctions();
