// Registration of the buffer_* built-ins.
#pragma once

// Registers the 34 buffer built-ins in their fixed order (the order fixes their function ids).
// Called once at start-up among the built-in groups.
void InitBufferFunctions();
