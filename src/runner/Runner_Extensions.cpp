/*
 * Holds the extension hook table, whose entries all start null.
 */
#include "runner/Runner_Extensions.h"

ExtensionHooks g_ExtensionHooks = {};
