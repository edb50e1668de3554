// Queries about the user's session that the platform layer answers games with: the kernel's
// version, the locale the session declares, and whether the machine is on a network.
#pragma once

#include <cstdint>
#include <string>

// The kernel release's first two numbers ("6.1.0-13-amd64" gives 6 and 1). False when the
// system does not say or the release does not start with a number.
bool Host_Platform_KernelVersion(uint32_t* major, uint32_t* minor);

// The name of the locale the session declares for its messages: the first one set and not empty
// of LC_ALL, LC_MESSAGES and LANG ("de_AT.UTF-8"); empty when none is. The name is read as it
// stands: the locale need not be installed, and the process's own locale is left alone.
std::string Host_Platform_LocaleName();

// 1 when some interface other than loopback is up, has its link (running) and holds an IPv4 or
// IPv6 address; 0 when none does; -1 when the interfaces cannot be listed.
int Host_Platform_NetworkConnected();
