// The service family's virtual-key built-ins: buttons a game puts on the screen at run time
// (added hidden, shown and hidden, deleted), on the input system's virtual-button table.
#pragma once

// Registers the eight names (the Vostrel_ twins first) in the family's order.
void InitServiceVirtualKeyFunctions();
