/*
 * Defines the service hook table, zero-initialised so unfilled entries stay null.
 */
#include "runner/Runner_Services.h"

RunnerServiceHooks g_ServiceHooks = {};
