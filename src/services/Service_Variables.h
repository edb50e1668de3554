// The built-in variables of the platform services: the operating system and the window's size.
#pragma once

#include <cstdint>

// Adds os_type, os_device, os_version, os_browser, browser_width and browser_height (all
// read-only) to the built-in variable table.
void InitServiceVariables();

// The window's client size (nothing fills it yet); null answers 0 by 0.
extern void (*g_ServiceWindowClientSize)(int32_t* width, int32_t* height);
