// Queries about the machine the runner runs on.
#pragma once

#include <cstdint>
#include <string>

// Bytes of physical memory; 0 when the system does not say.
int64_t Host_System_PhysicalMemory();
// The process's address-space limit in bytes; 0 when there is none.
int64_t Host_System_AddressSpaceLimit();

// The machine identifier: the first line of /etc/machine-id, else of /var/lib/dbus/machine-id,
// else "NOT SUPPORTED"; never empty. A secret of the machine: hash it before it goes anywhere.
std::string Platform_GetMachineId();
// The same from the given files in order (a test seam).
std::string Platform_GetMachineIdFrom(const char* const* paths, int count);
