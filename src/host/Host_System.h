// Queries about the machine the runner runs on.
#pragma once

#include <cstdint>

// Bytes of physical memory; 0 when the system does not say.
int64_t Host_System_PhysicalMemory();
// The process's address-space limit in bytes; 0 when there is none.
int64_t Host_System_AddressSpaceLimit();
