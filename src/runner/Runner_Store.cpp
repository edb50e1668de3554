/*
 * Defines the single table of store hooks, with every entry null.
 */
#include "runner/Runner_Store.h"

RunnerStoreHooks g_StoreHooks = {};
